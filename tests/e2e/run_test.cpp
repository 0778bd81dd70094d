// A whole run of the built program: description or fallback, the window, its end through the
// window manager, the answer file and the exit status.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

using support::Program;
using support::TempDir;

class Run : public support::Desktop<> {
  protected:
    Program start(std::map<std::string, std::string> env = {}) {
        return Program(support::ProgramOptions{
            .working_dir = dir_.path(), .display = server_->display(), .env = std::move(env)});
    }

    // Closes the window through the window manager's protocol and waits for the program.
    int close_window(Program& program, const std::string& title) {
        EXPECT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
        EXPECT_TRUE(support::wait_for_window(title, server_->display()));
        program.wait_until_idle();
        EXPECT_TRUE(support::wmctrl({"-c", title}, server_->display()).ok());
        return program.wait_exit();
    }

    TempDir dir_;
};

std::vector<std::string> without_details(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (line.rfind("  ", 0) != 0) kept.push_back(line);
    }
    return kept;
}

TEST_F(Run, FallbackWhenThereIsNoDescription) {
    Program program = start();
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    auto window = support::wait_for_window("VORQ", server_->display());
    ASSERT_TRUE(window);
    auto geometry = support::window_geometry(*window, server_->display());
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 720);
    EXPECT_EQ(geometry->height, 850);
    EXPECT_EQ(close_window(program, "VORQ"), 0);

    const std::string path = support::program_path(dir_.path() / "user_context_data.json");
    std::vector<std::string> lines = program.log_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "INFO:root:main");
    EXPECT_EQ(lines[1], "ERROR:root:Unable to load user_context_data " + path);
    // The system's own words for a missing file.
    if (support::on_windows_launcher()) {
        EXPECT_TRUE(lines[2].starts_with("  ") && lines[2].ends_with(": '" + path + "'"))
            << lines[2];
    } else {
        EXPECT_EQ(lines[2].rfind("  No such file or directory", 0), 0u) << lines[2];
    }
    std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"INFO:root:mainloop finished", "INFO:root:{}",
                                              "INFO:root:main finished"}));
    EXPECT_EQ(dir_.read("answer.json"), "{}");
}

TEST_F(Run, DescriptionShownAndEarlierAnswerReplaced) {
    dir_.write("user_context_data.json",
               R"({"title": "Greeting", "window_width": 500, "window_height": 400,
                   "status_label": "Ready", "elements": [{"type": "text", "text": "Hello"}]})");
    dir_.write("answer.json", R"({"old": "answer"})");
    Program program = start();
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    auto window = support::wait_for_window("Greeting", server_->display());
    ASSERT_TRUE(window);
    auto geometry = support::window_geometry(*window, server_->display());
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 500);
    EXPECT_EQ(geometry->height, 400);
    // The earlier run's answer stays until this run's first write.
    EXPECT_EQ(dir_.read("answer.json"), R"({"old": "answer"})");
    EXPECT_EQ(close_window(program, "Greeting"), 0);
    EXPECT_EQ(dir_.read("answer.json"), "{}");
    for (const std::string& line : program.log_lines()) {
        // The icon is reported by every system but Windows.
        if (line.rfind("ERROR:root:icon ", 0) == 0) continue;
        EXPECT_EQ(line.rfind("ERROR", 0), std::string::npos) << line;
    }
}

TEST_F(Run, UnwritableAnswerFileIsLoggedAndTheRunEndsNormally) {
    dir_.write("user_context_data.json", "{}");
    std::filesystem::create_directory(dir_ / "answer.json");
    Program program = start();
    EXPECT_EQ(close_window(program, "VORQ"), 0);
    std::vector<std::string> lines = without_details(program.log_lines());
    std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"INFO:root:{}", "ERROR:root:Unable to write answer file",
                                        "INFO:root:main finished"}));
}

std::string texts(int count) {
    std::string elements;
    for (int i = 0; i < count; ++i) {
        elements += std::string(i ? "," : "") + R"({"type": "text", "text": "line"})";
    }
    return R"({"elements": [)" + elements + "]}";
}

