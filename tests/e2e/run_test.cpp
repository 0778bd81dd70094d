// A whole run of the built program: description or fallback, the window, its end through the
// window manager, the answer file and the exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/log_lines.hpp"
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

    // Closes the window once its content is built; the exit status.
    int close_window(Program& program, const std::string& title) {
        EXPECT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
        return support::close_window(program, title, server_->display());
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
    EXPECT_EQ(support::errors_besides_icon(program.log_lines()), std::vector<std::string>{});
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

// Opening a FIFO waits for a writer and reading a device may never end: a description that
// is no regular file is refused at once, with the line a missing one gets.
TEST_F(Run, DescriptionThatIsNoRegularFileFallsBackAtOnce) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "a FIFO is a POSIX file; Windows' pipes and devices are checked by "
                        "tests/windows/platform_check";
    }
    ASSERT_EQ(::mkfifo((dir_ / "user_context_data.json").c_str(), 0600), 0);
    Program program = start();
    const std::string path = (dir_ / "user_context_data.json").string();
    EXPECT_TRUE(program.wait_for_log_line("ERROR:root:Unable to load user_context_data " + path));
    EXPECT_TRUE(program.wait_for_log_line("  not a regular file: '" + path + "'"));
    EXPECT_EQ(close_window(program, "VORQ"), 0);
    EXPECT_EQ(dir_.read("answer.json"), "{}");
}

struct AnswerPlace {
    const char* name;
    // Puts something at answer.json in `dir` before the run.
    void (*make)(const std::filesystem::path& dir);
};
void PrintTo(const AnswerPlace& c, std::ostream* out) {
    *out << c.name;
}

class AnswerReplaced : public Run, public testing::WithParamInterface<AnswerPlace> {};

// The answer takes the name as a regular file of its own; nothing that lay there is written
// through, and no other file is created or left behind.
TEST_P(AnswerReplaced, WhateverLiesAtTheName) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "links, FIFOs and devices of the POSIX side; Windows' replace is checked "
                        "by tests/windows/platform_check";
    }
    dir_.write("user_context_data.json", "{}");
    dir_.write("target", "kept");
    GetParam().make(dir_.path());
    Program program = start();
    EXPECT_EQ(close_window(program, "VORQ"), 0);
    const std::filesystem::path answer = dir_ / "answer.json";
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(answer)));
    EXPECT_EQ(dir_.read("answer.json"), "{}");
    EXPECT_EQ(dir_.read("target"), "kept");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"answer.json", "target", "user_context_data.json"}));
    for (const std::string& line : program.log_lines()) {
        if (line.rfind("ERROR:root:icon ", 0) == 0) continue;
        EXPECT_EQ(line.rfind("ERROR", 0), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerReplaced,
    testing::Values(AnswerPlace{"link_to_a_file",
                                [](const std::filesystem::path& dir) {
                                    std::filesystem::create_symlink("target", dir / "answer.json");
                                }},
                    AnswerPlace{"dangling_link",
                                [](const std::filesystem::path& dir) {
                                    std::filesystem::create_symlink("created", dir / "answer.json");
                                }},
                    // Opening a FIFO for writing waits for a reader.
                    AnswerPlace{"fifo",
                                [](const std::filesystem::path& dir) {
                                    ::mkfifo((dir / "answer.json").c_str(), 0600);
                                }},
                    // A device that takes the text but can't be flushed to a disk.
                    AnswerPlace{"link_to_dev_null",
                                [](const std::filesystem::path& dir) {
                                    std::filesystem::create_symlink("/dev/null",
                                                                    dir / "answer.json");
                                }}),
    [](const testing::TestParamInfo<AnswerPlace>& info) { return std::string(info.param.name); });

// An agent that stopped reading the log (standard output closed, or a pipe whose reader is
// gone) still gets its answer and a normal exit status.
class UnreadLog : public Run,
                  public testing::WithParamInterface<support::ProgramOptions::Output> {};

TEST_P(UnreadLog, RunEndsNormallyWithTheAnswer) {
    dir_.write("user_context_data.json", R"({"title": "Unread"})");
    Program program(support::ProgramOptions{
        .working_dir = dir_.path(), .display = server_->display(), .standard_output = GetParam()});
    // No log line to wait for: the window's appearance tells that the run got that far.
    ASSERT_TRUE(support::wait_for_window("Unread", server_->display()));
    if (GetParam() == support::ProgramOptions::Output::closed && !support::on_windows_launcher()) {
        // The free number 1 would go to the next file or socket that the program opens (the
        // X connection), and the log lines into it.
        std::error_code error;
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(program.pid()) + "/fd/1",
                                                error),
                  "/dev/null");
    }
    program.wait_until_idle();
    EXPECT_TRUE(support::wmctrl({"-c", "Unread"}, server_->display()).ok());
    EXPECT_EQ(program.wait_exit(), 0) << program.error_text();
    EXPECT_EQ(dir_.read("answer.json"), "{}");
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnreadLog,
                         testing::Values(support::ProgramOptions::Output::closed,
                                         support::ProgramOptions::Output::broken_pipe),
                         [](const testing::TestParamInfo<support::ProgramOptions::Output>& info) {
                             return info.param == support::ProgramOptions::Output::closed
                                        ? "closed"
                                        : "broken_pipe";
                         });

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

