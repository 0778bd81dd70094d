// Typing through the X input method with the user's cache of the locale's Compose table: a dead
// key and a Compose sequence give the same text whether the table was parsed, read from the
// cache, or parsed because no cache folder could be made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

namespace fs = std::filesystem;
using support::Program;
using support::TempDir;

constexpr const char* TITLE = "Compose";
// libX11 keeps no Compose cache for root: as root the program runs as this user instead.
constexpr uid_t USER = 65534;

class ComposeCache : public support::Desktop<> {
  protected:
    void SetUp() override {
        if (support::on_windows_launcher()) GTEST_SKIP() << "Windows composes typed text itself";
        work_.write("user_context_data.json",
                    R"({"title": "Compose", "elements": [{"type": "input", "name": "typed"}]})");
        for (const fs::path& folder : {work_.path(), home_.path()}) hand_over(folder);
    }

    // The folder belongs to the user that the program runs as.
    void hand_over(const fs::path& folder) {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(folder.c_str(), USER, USER), 0) << folder;
        }
    }

    // One run in which é, © and a are typed into the input (Tab puts the focus there first): the
    // answer file's text.
    std::string type_with_cache_home(const fs::path& cache_home) {
        support::ProgramOptions options{.working_dir = work_.path(),
                                        .display = server_->display(),
                                        .env = {{"HOME", home_.path().string()},
                                                {"XDG_CACHE_HOME", cache_home.string()},
                                                {"LC_ALL", "C.UTF-8"}}};
        if (::geteuid() == 0) {
            options.args = {"--reuid=" + std::to_string(USER), "--regid=" + std::to_string(USER),
                            "--clear-groups", options.program.string()};
            options.program = "/usr/bin/setpriv";
        }
        Program program(options);
        EXPECT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
        const std::string window = support::wait_for_window(TITLE, server_->display()).value_or("");
        EXPECT_FALSE(window.empty());
        for (const std::vector<std::string>& step :
             {std::vector<std::string>{"windowactivate", "--sync", window},
              {"key", "Tab"},
              {"key", "--delay", "20", "dead_acute", "e", "Multi_key", "o", "c", "a"}}) {
            EXPECT_TRUE(support::xdotool(step, server_->display()).ok());
        }
        EXPECT_EQ(support::close_window(program, TITLE, server_->display()), 0)
            << program.log_text();
        return work_.read("answer.json");
    }

    TempDir work_;
    TempDir home_;
};

constexpr const char* TYPED = R"({"typed": "\u00e9\u00a9a"})";

TEST_F(ComposeCache, FirstRunWritesItLaterRunsTypeTheSame) {
    const fs::path cache_home = home_ / "cache";
    EXPECT_EQ(type_with_cache_home(cache_home), TYPED);

    const fs::path folder = cache_home / "user_context_ui" / "compose";
    for (const fs::path& made : {cache_home, cache_home / "user_context_ui", folder}) {
        struct stat status {};
        ASSERT_EQ(::stat(made.c_str(), &status), 0) << made;
        EXPECT_EQ(status.st_mode & 07777, 0700u) << made;
        EXPECT_EQ(status.st_uid, ::geteuid() == 0 ? USER : ::geteuid()) << made;
    }
    ASSERT_FALSE(fs::is_empty(folder)) << "no cache was written";
    const fs::file_time_type written = fs::directory_iterator(folder)->last_write_time();

    EXPECT_EQ(type_with_cache_home(cache_home), TYPED);
    EXPECT_EQ(fs::directory_iterator(folder)->last_write_time(), written)
        << "the second run parsed the table again instead of reading the cache";
}

TEST_F(ComposeCache, AFolderThatCantBeMadeChangesNothing) {
    const fs::path blocked = home_.write("cache", "a file where the folder would be");
    hand_over(blocked);
    EXPECT_EQ(type_with_cache_home(blocked), TYPED);
    EXPECT_TRUE(fs::is_regular_file(blocked));
}

}  // namespace