// A window closed while it is still being built ends the run normally all the same.
TEST_F(Run, ClosedAsSoonAsItAppears) {
    dir_.write("user_context_data.json", texts(400));
    Program program = start();
    ASSERT_TRUE(support::wait_for_window("VORQ", server_->display(), std::chrono::seconds(20)));
    support::wmctrl({"-c", "VORQ"}, server_->display());
    EXPECT_EQ(program.wait_exit(std::chrono::seconds(30)), 0) << program.error_text();
    std::vector<std::string> lines = program.log_lines();
    std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"INFO:root:mainloop finished", "INFO:root:{}",
                                              "INFO:root:main finished"}));
    EXPECT_EQ(dir_.read("answer.json"), "{}");
}

// Content taller than X's 16-bit window sizes makes X refuse some of Tk's drawing requests:
// they are logged, and the dialog goes on instead of ending in Xlib's default error handler.
TEST_F(Run, ContentBeyondXsSizesDoesNotEndTheProgram) {
    dir_.write("user_context_data.json", texts(3000));
    Program program = start();
    EXPECT_EQ(close_window(program, "VORQ"), 0) << program.error_text();
    // Windows draws without X: there is nothing to refuse there.
    if (!support::on_windows_launcher()) {
        EXPECT_NE(program.log_text().find("ERROR:root:X error\n"), std::string::npos);
    }
    EXPECT_EQ(dir_.read("answer.json"), "{}");
}

struct ReadCase {
    const char* name;
    std::string text;
    bool read;
    // In an ANSI code page such as Windows' 1252 every byte is a character, so a file whose
    // strings are no valid UTF-8 can be read there.
    bool read_in_1252 = read;
};

class Reading : public Run, public testing::WithParamInterface<ReadCase> {};

TEST_P(Reading, ReadOrFallBackAndAlwaysAnswer) {
    const ReadCase& c = GetParam();
    dir_.write("user_context_data.json", c.text);
    Program program = start();
    EXPECT_EQ(close_window(program, "VORQ"), 0);
    bool fell_back =
        program.log_text().find("ERROR:root:Unable to load user_context_data") != std::string::npos;
    EXPECT_EQ(fell_back, !(support::on_windows_launcher() ? c.read_in_1252 : c.read));
    EXPECT_EQ(dir_.read("answer.json"), "{}");
}

INSTANTIATE_TEST_SUITE_P(
    Samples, Reading,
    testing::Values(ReadCase{"duplicated_key", R"({"a":"b","a":"c"})", true},
                    ReadCase{"empty_array", "[]", true},
                    ReadCase{"utf8_string", "[\"\xE2\x82\xAC\xF0\x9D\x84\x9E\"]", true},
                    ReadCase{"byte_order_mark_alone", "\xEF\xBB\xBF", false},
                    ReadCase{"byte_order_mark_and_object", "\xEF\xBB\xBF{}", false},
                    ReadCase{"nan", "[NaN]", false},
                    ReadCase{"invalid_utf8", "[\"\xFF\"]", false, true},
                    ReadCase{"100000_opening_arrays", std::string(100000, '['), false},
                    ReadCase{"500_nested_arrays", std::string(500, '[') + std::string(500, ']'),
                             true}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(NoDisplay, ExitStatusTellsAndTheEmptyAnswerReplacesAnOldOne) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "a display that can't be opened is Wine's failure, not one that the "
                        "Windows program sees";
    }
    TempDir dir;
    dir.write("answer.json", R"({"old": "answer"})");
    Program program(support::ProgramOptions{.working_dir = dir.path(), .display = ":31999"});
    EXPECT_EQ(program.wait_exit(), 1);
    EXPECT_NE(program.log_text().find("ERROR:root:Unable to open the dialog window"),
              std::string::npos);
    EXPECT_EQ(dir.read("answer.json"), "{}");
}

}  // namespace
