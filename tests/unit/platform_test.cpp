// The POSIX platform layer's files: only regular files are read, and a write replaces the file
// atomically, whatever lay at its name.
#include "platform/platform.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/wait.hpp"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Runs `call` on a thread of its own and waits up to five seconds (scaled) for it. A call that
// hangs on `fifo` is set free by opening the FIFO's other end (`other_end` O_RDONLY or O_WRONLY),
// and the test fails instead of hanging.
template <typename Call>
auto with_time_limit(Call call, const fs::path& fifo, int other_end) {
    auto result = std::async(std::launch::async, call);
    int fd = -1;
    if (result.wait_for(support::scaled(5s)) != std::future_status::ready) {
        ADD_FAILURE() << "the call hung on " << fifo;
        fd = ::open(fifo.c_str(), other_end | O_NONBLOCK);
        if (fd < 0) fd = ::open(fifo.c_str(), other_end);
        // A reader ends at the writer's close; a writer needs the reader until it is done.
        if (other_end == O_WRONLY) ::close(std::exchange(fd, -1));
    }
    auto got = result.get();
    if (fd >= 0) ::close(fd);
    return got;
}

std::string mode_of(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return text;
}

// What lies in the folder, for a check that nothing was left behind.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct ReadCase {
    const char* name;
    // Makes the thing to read in `dir` and returns its path.
    fs::path (*make)(const fs::path& dir);
    std::size_t max_bytes;
    const char* content;  // nullptr: the read fails
    const char* reason;   // the error's start, before ": '{path}'"
};
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadFile : public testing::TestWithParam<ReadCase> {
  protected:
    support::TempDir dir_;
};

TEST_P(ReadFile, ReadsRegularFilesOnlyAndAtOnce) {
    const ReadCase& c = GetParam();
    const fs::path path = c.make(dir_.path());
    std::string error;
    std::optional<std::string> got = with_time_limit(
        [&] { return platform::read_file(path.string(), error, c.max_bytes); }, path, O_WRONLY);
    if (c.content != nullptr) {
        EXPECT_EQ(got.value_or("<failed: " + error + ">"), c.content);
    } else {
        EXPECT_FALSE(got) << *got;
        EXPECT_EQ(error, std::string(c.reason) + ": '" + path.string() + "'");
    }
}