// A row wider than X's 16-bit window sizes makes X refuse some of Tk's drawing requests (its
// frame draws through a pixmap of its whole size): they are logged, and the dialog goes on
// instead of ending in Xlib's default error handler.
TEST_F(Run, ContentBeyondXsSizesDoesNotEndTheProgram) {
    std::string row;
    for (int i = 0; i < 3000; ++i)
        row += std::string(i ? "," : "") + R"({"type": "text", "text": "line"})";
    dir_.write("user_context_data.json",
               R"({"elements": [{"type": "horizontal_layout", "elements": [)" + row + "]}]}");
    Program program = start();
    EXPECT_EQ(close_window(program, "VORQ"), 0) << program.error_text();
    // Windows draws without X: there is nothing to refuse there.
    if (!support::on_windows_launcher()) {
        // Once per kind of error: the detail line names the kind.
        const std::vector<std::string> lines = program.log_lines();
        std::vector<std::string> kinds;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i] == "ERROR:root:X error") kinds.push_back(lines[i + 1]);
        }
        EXPECT_FALSE(kinds.empty());
        EXPECT_EQ(std::set<std::string>(kinds.begin(), kinds.end()).size(), kinds.size())
            << testing::PrintToString(kinds);
    }
    EXPECT_EQ(dir_.read("answer.json"), "{}");
}

// A radio choice of `count` entries "e0", "e1", ... named "c", with "e4321" chosen.
std::string radio_choice(int count) {
    std::string values;
    for (int i = 0; i < count; ++i) values += (i ? ",\"e" : "\"e") + std::to_string(i) + "\"";
    return R"({"type": "choice", "name": "c", "value": "e4321", "options": {"style": "radio"},
               "values": [)" +
           values + "]}";
}

struct LongChoiceCase {
    const char* name;
    int entries;
    const char* answer;
};
void PrintTo(const LongChoiceCase& c, std::ostream* out) {
    *out << c.name;
}

class LongRadioChoice : public Run, public testing::WithParamInterface<LongChoiceCase> {};

// Tk's destruction of thousands of radio buttons on one variable would take minutes or more:
// the close writes the answer and the process ends all the same. A choice whose buttons go
// beyond the grid's rows is not shown, and answers nothing. (The limits are generous: building
// 10,000 buttons takes a while on a busy machine; nothing here measures it.)
TEST_P(LongRadioChoice, TheCloseWritesTheAnswerAndEnds) {
    const LongChoiceCase& c = GetParam();
    dir_.write("user_context_data.json",
               R"({"elements": [)" + radio_choice(c.entries) +
                   R"(, {"type": "input", "name": "office", "value": "4"}]})");
    Program program = start();
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: ", std::chrono::minutes(2)));
    ASSERT_TRUE(support::wait_for_window("VORQ", server_->display(), std::chrono::minutes(1)));
    program.wait_until_idle(std::chrono::milliseconds(300), std::chrono::minutes(1));
    EXPECT_TRUE(support::wmctrl({"-c", "VORQ"}, server_->display()).ok());
    EXPECT_EQ(program.wait_exit(std::chrono::minutes(2)), 0) << program.error_text();
    EXPECT_EQ(dir_.read("answer.json"), c.answer);
    const std::vector<std::string> lines = program.log_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"INFO:root:mainloop finished",
                                        std::string("INFO:root:") + c.answer,
                                        "INFO:root:main finished"}));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LongRadioChoice,
    testing::Values(LongChoiceCase{"five_thousand", 5000, R"({"c": "e4321", "office": "4"})"},
                    LongChoiceCase{"beyond_the_grid", 10000, R"({"office": "4"})"}),
    [](const testing::TestParamInfo<LongChoiceCase>& info) {
        return std::string(info.param.name);
    });

