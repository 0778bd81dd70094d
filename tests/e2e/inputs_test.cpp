// Checked inputs, checkboxes, choices and text areas in runs of the built program, driven as a
// person would: keys typed, choices picked with the keyboard and the pointer, a press refused
// while an input fails its checks, and the answer file read byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "support/answer.hpp"
#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

using support::Program;
using support::TempDir;

constexpr const char* TITLE = "Checked";
constexpr std::array<unsigned char, 3> MESSAGE_RED = {0xb3, 0x26, 0x1e};

class CheckedInputs : public support::Desktop<> {
  protected:
    // Starts the program on `elements` and waits until its window is ready for keys.
    Program start(const std::string& elements) {
        dir_.write("user_context_data.json",
                   R"({"title": ")" + std::string(TITLE) + R"(", "elements": )" + elements + "}");
        Program program(
            support::ProgramOptions{.working_dir = dir_.path(), .display = server_->display()});
        EXPECT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
        window_ = support::wait_for_window(TITLE, server_->display()).value_or("");
        EXPECT_FALSE(window_.empty());
        EXPECT_TRUE(
            support::xdotool({"windowactivate", "--sync", window_}, server_->display()).ok());
        return program;
    }

    // Each group of xdotool arguments in turn.
    void act(const std::vector<std::vector<std::string>>& steps) {
        for (const std::vector<std::string>& step : steps) {
            ASSERT_TRUE(support::xdotool(step, server_->display()).ok());
        }
    }

    // Waits until an opened dropdown's list takes the keys. Tk gives the list the focus when its
    // window's Map event comes, after the press that opened it: a key sent before goes to the
    // dropdown itself. On X the list is there once its window shows, and the keys sent after
    // come after the Map event; on Windows, once the program has taken what was sent.
    void wait_for_dropdown_list(Program& program) {
        if (!support::on_windows_launcher()) {
            EXPECT_TRUE(support::wait_until(
                [&] {
                    return support::xdotool(
                               {"search", "--onlyvisible", "--class", "^ComboboxPopdown$"},
                               server_->display())
                        .ok();
                },
                std::chrono::seconds(10)));
        }
        program.wait_until_idle();
    }

    // A click at a point of the window's own area.
    std::vector<std::string> click_at(int x, int y) {
        return {"mousemove",       "--window",        window_, "--sync",
                std::to_string(x), std::to_string(y), "click", "1"};
    }

    void expect_answer(Program& program, const std::string& answer) {
        EXPECT_EQ(program.wait_exit(), 0);
        EXPECT_EQ(dir_.read("answer.json"), answer);
        EXPECT_EQ(support::parse_answer(dir_ / "answer.json"),
                  nlohmann::ordered_json::parse(answer));
    }

    // The pixels on the screen in the messages' colour.
    int message_pixels() {
        return support::count_screen_pixels({MESSAGE_RED}, shots_ / "screen.ppm",
                                            server_->display())[MESSAGE_RED];
    }

    TempDir dir_;
    TempDir shots_;
    std::string window_;
};