fs::path regular(const fs::path& dir) {
    support::write_file(dir / "ten.json", "0123456789");
    return dir / "ten.json";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFile,
    testing::Values(
        ReadCase{"regular", regular, SIZE_MAX, "0123456789", nullptr},
        ReadCase{"at_the_limit", regular, 10, "0123456789", nullptr},
        ReadCase{"beyond_the_limit", regular, 9, nullptr, "larger than 9 bytes"},
        ReadCase{"empty_with_a_limit_of_0",
                 [](const fs::path& dir) {
                     support::write_file(dir / "empty", "");
                     return dir / "empty";
                 },
                 0, "", nullptr},
        ReadCase{"missing", [](const fs::path& dir) { return dir / "missing.json"; }, SIZE_MAX,
                 nullptr, "No such file or directory"},
        ReadCase{"folder", [](const fs::path& dir) { return dir; }, SIZE_MAX, nullptr,
                 "Is a directory"},
        // Without a writer, opening a FIFO waits for one, and reading it waits for data.
        ReadCase{"fifo",
                 [](const fs::path& dir) {
                     ::mkfifo((dir / "fifo").c_str(), 0600);
                     return dir / "fifo";
                 },
                 SIZE_MAX, nullptr, "not a regular file"},
        ReadCase{"device", [](const fs::path&) { return fs::path("/dev/null"); }, SIZE_MAX, nullptr,
                 "not a regular file"},
        ReadCase{"link_to_a_device",
                 [](const fs::path& dir) {
                     fs::create_symlink("/dev/null", dir / "null");
                     return dir / "null";
                 },
                 SIZE_MAX, nullptr, "not a regular file"},
        ReadCase{"link_to_a_file",
                 [](const fs::path& dir) {
                     fs::create_symlink(regular(dir), dir / "link");
                     return dir / "link";
                 },
                 SIZE_MAX, "0123456789", nullptr}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct WriteCase {
    const char* name;
    // Puts something at `dir`/answer.json before the write.
    void (*make)(const fs::path& dir);
    // What else the folder holds afterwards, besides answer.json, and what it holds.
    const char* other;
    const char* other_content;
};
void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class WriteFile : public testing::TestWithParam<WriteCase> {
  protected:
    support::TempDir dir_;
};

// The new text takes the name, as a regular file, and nothing it replaced is written through.
TEST_P(WriteFile, ReplacesWhateverLiesAtTheName) {
    const WriteCase& c = GetParam();
    c.make(dir_.path());
    const fs::path answer = dir_ / "answer.json";
    std::string error;
    bool written = with_time_limit(
        [&] { return platform::write_file(answer.string(), "{\"a\": 1}", true, error); }, answer,
        O_RDONLY);
    EXPECT_TRUE(written) << error;
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(answer)));
    EXPECT_EQ(support::read_file(answer), "{\"a\": 1}");
    std::vector<std::string> expected{"answer.json"};
    if (c.other != nullptr) {
        expected.push_back(c.other);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(support::read_file(dir_ / c.other), c.other_content);
    }
    EXPECT_EQ(names_in(dir_.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFile,
    testing::Values(
        WriteCase{"nothing", [](const fs::path&) {}, nullptr, nullptr},
        WriteCase{"longer_file",
                  [](const fs::path& dir) {
                      support::write_file(dir / "answer.json", "{\"earlier\": \"and longer\"}");
                  },
                  nullptr, nullptr},
        // Today's text must not reach a file that a link names.
        WriteCase{"link_to_a_file",
                  [](const fs::path& dir) {
                      support::write_file(dir / "target", "kept");
                      fs::create_symlink("target", dir / "answer.json");
                  },
                  "target", "kept"},
        WriteCase{"dangling_link",
                  [](const fs::path& dir) { fs::create_symlink("created", dir / "answer.json"); },
                  nullptr, nullptr},
        // Opening a FIFO for writing waits for a reader.
        WriteCase{"fifo",
                  [](const fs::path& dir) { ::mkfifo((dir / "answer.json").c_str(), 0600); },
                  nullptr, nullptr},
        // fsync of /dev/null fails with EINVAL.
        WriteCase{"link_to_a_device",
                  [](const fs::path& dir) { fs::create_symlink("/dev/null", dir / "answer.json"); },
                  nullptr, nullptr}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(WriteFileModes, NewFileFollowsTheUmaskAndAnEarlierOneKeepsItsMode) {
    support::TempDir dir;
    const fs::path answer = dir / "answer.json";
    const mode_t umask_before = ::umask(027);
    std::string error;
    EXPECT_TRUE(platform::write_file(answer.string(), "{}", false, error)) << error;
    EXPECT_EQ(mode_of(answer), "0640");
    ::chmod(answer.c_str(), 0600);
    EXPECT_TRUE(platform::write_file(answer.string(), "{\"b\": 2}", true, error)) << error;
    EXPECT_EQ(mode_of(answer), "0600");
    ::umask(umask_before);
}

// The write fails as a whole: the folder keeps what it had, with no new file left in it.
TEST(WriteFileFailures, FolderAtTheNameFailsAndLeavesNothingBehind) {
    support::TempDir dir;
    fs::create_directory(dir / "answer.json");
    const std::string answer = (dir / "answer.json").string();
    std::string error;
    EXPECT_FALSE(platform::write_file(answer, "{}", true, error));
    EXPECT_EQ(error, "Is a directory: '" + answer + "'");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"answer.json"});
    EXPECT_TRUE(fs::is_empty(dir / "answer.json"));
}

// A folder that the writer may not write, as an agent running as an administrator makes it for
// a dialog that runs as the user: owned by root with mode 0755 and written by the user nobody
// (65534) when the test runs as root, else by the test's user with the folder's write bit off.
class LockedFolder {
  public:
    static constexpr uid_t NOBODY = 65534;

    LockedFolder() : folder_(dir_ / "locked") {
        fs::create_directory(folder_);
        if (as_root()) ::chmod(dir_.path().c_str(), 0755);
    }
    ~LockedFolder() { ::chmod(folder_.c_str(), 0700); }

    const fs::path& folder() const { return folder_; }
    fs::path operator/(const char* name) const { return folder_ / name; }
    // Makes `name` the writer's own, so that the writer may write it.
    void hand_over(const fs::path& path) const {
        if (as_root()) ::lchown(path.c_str(), NOBODY, NOBODY);
    }

    struct Outcome {
        bool written = false;
        std::string error;
    };
    // Runs platform::write_file(answer.json, text) in a child process as the writer, with the
    // folder locked.
    Outcome write(const std::string& text) const {
        ::chmod(folder_.c_str(), as_root() ? 0755 : 0555);
        int ends[2];
        if (::pipe(ends) != 0) return {false, "no pipe"};
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ends[0]);
            if (as_root() &&
                (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) {
                ::_exit(2);
            }
            std::string error;
            const bool written =
                platform::write_file((folder_ / "answer.json").string(), text, true, error);
            const std::string report = (written ? "1" : "0") + error;
            const bool sent =
                ::write(ends[1], report.data(), report.size()) == ssize_t(report.size());
            ::_exit(sent ? 0 : 3);
        }
        ::close(ends[1]);
        std::string report;
        char buffer[4096];
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
            report.append(buffer, std::size_t(got));
        }
        ::close(ends[0]);
        int status = -1;
        ::waitpid(child, &status, 0);
        ::chmod(folder_.c_str(), 0700);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        if (report.empty()) return {false, "the child reported nothing"};
        return {report[0] == '1', report.substr(1)};
    }

  private:
    static bool as_root() { return ::geteuid() == 0; }

    support::TempDir dir_;
    fs::path folder_;
};