struct ReadCase {
    const char* name;
    std::string text;
    bool read;
    // In an ANSI code page such as Windows' 1252 every byte is a character, so a file whose
    // strings are no valid UTF-8 can be read there.
    bool read_in_1252 = read;
    bool object = true;  // the top level is an object
};

class Reading : public Run, public testing::WithParamInterface<ReadCase> {};

TEST_P(Reading, ReadOrFallBackAndAlwaysAnswer) {
    const ReadCase& c = GetParam();
    dir_.write("user_context_data.json", c.text);
    Program program = start();
    EXPECT_EQ(close_window(program, "VORQ"), 0);
    const bool read = support::on_windows_launcher() ? c.read_in_1252 : c.read;
    const std::string path = support::program_path(dir_.path() / "user_context_data.json");
    const std::vector<std::string> lines = program.log_lines();
    auto logged = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_EQ(logged("ERROR:root:Unable to load user_context_data " + path), !read);
    // Valid JSON that is no object gives an empty dialog with every default.
    EXPECT_EQ(logged("ERROR:root:Invalid user_context_data " + path), read && !c.object);
    // Only the fallback dialog shows a text.
    EXPECT_EQ(support::lines_starting(lines, "INFO:root:wbinfo ").size(), read ? 0u : 1u);
    EXPECT_EQ(dir_.read("answer.json"), "{}");
}

INSTANTIATE_TEST_SUITE_P(
    Samples, Reading,
    testing::Values(ReadCase{"duplicated_key", R"({"a":"b","a":"c"})", true},
                    ReadCase{"empty_array", "[]", true, true, false},
                    ReadCase{"utf8_string", "[\"\xE2\x82\xAC\xF0\x9D\x84\x9E\"]", true, true,
                             false},
                    ReadCase{"string_in_array", R"(["asd"])", true, true, false},
                    ReadCase{"lonely_null", "null", true, true, false},
                    ReadCase{"byte_order_mark_alone", "\xEF\xBB\xBF", false},
                    ReadCase{"byte_order_mark_and_object", "\xEF\xBB\xBF{}", false},
                    ReadCase{"nan", "[NaN]", false},
                    ReadCase{"invalid_utf8", "[\"\xFF\"]", false, true, false},
                    ReadCase{"100000_opening_arrays", std::string(100000, '['), false},
                    ReadCase{"500_nested_arrays", std::string(500, '[') + std::string(500, ']'),
                             true, true, false}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// The log's end after the session's end: the answer written at once and again at the end.
void expect_session_end_log(const Program& program, const std::string& answer) {
    std::vector<std::string> lines = program.log_lines();
    ASSERT_GE(lines.size(), 5u);
    std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"INFO:root:session end", "INFO:root:" + answer,
                                              "INFO:root:mainloop finished", "INFO:root:" + answer,
                                              "INFO:root:main finished"}))
        << program.log_text();
}

// Windows asks every window before the session ends: the dialog writes the answer at once and
// ends as after a close.
TEST_F(Run, SessionEndWritesTheAnswerAndEndsNormally) {
    if (!support::on_windows_launcher()) {
        GTEST_SKIP() << "the session's end reaches the program as a Windows message; under X it "
                        "takes the X server with it (DisplayLost)";
    }
    dir_.write("user_context_data.json", R"({"title": "Session", "elements": [
        {"type": "input", "name": "office", "value": "Room 4"}]})");
    Program program = start();
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    TempDir tool_dir;
    // In the Wine prefix's system folder (tests/windows/wine-prefix).
    Program tool(support::ProgramOptions{.working_dir = tool_dir.path(),
                                         .display = server_->display(),
                                         .program = "end_session.exe",
                                         .args = {"Session"}});
    EXPECT_EQ(tool.wait_exit(std::chrono::seconds(30)), 0) << tool.log_text();
    EXPECT_EQ(program.wait_exit(), 0);
    const std::string answer = R"({"office": "Room 4"})";
    expect_session_end_log(program, answer);
    EXPECT_EQ(dir_.read("answer.json"), answer);
}

