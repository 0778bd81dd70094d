// What a synced write flushes to the disk: this test program's own fsync stands in for the C
// library's, which the platform layer's static library calls, and notes what each flush
// names before the system does it.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/files.hpp"

namespace fs = std::filesystem;

namespace {

struct Flush {
    std::string path;    // what the file descriptor names
    std::string answer;  // the answer file's text at that moment, "<none>" without one
};

std::mutex flushes_lock;
std::vector<Flush>* noted_flushes = nullptr;
fs::path watched_answer;

std::string answer_now() {
    std::error_code missing;
    if (!fs::exists(watched_answer, missing)) return "<none>";
    return support::read_file(watched_answer);
}

}  // namespace

extern "C" int fsync(int fd) {
    {
        std::lock_guard<std::mutex> hold(flushes_lock);
        if (noted_flushes != nullptr) {
            std::error_code unreadable;
            const fs::path named =
                fs::read_symlink("/proc/self/fd/" + std::to_string(fd), unreadable);
            noted_flushes->push_back({named.string(), answer_now()});
        }
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

std::vector<Flush> flushes_of(const fs::path& answer, bool sync) {
    std::vector<Flush> flushes;
    {
        std::lock_guard<std::mutex> hold(flushes_lock);
        watched_answer = answer;
        noted_flushes = &flushes;
    }
    std::string error;
    EXPECT_TRUE(platform::write_file(answer.string(), "{\"a\": 1}", sync, error)) << error;
    std::lock_guard<std::mutex> hold(flushes_lock);
    noted_flushes = nullptr;
    return flushes;
}

// The new file is flushed before it takes the name; the folder, which holds the name, once it
// has it: only then does a power loss keep the new answer.
TEST(SyncedWrite, FlushesTheFileAndThenTheFolderThatNamesIt) {
    support::TempDir dir;
    const fs::path folder = fs::canonical(dir.path());
    support::write_file(folder / "answer.json", "{}");
    const std::vector<Flush> flushes = flushes_of(folder / "answer.json", true);
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_EQ(flushes[0].path.rfind((folder / ".answer.json.").string(), 0), 0u) << flushes[0].path;
    EXPECT_EQ(flushes[0].answer, "{}");
    EXPECT_EQ(flushes[1].path, folder.string());
    EXPECT_EQ(flushes[1].answer, "{\"a\": 1}");
}

TEST(SyncedWrite, AWriteThatNeedsNoSyncFlushesNothing) {
    support::TempDir dir;
    EXPECT_TRUE(flushes_of(fs::canonical(dir.path()) / "answer.json", false).empty());
}

}  // namespace
