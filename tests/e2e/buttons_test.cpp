// Buttons pressed as a person would: Tab moves the focus to the next button, space presses it.
// The reboot tool and the browser launcher are fakes first on PATH.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/answer.hpp"
#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/log_lines.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

using support::lines_starting;

using namespace std::chrono_literals;
using support::Program;
using support::TempDir;

constexpr const char* TITLE = "Buttons";

class ButtonPress : public support::Desktop<> {
  protected:
    ButtonPress() {
        // The reboot tool records its arguments and the answer file it found on starting.
        support::write_fake(fakes_.path(), "shutdown.exe",
                            "#!/bin/sh\n"
                            "echo \"$*\" >> '" +
                                (fakes_ / "shutdown-args").string() +
                                "'\n"
                                "cat answer.json > '" +
                                (fakes_ / "shutdown-saw").string() + "'\n");
        support::write_fake(fakes_.path(), "xdg-open",
                            "#!/bin/sh\n"
                            "printf '%s\\n' \"$@\" >> '" +
                                (fakes_ / "addresses").string() + "'\n");
    }

    // Starts the program on a description whose content is `elements` and waits until its
    // window is ready for keys.
    Program start(const nlohmann::json& elements, std::map<std::string, std::string> env = {}) {
        return start_with({{"elements", elements}}, std::move(env));
    }

    // The same for a description with more than elements; its title is set here.
    Program start_with(nlohmann::json description, std::map<std::string, std::string> env = {}) {
        description["title"] = TITLE;
        return start_text(description.dump(), {.env = std::move(env)});
    }

    // The same for a description given as its text, with `options` beyond the folders and the
    // display.
    Program start_text(const std::string& description, support::ProgramOptions options) {
        dir_.write("user_context_data.json", description);
        options.working_dir = dir_.path();
        options.display = server_->display();
        options.fakes_dir = fakes_.path();
        Program program(options);
        EXPECT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
        auto window = support::wait_for_window(TITLE, server_->display());
        EXPECT_TRUE(window);
        if (window) {
            EXPECT_TRUE(
                support::xdotool({"windowactivate", "--sync", *window}, server_->display()).ok());
        }
        return program;
    }

    // Moves the focus on by one widget and presses what it lands on.
    void press_next() {
        EXPECT_TRUE(support::xdotool({"key", "Tab", "space"}, server_->display()).ok());
    }

    int close_window(Program& program) {
        return support::close_window(program, TITLE, server_->display());
    }

    std::string wait_for_file(const char* name) {
        EXPECT_TRUE(support::wait_until([&] { return fakes_.exists(name); }, 10s)) << name;
        return fakes_.exists(name) ? fakes_.read(name) : "";
    }

    TempDir dir_;
    TempDir fakes_;
};

TEST_F(ButtonPress, RebootThenAnswerWritesTwiceInTheFinalOrder) {
    Program program = start(nlohmann::json::parse(R"([
        {"type": "input", "name": "office", "value": "A1"},
        {"type": "button", "text": "Restart", "action": "reboot", "options": {"timeout": 30}},
        {"type": "button", "text": "Send", "action": "answer_to_server", "name": "choice",
         "value": {"later": [1, "two"]}}])"));
    // Tab selects the entry's text, which typing replaces.
    EXPECT_TRUE(support::xdotool({"key", "Tab"}, server_->display()).ok());
    EXPECT_TRUE(support::xdotool({"type", "B2"}, server_->display()).ok());
    press_next();
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:reboot_now_action finished"));
    const std::string rebooting =
        R"({"cmd": "shutdown.exe -t 30 -r -f", "rebooting": true, "timeout": 30, "office": "B2"})";
    EXPECT_EQ(wait_for_file("shutdown-args"), "-t 30 -r -f\n");
    // The answer was on the disk before the tool started.
    EXPECT_EQ(fakes_.read("shutdown-saw"), rebooting);
    press_next();
    EXPECT_EQ(program.wait_exit(), 0);

    // The reboot's entries first, then the inputs in build order, then the button's answer.
    const std::string final_text =
        R"({"cmd": "shutdown.exe -t 30 -r -f", "rebooting": true, )"
        R"("timeout": 30, "office": "B2", "choice": {"later": [1, "two"]}})";
    EXPECT_EQ(support::parse_answer(dir_ / "answer.json").dump(),
              nlohmann::ordered_json::parse(final_text).dump());
    EXPECT_EQ(dir_.read("answer.json"), final_text);
    EXPECT_EQ(lines_starting(program.log_lines(), "INFO:root:{"),
              (std::vector<std::string>{"INFO:root:" + rebooting, "INFO:root:" + final_text}));
    EXPECT_EQ(fakes_.read("shutdown-args"), "-t 30 -r -f\n");
}