// What the error names: the new file's failure beside the answer, then the one in place.
void expect_both_failures(const std::string& error, const fs::path& folder,
                          const std::string& in_place) {
    const std::string beside = "Permission denied: '" + (folder / ".answer.json.").string();
    EXPECT_EQ(error.rfind(beside, 0), 0u) << error;
    const std::string rest =
        ".tmp'; in place: " + in_place + ": '" + (folder / "answer.json").string() + "'";
    EXPECT_TRUE(error.ends_with(rest)) << error << "\nexpected the end: " << rest;
}

TEST(WriteFileFailures, FolderThatCannotBeWrittenNamesTheFile) {
    LockedFolder locked;
    LockedFolder::Outcome outcome = locked.write("{}");
    EXPECT_FALSE(outcome.written);
    expect_both_failures(outcome.error, locked.folder(), "No such file or directory");
    EXPECT_EQ(names_in(locked.folder()), std::vector<std::string>{});
}

struct InPlaceCase {
    const char* name;
    // Puts something at answer.json in the locked folder.
    void (*make)(const LockedFolder& locked);
    const char* refusal;  // nullptr: written in place
};
void PrintTo(const InPlaceCase& c, std::ostream* out) {
    *out << c.name;
}

class WriteInPlace : public testing::TestWithParam<InPlaceCase> {};

// The answer file that the writer may write, in a folder that it may not: the text goes into
// the file itself, which keeps its owner and mode, and nothing else in the folder is touched.
// A link, a FIFO or a missing file is refused, the folder left as it was.
TEST_P(WriteInPlace, WritesTheFileItselfWhenNoNewFileCanBeMade) {
    const InPlaceCase& c = GetParam();
    LockedFolder locked;
    c.make(locked);
    const std::vector<std::string> before = names_in(locked.folder());
    struct stat earlier {};
    ::lstat((locked / "answer.json").c_str(), &earlier);

    LockedFolder::Outcome outcome = locked.write("{\"a\": 1}");
    EXPECT_EQ(names_in(locked.folder()), before);
    if (c.refusal == nullptr) {
        EXPECT_TRUE(outcome.written) << outcome.error;
        EXPECT_EQ(support::read_file(locked / "answer.json"), "{\"a\": 1}");
        struct stat after {};
        ::lstat((locked / "answer.json").c_str(), &after);
        EXPECT_EQ(after.st_ino, earlier.st_ino);
        EXPECT_EQ(after.st_uid, earlier.st_uid);
        EXPECT_EQ(mode_of(locked / "answer.json"), "0640");
        return;
    }
    EXPECT_FALSE(outcome.written);
    expect_both_failures(outcome.error, locked.folder(), c.refusal);
    if (fs::exists(locked / "target")) {
        EXPECT_EQ(support::read_file(locked / "target"), "kept");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteInPlace,
    testing::Values(InPlaceCase{"longer_file",
                                [](const LockedFolder& locked) {
                                    support::write_file(locked / "answer.json",
                                                        "{\"earlier\": \"and longer\"}");
                                    ::chmod((locked / "answer.json").c_str(), 0640);
                                    locked.hand_over(locked / "answer.json");
                                },
                                nullptr},
                    InPlaceCase{"link_to_a_file",
                                [](const LockedFolder& locked) {
                                    support::write_file(locked / "target", "kept");
                                    locked.hand_over(locked / "target");
                                    fs::create_symlink("target", locked / "answer.json");
                                    locked.hand_over(locked / "answer.json");
                                },
                                "a symbolic link, which is never written through"},
                    // Opening a FIFO for writing would wait for a reader.
                    InPlaceCase{"fifo",
                                [](const LockedFolder& locked) {
                                    ::mkfifo((locked / "answer.json").c_str(), 0666);
                                    locked.hand_over(locked / "answer.json");
                                },
                                "not a regular file"},
                    InPlaceCase{"nothing", [](const LockedFolder&) {},
                                "No such file or directory"}),
    [](const testing::TestParamInfo<InPlaceCase>& info) { return std::string(info.param.name); });

// A reader that opens the file while it is rewritten, again and again, finds one whole text
// each time: the old or the new one, never an empty or a partial file.
TEST(WriteFileAtomicity, ReaderNeverSeesPartOfAText) {
    support::TempDir dir;
    const std::string answer = (dir / "answer.json").string();
    const std::string texts[] = {std::string(200000, 'a'), std::string(100000, 'b')};
    std::string error;
    ASSERT_TRUE(platform::write_file(answer, texts[0], false, error)) << error;
    std::atomic<bool> done = false;
    std::thread writer([&] {
        std::string failure;
        for (int i = 0; i < 300; ++i) platform::write_file(answer, texts[i % 2], false, failure);
        done = true;
    });
    int partial = 0;
    int reads = 0;
    while (!done) {
        std::string seen = support::read_file(answer);
        ++reads;
        if (seen != texts[0] && seen != texts[1]) ++partial;
    }
    writer.join();
    EXPECT_EQ(partial, 0) << "of " << reads << " reads";
}

}  // namespace