// logind ends a session's processes with SIGTERM at log-off, and a launcher at its time limit:
// under X that is the session's end, with the answer written as on Windows.
TEST_F(Run, TerminationSignalEndsAsTheSessionsEnd) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "Windows hands the session's end to the program as a message";
    }
    dir_.write("user_context_data.json", R"({"title": "Session", "answer_ending": "ended",
        "elements": [{"type": "input", "name": "office", "value": "Room 4"}]})");
    Program program = start();
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_exit(), 0) << program.log_text();
    const std::string answer = R"({"office": "Room 4", "ended": "session_end"})";
    expect_session_end_log(program, answer);
    EXPECT_EQ(dir_.read("answer.json"), answer);
}

// The X server going away under the open dialog (the user logs off): the log says so, the
// answer file gets what the inputs held, and the exit status tells the agent.
TEST(DisplayLost, TheAnswerHoldsTheTypedTextAndTheExitStatusTells) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "Tk on Windows draws through the system: no display connection to lose";
    }
    support::XServer server(support::XServerOptions{.window_manager = true});
    TempDir dir;
    dir.write("user_context_data.json", R"({"elements": [
        {"type": "input", "name": "office", "value": ""},
        {"type": "button", "text": "Mark", "action": "mark", "button": "typed"}]})");
    dir.write("answer.json", R"({"old": "answer"})");
    Program program(
        support::ProgramOptions{.working_dir = dir.path(), .display = server.display()});
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    auto window = support::wait_for_window("VORQ", server.display());
    ASSERT_TRUE(window);
    ASSERT_TRUE(support::xdotool({"windowactivate", "--sync", *window}, server.display()).ok());
    // The button's line comes after the program has taken the typed keys.
    for (const std::vector<std::string>& keys : std::vector<std::vector<std::string>>{
             {"key", "Tab"}, {"type", "Room 4"}, {"key", "Tab", "space"}}) {
        ASSERT_TRUE(support::xdotool(keys, server.display()).ok());
    }
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:button typed clicked"));

    ASSERT_EQ(::kill(server.server_pid(), SIGKILL), 0);
    EXPECT_EQ(program.wait_exit(), 3) << program.error_text();
    std::vector<std::string> lines = program.log_lines();
    auto lost = std::find(lines.begin(), lines.end(), "ERROR:root:The display connection was lost");
    ASSERT_NE(lost, lines.end()) << program.log_text();
    ASSERT_NE(lost + 1, lines.end());
    EXPECT_TRUE(lost[1].starts_with("  the connection to the X server " + server.display()))
        << lost[1];
    EXPECT_EQ(lines.back(), R"(INFO:root:{"office": "Room 4"})");
    EXPECT_EQ(dir.read("answer.json"), R"({"office": "Room 4"})");
}

TEST(NoDisplay, ExitStatusTellsAndTheEmptyAnswerReplacesAnOldOne) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "a display that can't be opened is Wine's failure, not one that the "
                        "Windows program sees";
    }
    TempDir dir;
    dir.write("answer.json", R"({"old": "answer"})");
    const support::FreeDisplay nowhere;
    Program program(
        support::ProgramOptions{.working_dir = dir.path(), .display = nowhere.display()});
    EXPECT_EQ(program.wait_exit(), 1);
    EXPECT_NE(program.log_text().find("ERROR:root:Unable to open the dialog window"),
              std::string::npos);
    EXPECT_EQ(dir.read("answer.json"), "{}");
}

// A process on a window station that shows nothing, as a service's, can never show the dialog:
// it ends at once, before the toolkit starts, with the reason, the empty answer and status 1.
TEST(NoInteractiveDesktop, ExitStatusTellsAndTheEmptyAnswerReplacesAnOldOne) {
    if (!support::on_windows_launcher()) GTEST_SKIP() << "window stations are Windows'";
    TempDir dir;
    dir.write("answer.json", R"({"old": "answer"})");
    // In the Wine prefix's system folder (tests/windows/wine-prefix).
    Program program(
        support::ProgramOptions{.working_dir = dir.path(),
                                .program = "on_hidden_station.exe",
                                .args = {support::program_path(support::program_under_test())}});
    EXPECT_EQ(program.wait_exit(std::chrono::seconds(30)), 1) << program.log_text();
    const std::vector<std::string> lines = program.log_lines();
    const auto error =
        std::find(lines.begin(), lines.end(), "ERROR:root:Unable to open the dialog window");
    ASSERT_NE(error, lines.end()) << program.log_text();
    EXPECT_EQ(std::vector<std::string>(error + 1, lines.end()),
              (std::vector<std::string>{"  the window station 'hidden_station' is not "
                                        "interactive: it has no visible desktop",
                                        "INFO:root:{}"}));
    EXPECT_EQ(dir.read("answer.json"), "{}");
}

}  // namespace