TEST_F(ButtonPress, TimeoutAsStringGoesToTheToolAndStaysAString) {
    Program program = start(nlohmann::json::parse(R"([
        {"type": "button", "action": "reboot", "options": {"timeout": "120"}}])"));
    press_next();
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:reboot_now_action finished"));
    EXPECT_TRUE(program.wait_for_log_line(
        R"(INFO:root:reboot cmd ["shutdown.exe", "-t", "120", "-r", "-f"])"));
    EXPECT_EQ(wait_for_file("shutdown-args"), "-t 120 -r -f\n");
    // The dialog stays open after a reboot; closing it writes the answer once more.
    EXPECT_EQ(close_window(program), 0);
    EXPECT_EQ(dir_.read("answer.json"),
              R"({"cmd": "shutdown.exe -t 120 -r -f", "rebooting": true, "timeout": "120"})");
}

TEST_F(ButtonPress, PlantedRebootToolInTheWorkingFolderDoesNotRun) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "the PATH lookup is the POSIX side's: Windows takes the tool from the "
                        "system folder (tests/windows/platform_check)";
    }
    support::write_fake(dir_.path(), "shutdown.exe", "#!/bin/sh\n: > planted-ran\n");
    // An empty PATH element and "." stand for the current folder in a shell's lookup.
    Program program = start(nlohmann::json::parse(R"([{"type": "button", "action": "reboot"}])"),
                            {{"PATH", ":.:/usr/bin:/bin"}});
    press_next();
    ASSERT_TRUE(program.wait_for_log_line("ERROR:root:Unable to start the reboot tool"));
    EXPECT_TRUE(program.wait_for_log_line("  No such file or directory: 'shutdown.exe'"));
    EXPECT_EQ(close_window(program), 0);
    EXPECT_FALSE(dir_.exists("planted-ran"));
    EXPECT_TRUE(
        lines_starting(program.log_lines(), "INFO:root:reboot_now_action finished").empty());
    EXPECT_EQ(dir_.read("answer.json"),
              R"({"cmd": "shutdown.exe -t 0 -r -f", "rebooting": true, "timeout": 0})");
}

TEST_F(ButtonPress, HelpAndOpenUrlHandTheirAddressesToTheBrowser) {
    Program program = start(nlohmann::json::parse(R"([
        {"type": "button", "text": "Help", "action": "help"},
        {"type": "button", "text": "Page", "action": "open_url",
         "options": {"url": "https://example.org/page?a=1&b=2"}}])"));
    press_next();
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:open browser "));
    const std::string help = wait_for_file("addresses");
    press_next();
    EXPECT_TRUE(support::wait_until(
        [&] { return fakes_.read("addresses").find("example.org") != std::string::npos; }, 10s));
    EXPECT_EQ(close_window(program), 0);

    const std::vector<std::string> opened = lines_starting(program.log_lines(), "INFO:root:open");
    ASSERT_EQ(opened.size(), 1u);
    const std::string address = opened[0].substr(std::string("INFO:root:open browser ").size());
    EXPECT_EQ(address.rfind("https://", 0), 0u) << address;
    EXPECT_TRUE(address.ends_with("/agent-installer/installation")) << address;
    EXPECT_EQ(help, address + "\n");
    EXPECT_EQ(fakes_.read("addresses"), address + "\nhttps://example.org/page?a=1&b=2\n");
    // "open_url" logs nothing, and neither action answers.
    EXPECT_EQ(support::errors_besides_icon(program.log_lines()), std::vector<std::string>{});
    EXPECT_EQ(lines_starting(program.log_lines(), "INFO:root:example").size(), 0u);
    EXPECT_EQ(dir_.read("answer.json"), "{}");
}

TEST_F(ButtonPress, DefaultActionLogsItsButtonValue) {
    Program program = start(nlohmann::json::parse(R"([
        {"type": "button", "text": "One", "button": "b7"},
        {"type": "button", "text": "Two", "action": "Close"},
        {"type": "button", "text": "Three", "action": "close"}])"));
    press_next();
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:button b7 clicked"));
    press_next();
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:button None clicked"));
    press_next();
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(lines_starting(program.log_lines(), "INFO:root:button").size(), 2u);
    EXPECT_EQ(dir_.read("answer.json"), "{}");
}

