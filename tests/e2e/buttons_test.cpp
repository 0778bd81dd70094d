// Buttons pressed as a person would: Tab moves the focus to the next button, space presses it.
// The reboot tool and the browser launcher are fakes first on PATH.
#include <gtest/gtest.h>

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
        return start_text(nlohmann::json{{"title", TITLE}, {"elements", elements}}.dump(),
                          {.env = std::move(env)});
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

}  // namespace
