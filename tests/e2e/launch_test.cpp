// The Windows launcher under Wine, beside the bundle's program: Wine lists no session, so its
// one session, the launcher's own, stands in, and its WTSQueryUserToken hands the launcher's
// own token; the start on the user's desktop, the hand-back and the time limit go through the
// same calls as on Windows. The Linux launcher's runs need root and a user of their own: they
// are tests/launch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/launched_dialog.hpp"
#include "support/program.hpp"
#include "support/x_tools.hpp"

namespace {

using support::Program;
using support::TempDir;
using support::launched::BUTTON_AND_INPUT;
using support::launched::RUN_LIMIT;
using support::launched::TITLE;
namespace fs = std::filesystem;

class LaunchOnWindows : public support::Desktop<> {
  protected:
    void SetUp() override {
        if (!support::on_windows_launcher()) {
            GTEST_SKIP() << "the Linux launcher runs as root with a user of its own "
                            "(tests/launch)";
        }
    }

    Program launch(const std::string& elements, std::vector<std::string> options = {}) {
        folder_.write("user_context_data.json", R"({"title": ")" + std::string(TITLE) +
                                                    R"(", "answer_ending": "ended", "elements": )" +
                                                    elements + "}");
        options.push_back(support::program_path(folder_.path()));
        return Program(support::ProgramOptions{
            .working_dir = launcher_dir_.path(),
            .display = server_->display(),
            .program = support::program_under_test().parent_path() / "user_context_launch.exe",
            .args = options});
    }

    TempDir folder_;
    TempDir launcher_dir_;
};

TEST_F(LaunchOnWindows, TheDialogStartsAnswersAndItsExitStatusComesBack) {
    Program launcher = launch(BUTTON_AND_INPUT);
    ASSERT_TRUE(launcher.wait_for_log_line("INFO:root:canvas: ", RUN_LIMIT));
    auto window = support::wait_for_window(TITLE, server_->display(), RUN_LIMIT);
    ASSERT_TRUE(window);
    EXPECT_TRUE(support::xdotool({"windowactivate", "--sync", *window}, server_->display()).ok());
    EXPECT_TRUE(support::xdotool({"key", "Tab", "space"}, server_->display()).ok());
    EXPECT_EQ(launcher.wait_exit(RUN_LIMIT), 0) << launcher.log_text();
    EXPECT_EQ(folder_.read("answer.json"), R"({"choice": "yes", "office": "Room 4", )"
                                           R"("ended": "button"})");
    EXPECT_NE(launcher.log_text().find("INFO:root:main finished\n"), std::string::npos);
    EXPECT_NE(launcher.log_text().find("INFO:launch:session "), std::string::npos);
}

// The dialog is asked to end as at a log-off, by the launcher started on the user's desktop;
// the answer replaces a link at its place without writing through it.
TEST_F(LaunchOnWindows, AtTheTimeLimitTheDialogEndsAsAtTheSessionsEnd) {
    TempDir elsewhere;
    const fs::path victim = elsewhere.write("victim", "not the answer's\n");
    fs::create_symlink(victim, folder_ / "answer.json");
    Program launcher =
        launch(R"([{"type": "input", "name": "office", "value": "Room 4"}])", {"--timeout", "2"});
    EXPECT_EQ(launcher.wait_exit(RUN_LIMIT), 5) << launcher.log_text();
    EXPECT_EQ(folder_.read("answer.json"), R"({"office": "Room 4", "ended": "session_end"})");
    EXPECT_FALSE(fs::is_symlink(folder_ / "answer.json"));
    EXPECT_EQ(support::read_file(victim), "not the answer's\n");
}

}  // namespace