// Lone surrogate escapes and an integer beyond a double's range are read, written back as
// json.dumps writes them, and logged as valid UTF-8; an input shows U+FFFD, which its text
// then holds.
TEST_F(ButtonPress, LoneSurrogatesAndBigIntegersComeBackAsWritten) {
    const std::string big = "-" + std::string(400, '9');
    const std::string value = R"(["\ud800", "\ud83d\ude00", "\ud800A\udfff", )" + big + "]";
    Program program = start_text(
        R"({"title": ")" + std::string(TITLE) +
            R"(", "elements": [{"type": "text", "text": "a\ud800b"}, {"type": "\udc00"}, )"
            R"({"type": "button", "text": "Send \ud800", "action": "answer_to_server", )"
            R"("name": "k\udfff", "value": )" +
            value + R"(}, {"type": "input", "name": "in\ud800", "value": "\ud800"}]})",
        {});
    press_next();
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(dir_.read("answer.json"), R"({"k\udfff": )" + value + R"(, "in\ud800": "\ufffd"})");
    const std::string log = program.log_text();
    EXPECT_NE(log.find("ERROR:root:Unknown type \\xed\\xb0\\x80\n"), std::string::npos) << log;
    EXPECT_EQ(log.find('\xED'), std::string::npos) << log;
}

// The stack that Windows gives a main thread.
constexpr std::size_t WINDOWS_STACK = 1 << 20;

// A value nested deeper than any recursion could walk on that stack: arrays around one number.
std::string deep_value() {
    constexpr std::size_t DEPTH = 100000;
    return std::string(DEPTH, '[') + "7" + std::string(DEPTH, ']');
}

// Every kind of key holds a value that no recursive copy, comparison or writer survives; the
// buttons are pressed, the dialog ends normally, and the deep answer is written whole.
TEST_F(ButtonPress, ValuesOfAnyDepthCostNoStack) {
    const std::string deep = deep_value();
    const std::string description =
        R"({"title": ")" + std::string(TITLE) + R"(", "status_label": )" + deep +
        R"(, "options": {"background": )" + deep +
        R"(}, "elements": [)"
        R"({"type": "button", "text": "Restart", "action": "reboot", "options": {"timeout": )" +
        deep + R"(}}, {"type": "button", "text": "Log", "button": )" + deep +
        R"(}, {"type": "text", "text": )" + deep + R"(, "options": {"wraplength": )" + deep +
        R"(, "padding": )" + deep + R"(, "font": )" + deep + R"(, "justify": )" + deep +
        R"(}}, {"type": "button", "text": "Send", "action": "answer_to_server", "name": "deep", )"
        R"("value": )" +
        deep + R"(}, {"type": "input", "name": )" + deep + R"(, "value": )" + deep +
        R"(}, {"type": "horizontal_layout", "elements": )" + deep + R"(}, {"type": )" + deep +
        R"(}]})";
    Program program = start_text(description, {.stack_limit = WINDOWS_STACK});
    const std::string shown = deep.substr(0, 200) + "...";
    press_next();
    ASSERT_TRUE(program.wait_for_log_line("ERROR:root:Invalid timeout " + shown + ": expected "));
    press_next();
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:button " + shown + " clicked"));
    press_next();
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(dir_.read("answer.json"), R"({"deep": )" + deep + R"(, "null": ""})");
    EXPECT_FALSE(fakes_.exists("shutdown-args"));
}

// ---- The countdown and the answer's ending key ----

// The countdown presses with the action of a button: what the dialog does at the countdown's
// end, with a `then`, is what it does when a button with the same keys is pressed (here by
// Return, as the keyboard option's default button): the same answer, log errors and reboot,
// and for a press that does nothing one more error, which says why.
struct ThenCase {
    const char* name;
    const char* then;  // the keys of the button and of the countdown's `then`
    bool ends;         // whether the action ends the dialog; else it is closed afterwards
    const char* refused = nullptr;  // why the press does nothing, where it does nothing
};

void PrintTo(const ThenCase& c, std::ostream* out) {
    *out << c.name;
}

class CountdownPress : public ButtonPress, public testing::WithParamInterface<ThenCase> {
  protected:
    struct Outcome {
        int status = -1;
        std::string answer;
        std::vector<std::string> errors;
        std::string reboot;  // the tool's arguments, one press a line
    };

