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
// A dead key, a Compose sequence and a plain letter: é, © and a.
const std::vector<std::string> COMPOSED = {"key",       "--delay", "20", "dead_acute", "e",
                                           "Multi_key", "o",       "c",  "a"};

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

    // One run in which é, © and a are typed into the input (Tab puts the focus there first), or
    // the keys of `typing`: the answer file's text.
    std::string type_with_cache_home(const fs::path& cache_home,
                                     const std::vector<std::vector<std::string>>& typing = {
                                         {"key", "Tab"}, COMPOSED}) {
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
        EXPECT_TRUE(
            support::xdotool({"windowactivate", "--sync", window}, server_->display()).ok());
        for (const std::vector<std::string>& step : typing) {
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

// Only the widgets that take text have an input context: among many texts and buttons that
// have none, the input and the text area compose as before, also once the focus comes back
// from a button.
TEST_F(ComposeCache, FieldsAmongManyOtherWidgetsCompose) {
    std::string row;
    for (int i = 0; i < 60; ++i) {
        if (i) row += ", ";
        row += i % 2
                   ? R"({"type": "button", "text": "B", "action": "answer_to_server", "name": "b"})"
                   : R"({"type": "text", "text": "T"})";
    }
    work_.write("user_context_data.json",
                R"({"title": "Compose", "elements": [{"type": "input", "name": "typed"},
                    {"type": "textarea", "name": "area"},
                    {"type": "horizontal_layout", "elements": [)" +
                    row + R"(]}, {"type": "text", "text": "below"}]})");
    // The input, the text area, the first button and back to the text area.
    EXPECT_EQ(type_with_cache_home(home_ / "cache", {{"key", "Tab"},
                                                     COMPOSED,
                                                     {"key", "Tab"},
                                                     COMPOSED,
                                                     {"key", "Tab", "shift+Tab"},
                                                     COMPOSED}),
              R"({"typed": "\u00e9\u00a9a", "area": "\u00e9\u00a9a\u00e9\u00a9a"})");
}

}  // namespace