// The whole form by keyboard: a refused press shows the message and puts the focus back on the
// failing input, where the typing goes on.
TEST_F(CheckedInputs, AFormFilledByKeyboard) {
    Program program = start(R"([
        {"type": "input", "name": "employee", "options": {"required": true,
            "pattern": "[0-9]{6}", "max_length": 6, "placeholder": "six digits",
            "message": "Six digits, please"}},
        {"type": "input", "name": "pin", "value": "1234", "options": {"secret": true}},
        {"type": "choice", "name": "system", "values": ["Windows", "Ubuntu", "macOS"],
         "value": "Windows", "options": {"style": "radio"}},
        {"type": "choice", "name": "duration", "values": ["day", "week", "month"],
         "options": {"required": true}},
        {"type": "textarea", "name": "purpose", "value": "Visit"},
        {"type": "checkbox", "name": "charger", "text": "Charger"},
        {"type": "button", "text": "Send", "action": "answer_to_server", "name": "form",
         "value": "sent"}])");
    EXPECT_EQ(message_pixels(), 0);
    // Tab order: employee, pin, the three radio buttons, the dropdown, the text area, the
    // checkbox, the button.
    act({{"key", "Tab"},
         {"type", "12ab"},
         {"key", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"}});
    ASSERT_TRUE(
        program.wait_for_log_line("INFO:root:answer refused: the input employee is not valid"));
    // The message shows in its red letters.
    EXPECT_TRUE(support::wait_until([&] { return message_pixels() > 0; }, std::chrono::seconds(5),
                                    std::chrono::milliseconds(100)));
    // The focus is back on the employee number; typing beyond six characters is refused.
    act({{"key", "BackSpace", "BackSpace"},
         {"type", "345678"},
         {"key", "Tab"},
         {"type", "9876"},
         // Ubuntu, by moving on and pressing space.
         {"key", "Tab", "Tab", "space"},
         // The dropdown opens with Down, its first entry lit.
         {"key", "Tab", "Tab", "Down"}});
    wait_for_dropdown_list(program);
    // Down and Return pick the second entry.
    act({{"key", "Down", "Return"},
         {"key", "Tab", "End"},
         {"type", " in Hamburg"},
         {"key", "Return"},
         {"type", "by train"},
         {"key", "Tab", "space", "Tab"}});
    program.wait_until_idle();
    act({{"key", "space"}});
    expect_answer(
        program,
        R"({"form": "sent", "employee": "123456", "pin": "9876", "system": "Ubuntu", )"
        R"("duration": "week", "purpose": "Visit in Hamburg\nby train", "charger": true})");
}

// A required choice left empty holds back the press until it is picked with the pointer.
TEST_F(CheckedInputs, ChoicesPickedWithThePointer) {
    Program program = start(R"([
        {"type": "choice", "name": "pick", "values": ["first", "second", "third"],
         "options": {"style": "radio", "required": true, "message": "Pick one"}},
        {"type": "checkbox", "name": "agree", "text": "I agree", "value": true},
        {"type": "button", "text": "Send", "action": "answer_to_server"}])");
    act({{"key", "Tab", "Tab", "Tab", "Tab", "Tab", "space"}});
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:answer refused: the input pick is not valid"));
    // The content panel starts 50 pixels from the left and 10 below the top; each radio
    // button's line is some 30 pixels high.
    act({click_at(90, 56)});
    act({{"key", "Tab", "Tab", "space"}});
    program.wait_until_idle();
    act({{"key", "Tab", "space"}});
    expect_answer(program, R"({"submit": "click", "pick": "second", "agree": false})");
}

// A dropdown opened with a click on it, its first entry picked with another. Fonts differ
// between systems: the dropdown's height comes from the content's, which the log gives.
TEST_F(CheckedInputs, ADropdownPickedWithThePointer) {
    Program program = start(R"([
        {"type": "choice", "name": "pick", "values": ["first", "second"], "value": "second"}])");
    // "topframe: {height}, {width}": the dropdown and its 10 pixels above and below.
    int height = 0;
    for (const std::string& line : program.log_lines()) {
        if (line.starts_with("INFO:root:topframe: ")) height = std::stoi(line.substr(20));
    }
    const int dropdown_height = height - 20;
    ASSERT_GT(dropdown_height, 10);
    act({click_at(150, 10 + dropdown_height / 2)});
    program.wait_until_idle();
    // The list opens below the dropdown; its first line is at least 12 pixels high.
    act({click_at(150, 10 + dropdown_height + 6)});
    EXPECT_EQ(support::close_window(program, TITLE, server_->display()), 0);
    EXPECT_EQ(dir_.read("answer.json"), R"({"pick": "first"})");
}

// Closing the window is never held back by an input that fails its checks.
TEST_F(CheckedInputs, TheWindowManagersCloseIsNotHeldBack) {
    Program program = start(R"([
        {"type": "input", "name": "n", "options": {"required": true, "placeholder": "hint"}},
        {"type": "choice", "name": "c", "values": ["a"], "options": {"required": true}},
        {"type": "textarea", "name": "t"}])");
    // The focus ends on the input with the placeholder, which the close takes away.
    act({{"key", "Tab", "Tab", "Tab"},
         {"type", "typed"},
         {"key", "Return"},
         {"type", "last"},
         {"key", "shift+Tab", "shift+Tab"}});
    EXPECT_EQ(support::close_window(program, TITLE, server_->display()), 0);
    EXPECT_EQ(dir_.read("answer.json"), R"({"n": "", "c": null, "t": "typed\nlast"})");
    for (const std::string& line : program.log_lines()) {
        EXPECT_TRUE(!line.starts_with("ERROR:") || line.find("icon file") != std::string::npos)
            << line;
    }
}

}  // namespace