    Outcome finish(Program& program, const ThenCase& c) {
        Outcome outcome;
        outcome.status = c.ends ? program.wait_exit() : close_window(program);
        outcome.answer = dir_.read("answer.json");
        outcome.errors = support::errors_besides_icon(program.log_lines(), true);
        outcome.reboot = fakes_.exists("shutdown-args") ? fakes_.read("shutdown-args") : "";
        if (fakes_.exists("shutdown-args")) std::filesystem::remove(fakes_ / "shutdown-args");
        return outcome;
    }
};

const nlohmann::json OFFICE_INPUT = {{"type", "input"}, {"name", "office"}, {"value", "A1"}};

TEST_P(CountdownPress, DoesWhatTheButtonDoes) {
    const ThenCase& c = GetParam();
    const nlohmann::json then = nlohmann::json::parse(c.then);
    nlohmann::json button = then;
    button["type"] = "button";
    button["default"] = true;
    Program pressed =
        start_with({{"options", {{"keyboard", true}}}, {"elements", {OFFICE_INPUT, button}}});
    EXPECT_TRUE(support::xdotool({"key", "Return"}, server_->display()).ok());
    const Outcome by_button = finish(pressed, c);

    Program counted =
        start_with({{"countdown", {{"seconds", 2}, {"then", then}}}, {"elements", {OFFICE_INPUT}}});
    ASSERT_TRUE(counted.wait_for_log_line("INFO:root:countdown elapsed"));
    std::vector<std::string> errors = by_button.errors;
    if (c.refused) {
        errors.push_back(std::string("ERROR:root:The countdown's action was refused: ") +
                         c.refused);
        ASSERT_TRUE(counted.wait_for_log_line(errors.back()));
    }
    const Outcome by_countdown = finish(counted, c);

    EXPECT_EQ(by_countdown.status, by_button.status);
    EXPECT_EQ(by_countdown.answer, by_button.answer);
    EXPECT_EQ(by_countdown.errors, errors);
    EXPECT_EQ(by_countdown.reboot, by_button.reboot);
    // A reboot starts the tool, unless its delay is refused: a bad delay never restarts.
    const std::string keys = c.then;
    const bool reboots =
        keys.find("reboot") != std::string::npos && keys.find("soon") == std::string::npos;
    EXPECT_EQ(by_countdown.reboot.empty(), !reboots);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, CountdownPress,
    testing::Values(
        ThenCase{"answer", R"({"action": "answer_to_server", "name": "choice", "value": "later"})",
                 true},
        ThenCase{"close", R"({"action": "close"})", true},
        ThenCase{"reboot", R"({"action": "reboot", "options": {"timeout": 30}})", false},
        ThenCase{"reboot_with_a_bad_delay",
                 R"({"action": "reboot", "options": {"timeout": "soon"}})", false,
                 R"(the reboot delay "soon" is invalid)"},
        ThenCase{"default_action", R"({"button": "timer"})", false, "it names no action"},
        ThenCase{"unknown_action", R"({"action": "restart"})", false,
                 "the action restart is unknown"},
        ThenCase{"answer_name_of_the_wrong_type",
                 R"({"action": "answer_to_server", "name": 5, "value": "later"})", true}),
    [](const testing::TestParamInfo<ThenCase>& info) { return std::string(info.param.name); });

TEST_F(ButtonPress, CountdownEndsTheDialogAndTheAnswerSaysSo) {
    Program program = start_with(nlohmann::json::parse(R"({"answer_ending": "ended",
        "countdown": {"seconds": 2, "text": "Closing in {remaining}",
                      "then": {"action": "answer_to_server", "name": "choice", "value": "later"}},
        "elements": [{"type": "input", "name": "office", "value": "A1"}]})"));
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:countdown elapsed"));
    EXPECT_EQ(program.wait_exit(), 0);
    const std::string answer = R"({"choice": "later", "office": "A1", "ended": "countdown"})";
    EXPECT_EQ(dir_.read("answer.json"), answer);
    const std::vector<std::string> lines = program.log_lines();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end()),
              (std::vector<std::string>{
                  "INFO:root:countdown elapsed", "INFO:root:calling quit", "INFO:root:Quit called",
                  "INFO:root:quit from thread finished", "INFO:root:mainloop finished",
                  "INFO:root:" + answer, "INFO:root:main finished"}));
}

// A reboot writes its answer before the tool starts: the ending there is who pressed, and the
// dialog's real end replaces it in place.
TEST_F(ButtonPress, CountdownRebootWritesTheAnswerFirstAndTheCloseReplacesTheEnding) {
    Program program = start_with(nlohmann::json::parse(R"({"answer_ending": "ended",
        "countdown": {"seconds": 2, "then": {"action": "reboot", "options": {"timeout": 30}}},
        "elements": [{"type": "input", "name": "office", "value": "A1"}]})"));
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:countdown elapsed"));
    EXPECT_EQ(wait_for_file("shutdown-args"), "-t 30 -r -f\n");
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:reboot_now_action finished"));
    EXPECT_EQ(fakes_.read("shutdown-saw"),
              R"({"cmd": "shutdown.exe -t 30 -r -f", "rebooting": true, "timeout": 30, )"
              R"("office": "A1", "ended": "countdown"})");
    EXPECT_EQ(close_window(program), 0);
    EXPECT_EQ(dir_.read("answer.json"),
              R"({"cmd": "shutdown.exe -t 30 -r -f", "rebooting": true, "timeout": 30, )"
              R"("office": "A1", "ended": "window_closed"})");
}

// A press before the countdown's end ends the dialog: the countdown does nothing more.
TEST_F(ButtonPress, ButtonBeforeTheCountdownWinsAndTheAnswerSaysButton) {
    Program program = start_with(nlohmann::json::parse(R"({"answer_ending": "ended",
        "countdown": {"seconds": 60, "then": {"action": "answer_to_server", "value": "later"}},
        "elements": [{"type": "button", "action": "reboot"},
                     {"type": "button", "action": "answer_to_server", "value": "now"}]})"));
    press_next();
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:reboot_now_action finished"));
    EXPECT_EQ(wait_for_file("shutdown-saw"),
              R"({"cmd": "shutdown.exe -t 0 -r -f", "rebooting": true, "timeout": 0, )"
              R"("ended": "button"})");
    press_next();
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(dir_.read("answer.json"),
              R"({"cmd": "shutdown.exe -t 0 -r -f", "rebooting": true, "timeout": 0, )"
              R"("ended": "button", "submit": "now"})");
    EXPECT_TRUE(lines_starting(program.log_lines(), "INFO:root:countdown").empty());
}

TEST_F(ButtonPress, WindowManagersCloseIsRecordedAsWindowClosed) {
    Program program = start_with(nlohmann::json::parse(
        R"({"answer_ending": "how", "elements": [{"type": "input", "name": "office"}]})"));
    EXPECT_EQ(close_window(program), 0);
    EXPECT_EQ(dir_.read("answer.json"), R"({"office": "", "how": "window_closed"})");
}

TEST_F(ButtonPress, SessionEndIsRecordedAsSessionEnd) {
    if (!support::on_windows_launcher()) {
        GTEST_SKIP() << "the session's end reaches the program as a Windows message";
    }
    Program program = start_with(nlohmann::json::parse(
        R"({"answer_ending": "ended", "elements": [{"type": "input", "name": "office",
                                                   "value": "Room 4"}]})"));
    TempDir tool_dir;
    Program tool(support::ProgramOptions{.working_dir = tool_dir.path(),
                                         .display = server_->display(),
                                         .program = "end_session.exe",
                                         .args = {TITLE}});
    EXPECT_EQ(tool.wait_exit(std::chrono::seconds(30)), 0) << tool.log_text();
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(dir_.read("answer.json"), R"({"office": "Room 4", "ended": "session_end"})");
}

TEST(DisplayLostEnding, IsRecordedAsDisplayLost) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "Tk on Windows draws through the system: no display connection to lose";
    }
    support::XServer server(support::XServerOptions{.window_manager = true});
    TempDir dir;
    dir.write("user_context_data.json",
              R"({"answer_ending": "ended", "elements": [{"type": "input", "name": "office",
                                                          "value": "Room 4"}]})");
    Program program(
        support::ProgramOptions{.working_dir = dir.path(), .display = server.display()});
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    ASSERT_EQ(::kill(server.server_pid(), SIGKILL), 0);
    EXPECT_EQ(program.wait_exit(), 3) << program.error_text();
    EXPECT_EQ(dir.read("answer.json"), R"({"office": "Room 4", "ended": "display_lost"})");
}

// ---- The keyboard option ----

const nlohmann::json TWO_ANSWERS = nlohmann::json::parse(R"([
    {"type": "input", "name": "office", "value": "A1"},
    {"type": "button", "text": "A", "action": "answer_to_server", "name": "choice", "value": "a"},
    {"type": "button", "text": "B", "action": "answer_to_server", "name": "choice", "value": "b",
     "default": true}])");

struct KeysCase {
    const char* name;
    bool keyboard;
    std::vector<std::vector<std::string>> keys;  // xdotool commands, one after the other
    const char* answer;                          // with "answer_ending": "ended"
};

void PrintTo(const KeysCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyboardKeys : public ButtonPress, public testing::WithParamInterface<KeysCase> {};

// Where the focus starts, what Return, Escape and Tab do, and that without the option the
// keys do nothing but what Tk's widgets do themselves.
TEST_P(KeyboardKeys, EndTheDialogAsAPersonExpects) {
    const KeysCase& c = GetParam();
    Program program = start_with({{"answer_ending", "ended"},
                                  {"options", {{"keyboard", c.keyboard}}},
                                  {"elements", TWO_ANSWERS}});
    for (const std::vector<std::string>& keys : c.keys) {
        EXPECT_TRUE(support::xdotool(keys, server_->display()).ok());
    }
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(dir_.read("answer.json"), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyboardKeys,
    testing::Values(
        // The focus starts on the input with its text selected: typing replaces it.
        KeysCase{"return_presses_the_default_from_the_input",
                 true,
                 {{"type", "B2"}, {"key", "Return"}},
                 R"({"choice": "b", "office": "B2", "ended": "button"})"},
        KeysCase{"return_on_a_focused_button_presses_it",
                 true,
                 {{"key", "Tab"}, {"key", "Return"}},
                 R"({"choice": "a", "office": "A1", "ended": "button"})"},
        KeysCase{"keypad_enter_as_return",
                 true,
                 {{"key", "KP_Enter"}},
                 R"({"choice": "b", "office": "A1", "ended": "button"})"},
        KeysCase{"escape_closes_as_the_window_manager",
                 true,
                 {{"type", "C3"}, {"key", "Escape"}},
                 R"({"office": "C3", "ended": "window_closed"})"},
        // Return and Escape are not bound: Tab and space press the first button.
        KeysCase{"without_the_option_return_and_escape_do_nothing",
                 false,
                 {{"key", "Tab", "Return", "Escape", "Prior", "Next"}, {"key", "Tab", "space"}},
                 R"({"choice": "a", "office": "A1", "ended": "button"})"}),
    [](const testing::TestParamInfo<KeysCase>& info) { return std::string(info.param.name); });

// Forty buttons in a window that shows about eight: a click at one place presses the button
// that lies there, which the scrolling has changed.
class Scrolling : public ButtonPress {
  protected:
    int pressed_after(bool keyboard, const std::vector<std::vector<std::string>>& keys) {
        nlohmann::json elements = nlohmann::json::array();
        for (int i = 0; i < 40; ++i) {
            elements.push_back({{"type", "button"},
                                {"text", "Button " + std::to_string(i)},
                                {"action", "answer_to_server"},
                                {"value", i}});
        }
        Program program = start_with({{"window_height", 400},
                                      {"options", {{"keyboard", keyboard}}},
                                      {"elements", elements}});
        auto window = support::find_window(TITLE, server_->display());
        EXPECT_TRUE(window);
        if (!window) return -1;
        EXPECT_TRUE(
            support::xdotool({"mousemove", "--window", *window, "100", "200"}, server_->display())
                .ok());
        for (const std::vector<std::string>& command : keys) {
            EXPECT_TRUE(support::xdotool(command, server_->display()).ok());
        }
        EXPECT_TRUE(support::xdotool({"click", "1"}, server_->display()).ok());
        EXPECT_EQ(program.wait_exit(), 0);
        const nlohmann::json answer = support::parse_answer(dir_ / "answer.json");
        return answer.contains("submit") ? answer["submit"].get<int>() : -1;
    }
};

TEST_F(Scrolling, WheelAndPageKeysScrollTallContentOnlyWithTheOption) {
    const int still = pressed_after(true, {});
    ASSERT_GE(still, 0);
    EXPECT_GT(pressed_after(true, {{"key", "Next"}}), still);
    EXPECT_GT(pressed_after(true, {{"click", "--repeat", "3", "5"}}), still);
    EXPECT_EQ(pressed_after(true, {{"key", "Next", "Next", "Prior", "Prior"}}), still);
    EXPECT_EQ(
        pressed_after(true, {{"click", "--repeat", "3", "5"}, {"click", "--repeat", "3", "4"}}),
        still);
    EXPECT_EQ(pressed_after(false, {{"key", "Next"}, {"click", "--repeat", "3", "5"}}), still);
}

}  // namespace
