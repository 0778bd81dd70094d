// Buttons in process: their place, padding and custom style, and every action pressed with
// `invoke`. Outside programs are fakes first on PATH; the dialog runs in a folder of its own,
// where the answer file goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/gui_fixture.hpp"
#include "support/files.hpp"
#include "support/log_lines.hpp"
#include "support/scoped_env.hpp"
#include "support/wait.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::ScopedEnv;

// The four values are kept as the text that Tk reports, so a look is what the style was given, not
// a colour computed from it.
struct ButtonLook {
    std::string foreground;  // the text's colour in the normal state
    std::string background;  // the normal state's background
    std::string active;      // the background under the pointer
    std::string disabled;    // the background of a disabled button
    // Compares the strings as they are spelt: "red" and "#ff0000" name one colour but are unequal
    // here, so an expected look must use the spelling that the options or the defaults use.
    bool operator==(const ButtonLook&) const = default;
};

// GoogleTest finds this overload through the type's own namespace and uses it in failure messages;
// without it a failed comparison would print the object's raw bytes.
void PrintTo(const ButtonLook& l, std::ostream* out) {
    *out << "{foreground " << l.foreground << ", background " << l.background << ", active "
         << l.active << ", disabled " << l.disabled << "}";
}

// The plain button's look, from the window's button style.
const ButtonLook DEFAULT_LOOK{"white", "#0271b9", "#005287", "#696969"};

// The members' order matters twice. `path_` is built from `fakes_`, and members are initialised in
// the order of their declaration, so `fakes_` must stay above it. On the way out the destructor's
// body runs first and leaves the dialog's folder; then `dialog_` goes, and the two folders go
// last.
class Buttons : public testing::Test {
  protected:
    // The fakes' folder comes first, so a fake hides a real program of the same name. The system
    // folders stay on PATH because the fake scripts call tools such as `cat`.
    Buttons()
        : old_dir_(fs::current_path()), path_("PATH", fakes_.path().string() + ":/usr/bin:/bin") {
        // A started program inherits this working folder. That is why the relative names in the
        // fake below end up in `dir_`, where the tests read them back.
        fs::current_path(dir_.path());
        // The reboot tool records its arguments and the answer file it found on starting.
        support::write_fake(fakes_.path(), "shutdown.exe",
                            "#!/bin/sh\n"
                            "echo \"$*\" >> shutdown-args\n"
                            "cat answer.json > shutdown-saw\n");
    }
    // The process must be out of `dir_` before that folder's object is destroyed, and a
    // destructor's body runs before the members are torn down.
    ~Buttons() override { fs::current_path(old_dir_); }

    // Builds a dialog whose content is `elements`, and gives the buttons' paths in order.
    std::vector<std::string> build(const Json& elements) {
        // The elements are copied into the dialog's own data, so a test that wants to change an
        // element after building must go through `dialog_.app->data`.
        dialog_ = build_dialog({{"elements", deep_copy(elements)}});
        // These are the panel's direct children. A button inside a horizontal layout is not among
        // them: call `grid_children` again with the layout's path to get it.
        return dialog_.grid_children(dialog_.app->data_panel);
    }

    // Tk's `invoke` runs the button's command before it returns, so the lines captured around the
    // call are those of this one press, without the lines logged while building.
    std::vector<std::string> press(const std::string& button) {
        return captured_log([&] { dialog_.text({button, "invoke"}); });
    }

    // This is the answer held in memory, in the order of its entries. The reboot tests read the
    // answer file separately.
    std::string record() const { return to_answer_text(dialog_.app->answer_dict.entries()); }

    // Empty when the widget was given no style of its own, in which case ttk draws it with its
    // class style, "TButton".
    std::string style_of(const std::string& button) { return dialog_.cget(button, "-style"); }
    // The colours that `style` gives a button in the states that the options set.
    ButtonLook look(const std::string& style) {
        // A lookup without a state gives the normal colour; "active" and "disabled" ask for the
        // colour mapped to that state.
        return {.foreground = dialog_.style_value(style, "-foreground"),
                .background = dialog_.style_value(style, "-background"),
                .active = dialog_.style_value(style, "-background", "active"),
                .disabled = dialog_.style_value(style, "-background", "disabled")};
    }
    // Gives the font as the style stores it, for example "Courier 11". Pass it through
    // `resolved_font` to compare family, size, weight and slant.
    std::string font(const std::string& style) { return dialog_.style_value(style, "-font"); }

    support::TempDir dir_;
    support::TempDir fakes_;
    fs::path old_dir_;
    ScopedEnv path_;
    BuiltDialog dialog_;
};

// Matches a whole line, never a part of one, so an expected line must include its level and logger
// prefix.
bool has_line(const std::vector<std::string>& log, const std::string& line) {
    for (const std::string& l : log) {
        if (l == line) return true;
    }
    return false;
}

// ---- Look and place ----

struct StyleCase {
    // JSON text that becomes the element's "options" object.
    const char* options;
    const char* style;  // the button's -style; "" for "TButton"
    ButtonLook look;    // what the button shows in each state
    // The font in resolved form: family, size, weight and slant.
    const char* font;
    const char* error;  // a line that must be logged, or nullptr
};
// Shows the options text in the test's parameter, which tells the cases apart better than their
// index does.
void PrintTo(const StyleCase& c, std::ostream* out) {
    *out << c.options;
}

class ButtonStyle : public Buttons, public testing::WithParamInterface<StyleCase> {};

TEST_P(ButtonStyle, OptionsMakeTheCustomStyle) {
    const StyleCase& c = GetParam();
    Json element = {{"type", "button"}, {"text", "Go"}, {"options", Json::parse(c.options)}};
    // The text element takes index 0, which puts the button at index 1. Hence the
    // "Custom1.TButton" in the cases; moving the button would change the expected name.
    std::vector<std::string> buttons = build(Json::array({{{"type", "text"}}, element}));
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(style_of(buttons[1]), c.style);
    // A plain button reports no style, so its look is read from the class style that it falls back
    // on.
    const std::string shown = *c.style ? c.style : "TButton";
    EXPECT_EQ(look(shown), c.look);
    EXPECT_EQ(dialog_.resolved_font(font(shown)), c.font);
    // The style is named after the index: a plain button makes none.
    if (!*c.style) {
        EXPECT_EQ(dialog_.text({"ttk::style", "map", "Custom1.TButton", "-background"}), "");
    }
    if (c.error) {
        // Looks for one line and doesn't count the others, so a case with two bad values, such as
        // the list as background and "big" as fontsize, names just one of its errors.
        EXPECT_TRUE(dialog_.logged(c.error)) << c.error;
    } else {
        // Without an expected error the log must hold no error at all, apart from those about the
        // icon that the helper filters out.
        EXPECT_EQ(support::errors_besides_icon(dialog_.log), std::vector<std::string>{});
    }
}

// What "TButton" resolves to. Cases that set no valid font option expect it unchanged, under a
// custom style too.
constexpr const char* BUTTON_FONT = "TkDefaultFont 16 bold roman";

// The cases fix which options start a custom style and what fills the gaps. An empty, zero or null
// value counts as not given. With {"foreground": "black", "background_active": "#111111",
// "background_disabled": "gray"} the foreground starts the style, both state colours then count,
// and the missing background stays "#0271b9". Naming a font family drops TButton's bold: "DejaVu
// Sans Mono" at 20 resolves to "normal roman", and a refused fontsize gives 12 there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonStyle,
    testing::Values(
        StyleCase{R"({})", "", DEFAULT_LOOK, BUTTON_FONT, nullptr},
        // The state colours alone start no custom look.
        StyleCase{R"({"background_active": "red", "background_disabled": "blue", "padding": 3})",
                  "", DEFAULT_LOOK, BUTTON_FONT, nullptr},
        StyleCase{R"({"foreground": "", "background": 0, "font": null})", "", DEFAULT_LOOK,
                  BUTTON_FONT, nullptr},
        StyleCase{R"({"background": "red"})",
                  "Custom1.TButton",
                  {"white", "red", "#005287", "#696969"},
                  BUTTON_FONT,
                  nullptr},
        StyleCase{R"({"foreground": "black", "background_active": "#111111",
                      "background_disabled": "gray"})",
                  "Custom1.TButton",
                  {"black", "#0271b9", "#111111", "gray"},
                  BUTTON_FONT,
                  nullptr},
        StyleCase{R"({"font": "DejaVu Sans Mono", "fontsize": 20})", "Custom1.TButton",
                  DEFAULT_LOOK, "DejaVu Sans Mono 20 normal roman", nullptr},
        // Without a size, a style word keeps TButton's size and family.
        StyleCase{R"({"fontstyle": "italic"})", "Custom1.TButton", DEFAULT_LOOK,
                  "TkDefaultFont 16 normal italic", nullptr},
        StyleCase{R"({"fontweight": "bold", "fontsize": 9})", "Custom1.TButton", DEFAULT_LOOK,
                  "TkDefaultFont 9 bold roman", nullptr},
        // A fontweight alone gives the custom look and keeps TButton's font.
        StyleCase{R"({"fontweight": 700})", "Custom1.TButton", DEFAULT_LOOK, BUTTON_FONT, nullptr},
        StyleCase{R"({"fontweight": "bold"})", "Custom1.TButton", DEFAULT_LOOK, BUTTON_FONT,
                  nullptr},
        // A refused colour takes its default; a style word that Tk doesn't know is left out.
        StyleCase{R"({"foreground": "nocolour", "background_active": "#12"})", "Custom1.TButton",
                  DEFAULT_LOOK, BUTTON_FONT,
                  R"(ERROR:root:Invalid background_active "#12": expected a colour)"},
        StyleCase{
            R"({"fontstyle": "sparkly"})", "Custom1.TButton", DEFAULT_LOOK, BUTTON_FONT,
            R"(ERROR:root:Invalid fontstyle "sparkly": expected font style words: normal, bold, roman, italic, underline, overstrike)"},
        StyleCase{
            R"({"font": "DejaVu Sans Mono", "fontsize": 12, "fontstyle": "Bold"})",
            "Custom1.TButton", DEFAULT_LOOK, "DejaVu Sans Mono 12 normal roman",
            R"(ERROR:root:Invalid fontstyle "Bold": expected font style words: normal, bold, roman, italic, underline, overstrike)"},
        StyleCase{
            R"({"background": ["red"], "fontsize": "big", "font": "DejaVu Sans Mono"})",
            "Custom1.TButton", DEFAULT_LOOK, "DejaVu Sans Mono 12 normal roman",
            R"(ERROR:root:Invalid fontsize "big": expected a whole number from -1000 to 1000)"}));

TEST_F(Buttons, ButtonsAtOneIndexShareTheirStyleAndTheLastBuiltWins) {
    // Indexes start again at 0 inside each layout, so the red button, the blue one and the plain
    // one are all at index 0 of their own container, and the two with custom options meet in
    // "Custom0.TButton".
    std::vector<std::string> children = build(Json::parse(R"([
        {"type": "button", "options": {"background": "red", "font": "Courier", "fontsize": 11}},
        {"type": "horizontal_layout", "elements": [
            {"type": "button", "options": {"background": "blue", "background_active": "navy"}}]},
        {"type": "horizontal_layout", "elements": [{"type": "button"}]}])"));
    ASSERT_EQ(children.size(), 3u);
    std::vector<std::string> first_row = dialog_.grid_children(children[1]);
    std::vector<std::string> second_row = dialog_.grid_children(children[2]);
    ASSERT_EQ(first_row.size(), 1u);
    ASSERT_EQ(second_row.size(), 1u);

    EXPECT_EQ(style_of(children[0]), "Custom0.TButton");
    EXPECT_EQ(style_of(first_row[0]), "Custom0.TButton");
    // Blue and navy come from the second button. It sets no foreground and no disabled colour, so
    // those show the defaults; nothing of the first button's red is left.
    EXPECT_EQ(look("Custom0.TButton"), (ButtonLook{"white", "blue", "navy", "#696969"}));
    // The later button sets no font, so the earlier one's stays.
    EXPECT_EQ(font("Custom0.TButton"), "Courier 11");
    // A plain button at the same index keeps "TButton" and leaves the shared style alone.
    EXPECT_EQ(style_of(second_row[0]), "");
}

TEST_F(Buttons, PlacedByTheGridRulesWithCaptionAndPadding) {
    // The second caption holds Tcl's command and variable syntax, the third button has a custom
    // style as well as padding, and the fourth has a wrong type in both text and padding.
    std::vector<std::string> buttons = build(Json::parse(R"([
        {"type": "text"},
        {"type": "button", "text": "[exec rm -rf ~] $HOME", "options": {"padding": 10}},
        {"type": "button", "options": {"padding": 7, "background": "red"}},
        {"type": "button", "text": 5, "options": {"padding": "wide"}},
        {"type": "horizontal_layout", "elements": [{"type": "text"}, {"type": "button"}]}])"));
    ASSERT_EQ(buttons.size(), 5u);
    // Directly on the panel a button fills the row: it starts at column 0, spans three columns and
    // sticks to both sides. Its row is its index among the elements, here 1.
    EXPECT_EQ(dialog_.grid_place(buttons[1]), (GridPlace{.in = dialog_.app->data_panel,
                                                         .column = 0,
                                                         .row = 1,
                                                         .columnspan = 3,
                                                         .pady = "10",
                                                         .sticky = "ew"}));
    // The caption must come back literally. Had it been evaluated as Tcl, the brackets would have
    // run a command and $HOME would have been replaced.
    EXPECT_EQ(dialog_.cget(buttons[1], "-text"), "[exec rm -rf ~] $HOME");
    // The whole number 10 comes back as "10.0", because the padding reaches the widget as a
    // floating-point value.
    EXPECT_EQ(dialog_.cget(buttons[1], "-padding"), "10.0");
    EXPECT_EQ(dialog_.cget(buttons[2], "-text"), "");
    EXPECT_EQ(dialog_.cget(buttons[2], "-padding"), "7.0");
    EXPECT_EQ(dialog_.cget(buttons[3], "-text"), "");
    // A refused padding leaves the widget option unset instead of writing a zero or a default.
    EXPECT_EQ(dialog_.cget(buttons[3], "-padding"), "");
    EXPECT_TRUE(dialog_.logged("ERROR:root:Invalid text 5: expected a string"));
    EXPECT_TRUE(dialog_.logged(
        R"(ERROR:root:Invalid padding "wide": expected a number from -100000.0 to 100000.0)"));
    // Building a button logs nothing of its own.
    EXPECT_EQ(support::errors_besides_icon(dialog_.log).size(), 2u);

    const std::string row = buttons[4];
    std::vector<std::string> in_row = dialog_.grid_children(row);
    ASSERT_EQ(in_row.size(), 2u);
    // Inside a horizontal layout the index picks the column, not the row, and the button keeps its
    // own width at the left: one column, sticky "w".
    EXPECT_EQ(dialog_.grid_place(in_row[1]),
              (GridPlace{
                  .in = row, .column = 1, .row = 0, .columnspan = 1, .pady = "10", .sticky = "w"}));
}

// ---- Actions ----

struct ActionCase {
    // JSON text of the whole element, not just of its options as in `StyleCase`.
    const char* element;
    std::vector<std::string> lines;  // logged in this order, other lines between them allowed
    // The complete answer after the press, so an entry that shouldn't be there fails the case as
    // well; "{}" means nothing was recorded.
    const char* record;
    // Checked in both directions: the quit line must appear when this is true and must be missing
    // when it is false.
    bool quits;
};
void PrintTo(const ActionCase& c, std::ostream* out) {
    *out << c.element;
}

class ButtonAction : public Buttons, public testing::WithParamInterface<ActionCase> {};

TEST_P(ButtonAction, PressRunsTheActionChosenByName) {
    const ActionCase& c = GetParam();
    std::vector<std::string> buttons = build(Json::array({Json::parse(c.element)}));
    ASSERT_EQ(buttons.size(), 1u);
    std::vector<std::string> log = press(buttons[0]);
    std::size_t found = 0;
    // Counts the expected lines found in order. For expected A, B the log A, x, B gives 2 and
    // passes, while B, A gives 1 because B came before its turn. An empty list passes with any
    // log.
    for (const std::string& line : log) {
        if (found < c.lines.size() && line == c.lines[found]) ++found;
    }
    // On a failure the message names the first expected line that was not reached.
    EXPECT_EQ(found, c.lines.size()) << (found < c.lines.size() ? c.lines[found] : "");
    EXPECT_EQ(record(), c.record);
    EXPECT_EQ(has_line(log, "INFO:root:calling quit"), c.quits);
    if (!c.quits) {
        EXPECT_TRUE(dialog_.app->interp->main_window_exists());
    }
}

// An answer without a name or value becomes {"submit": "click"}. A value of null that is present
// is recorded as null, an empty name is a valid key, and the refused name 3 falls back to "submit"
// while its value 0 is kept. Action names are matched by case: "Close" does not close but logs a
// click, as a missing action or one that is no string does.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonAction,
    testing::Values(
        ActionCase{R"({"type": "button", "action": "close"})", {}, "{}", true},
        ActionCase{R"({"type": "button", "action": "answer_to_server"})",
                   {},
                   R"({"submit": "click"})",
                   true},
        ActionCase{R"({"type": "button", "action": "answer_to_server", "name": "choice",
                       "value": null})",
                   {},
                   R"({"choice": null})",
                   true},
        ActionCase{R"({"type": "button", "action": "answer_to_server", "name": "",
                       "value": {"a": [1, 2.5, {"b": false}], "c": "\u00e9"}})",
                   {},
                   R"({"": {"a": [1, 2.5, {"b": false}], "c": "\u00e9"}})",
                   true},
        ActionCase{R"({"type": "button", "action": "answer_to_server", "name": 3, "value": 0})",
                   {"ERROR:root:Invalid name 3: expected a string"},
                   R"({"submit": 0})",
                   true},
        ActionCase{R"({"type": "button"})", {"INFO:root:button None clicked"}, "{}", false},
        ActionCase{R"({"type": "button", "action": "Close", "button": "b1"})",
                   {"INFO:root:button b1 clicked"},
                   "{}",
                   false},
        ActionCase{R"({"type": "button", "action": 3, "button": 7})",
                   {"INFO:root:button 7 clicked"},
                   "{}",
                   false},
        // Log messages stay one line each: a line break inside a value is written as \n.
        ActionCase{R"({"type": "button", "button": "two\nlines\r"})",
                   {R"(INFO:root:button two\nlines\r clicked)"},
                   "{}",
                   false},
        ActionCase{R"({"type": "button", "button": {"id": [1, null]}})",
                   {R"(INFO:root:button {"id": [1, null]} clicked)"},
                   "{}",
                   false},
        ActionCase{R"({"type": "button", "action": "open_url"})",
                   {"ERROR:root:No url to open"},
                   "{}",
                   false},
        ActionCase{R"({"type": "button", "action": "open_url", "options": {"url": 5}})",
                   {"ERROR:root:Invalid url 5: expected a string"},
                   "{}",
                   false}));

TEST_F(Buttons, ActionsReadTheirElementAtEachPress) {
    std::vector<std::string> buttons = build(Json::parse(R"([
        {"type": "button", "button": "first"},
        {"type": "button", "action": "answer_to_server", "name": "n", "value": 1}])"));
    ASSERT_EQ(buttons.size(), 2u);
    // A reference into the app's own data. A copy would leave the app's elements as they were, and
    // the later presses would show the old values.
    Json& elements = dialog_.app->data["elements"];
    EXPECT_TRUE(has_line(press(buttons[0]), "INFO:root:button first clicked"));
    elements[0]["button"] = "second";
    EXPECT_TRUE(has_line(press(buttons[0]), "INFO:root:button second clicked"));
    // The type changes from a number to an object here, so the value can't have been fixed when
    // the button was built.
    elements[1]["value"] = Json::parse(R"({"later": true})");
    press(buttons[1]);
    EXPECT_EQ(record(), R"({"n": {"later": true}})");
}

// ---- Reboot ----

struct RebootCase {
    // JSON text of the options; an empty string leaves the "options" key out altogether.
    std::string options;
    // The text expected after "-t", exactly as the tool receives it.
    const char* arguments;
    // The exact text of the answer file, which is also what gets logged.
    const char* answer;
};
void PrintTo(const RebootCase& c, std::ostream* out) {
    *out << c.options;
}

class Reboot : public Buttons, public testing::WithParamInterface<RebootCase> {
  protected:
    std::vector<std::string> press_reboot(const std::string& options) {
        Json element = {{"type", "button"}, {"action", "reboot"}};
        // The key is added only for a case with options, so the empty case tests an element that
        // has none and must give a delay of 0.
        if (!options.empty()) element["options"] = parse(options);
        // Moved, never copied: a copy of a deep value would cost the test's stack.
        Json elements = Json::array();
        elements.push_back(std::move(element));
        std::vector<std::string> buttons = build(std::move(elements));
        // A fatal ASSERT can't be used in a function that returns a value. The check is therefore
        // non-fatal, and the next line guards against indexing an empty list.
        EXPECT_EQ(buttons.size(), 1u);
        return buttons.empty() ? std::vector<std::string>{} : press(buttons[0]);
    }

    // Uses the program's own `parse_json`, which reports a failure through `error` instead of a
    // value. A bad case then fails the test with that text and goes on with a null value.
    static Json parse(const std::string& text) {
        std::string error;
        std::optional<Json> value = parse_json(text, error);
        EXPECT_TRUE(value) << error;
        return value ? std::move(*value) : Json();
    }
};

TEST_P(Reboot, RecordsWritesThenStartsTheTool) {
    const RebootCase& c = GetParam();
    const std::vector<std::string> log = press_reboot(c.options);
    // The whole log is compared, so the order is fixed: the action, the command, the recorded
    // answer, and the closing line once the tool was started. For a timeout of 120 the command
    // line reads ["shutdown.exe", "-t", "120", "-r", "-f"].
    const std::vector<std::string> expected{
        "INFO:root:reboot_now_action",
        std::string(R"(INFO:root:reboot cmd ["shutdown.exe", "-t", ")") + c.arguments +
            R"(", "-r", "-f"])",
        std::string("INFO:root:") + c.answer, "INFO:root:reboot_now_action finished"};
    EXPECT_EQ(log, expected);
    // The fake joins its arguments with blanks and ends the line. The file is read without any
    // waiting, so the test relies on the tool having done its work by the time the press returns.
    EXPECT_EQ(dir_.read("shutdown-args"), std::string("-t ") + c.arguments + " -r -f\n");
    // The tool ran after the answer file had been written.
    EXPECT_EQ(dir_.read("shutdown-saw"), c.answer);
    EXPECT_EQ(dir_.read("answer.json"), c.answer);
}

// The tool's text and the recorded value are separate: 3e2 gives the tool "300" and the answer
// 300.0. Strings of digits pass through unchanged, leading zeros included. The limit applies to
// the value and not to the length, so "0000315360000" is accepted with its thirteen characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reboot,
    testing::Values(
        RebootCase{"", "0",
                   R"({"cmd": "shutdown.exe -t 0 -r -f", "rebooting": true, "timeout": 0})"},
        RebootCase{R"({"timeout": 120})", "120",
                   R"({"cmd": "shutdown.exe -t 120 -r -f", "rebooting": true, "timeout": 120})"},
        RebootCase{
            R"({"timeout": "0120"})", "0120",
            R"({"cmd": "shutdown.exe -t 0120 -r -f", "rebooting": true, "timeout": "0120"})"},
        // A double without a fraction is a whole number: the tool gets its digits, the answer
        // keeps the value as given.
        RebootCase{R"({"timeout": 30.0})", "30",
                   R"({"cmd": "shutdown.exe -t 30 -r -f", "rebooting": true, "timeout": 30.0})"},
        RebootCase{R"({"timeout": 3e2})", "300",
                   R"({"cmd": "shutdown.exe -t 300 -r -f", "rebooting": true, "timeout": 300.0})"},
        RebootCase{R"({"timeout": 315360000})", "315360000",
                   R"({"cmd": "shutdown.exe -t 315360000 -r -f", "rebooting": true, )"
                   R"("timeout": 315360000})"},
        RebootCase{R"({"timeout": "0000315360000"})", "0000315360000",
                   R"({"cmd": "shutdown.exe -t 0000315360000 -r -f", "rebooting": true, )"
                   R"("timeout": "0000315360000"})"},
        RebootCase{R"({"timeout": 0})", "0",
                   R"({"cmd": "shutdown.exe -t 0 -r -f", "rebooting": true, "timeout": 0})"}));

// A suite of its own on the same helpers, so that the accepted delays above don't run through the
// test for refused ones.
class InvalidReboot : public Reboot {};

// A delay that is no whole number of seconds in the tool's range never restarts the machine:
// nothing is recorded or written, no tool starts, and the dialog stays open.
TEST_P(InvalidReboot, LogsTheValueAndDoesNothing) {
    const std::string& options = GetParam().options;
    const std::vector<std::string> log = press_reboot(options);
    const Json parsed = parse(options);
    // A reference, since copying the deeply nested case would recurse once for every level.
    const Json& timeout = parsed.at("timeout");
    // Null is logged as "None"; other values are logged as their answer text, so a string keeps
    // its quotes.
    std::string shown = timeout.is_null() ? "None" : to_answer_text(timeout);
    // Long values are cut for the log. The string of 400 nines is 402 characters with its quotes,
    // so what remains is the opening quote, 199 nines and "...".
    if (shown.size() > 200) shown = shown.substr(0, 200) + "...";
    // Exactly two lines: neither a command nor an answer may be logged after the refusal.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "INFO:root:reboot_now_action",
                       "ERROR:root:Invalid timeout " + shown +
                           ": expected a whole number of seconds from 0 to 315360000, as a "
                           "number or a string of digits"}));
    EXPECT_TRUE(dialog_.app->answer_dict.empty());
    // These files are the traces that a reboot leaves: the first would come from the dialog, the
    // second from the fake tool.
    EXPECT_FALSE(dir_.exists("answer.json"));
    EXPECT_FALSE(dir_.exists("shutdown-args"));
    EXPECT_TRUE(dialog_.app->interp->main_window_exists());
}

// Only `options` is set; the two pointers stay null and this test must not read them. The values
// probe the edges: 315360001 is one past the limit as a number and as a string, -1.0 is whole but
// negative, true must not pass as 1, 1e300 is whole but far out of range, and 18446744073709551615
// is the largest unsigned 64-bit number. Strings may hold nothing but digits, so a blank, a sign
// or a decimal point is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidReboot,
    testing::Values(RebootCase{R"({"timeout": 1.5})"}, RebootCase{R"({"timeout": 30.5})"},
                    RebootCase{R"({"timeout": "30s"})"}, RebootCase{R"({"timeout": "abc"})"},
                    RebootCase{R"({"timeout": ""})"}, RebootCase{R"({"timeout": " 30"})"},
                    RebootCase{R"({"timeout": "-5"})"}, RebootCase{R"({"timeout": "+5"})"},
                    RebootCase{R"({"timeout": "3.0"})"}, RebootCase{R"({"timeout": null})"},
                    RebootCase{R"({"timeout": true})"}, RebootCase{R"({"timeout": false})"},
                    RebootCase{R"({"timeout": -1})"}, RebootCase{R"({"timeout": -1.0})"},
                    RebootCase{R"({"timeout": 315360001})"},
                    RebootCase{R"({"timeout": "315360001"})"},
                    RebootCase{R"({"timeout": 18446744073709551615})"},
                    RebootCase{R"({"timeout": 123456789012345678901234567890})"},
                    RebootCase{R"({"timeout": ")" + std::string(400, '9') + R"("})"},
                    RebootCase{R"({"timeout": 1e300})"}, RebootCase{R"({"timeout": [30]})"},
                    RebootCase{R"({"timeout": {"s": 30}})"},
                    // No copy of the value may recurse: a press with this crashed the program.
                    RebootCase{R"({"timeout": )" + std::string(100000, '[') +
                               std::string(100000, ']') + "}"}));

TEST_F(Buttons, RebootTwiceKeepsTheEntriesInPlace) {
    std::vector<std::string> buttons = build(Json::parse(R"([
        {"type": "button", "action": "answer_to_server", "name": "timeout", "value": "mine"},
        {"type": "button", "action": "reboot", "options": {"timeout": 5}}])"));
    ASSERT_EQ(buttons.size(), 2u);
    // This press records {"timeout": "mine"} and so puts the key first. It also asks to quit, yet
    // the buttons must still take the presses that follow.
    press(buttons[0]);
    press(buttons[1]);
    // From the number 5 to a string, so the next press must replace both the value and its type.
    dialog_.app->data["elements"][1]["options"]["timeout"] = "7";
    press(buttons[1]);
    // "timeout" keeps the first place that the other button gave it, while "cmd" and "rebooting"
    // follow in the order the first reboot added them. The second reboot replaces values and moves
    // nothing.
    const std::string last =
        R"({"timeout": "7", "cmd": "shutdown.exe -t 7 -r -f", "rebooting": true})";
    EXPECT_EQ(record(), last);
    // The fake appends its arguments, so both runs show here; it overwrites "shutdown-saw", which
    // therefore holds the second answer alone.
    EXPECT_EQ(dir_.read("shutdown-args"), "-t 5 -r -f\n-t 7 -r -f\n");
    EXPECT_EQ(dir_.read("shutdown-saw"), last);
}

struct PathCase {
    const char* path;  // "{dir}" stands for the dialog's folder
    // True when the lookup must find one of the planted tools.
    bool planted_runs;
};
void PrintTo(const PathCase& c, std::ostream* out) {
    *out << "PATH=" << c.path;
}

class RebootToolLookup : public Buttons, public testing::WithParamInterface<PathCase> {};

// The dialog's folder is the agent's; a program planted there or below runs only when PATH
// names the folder by its absolute path, never through an empty or a relative element.
TEST_P(RebootToolLookup, EmptyOrRelativePathElementIsNotTheCurrentFolder) {
    const PathCase& c = GetParam();
    // Either planted tool leaves the same marker in the working folder. The script needs nothing
    // from PATH: its interpreter is named in full, and ":" is built into the shell.
    support::write_fake(dir_.path(), "shutdown.exe", "#!/bin/sh\n: > planted-ran\n");
    fs::create_directory(dir_ / "sub");
    support::write_fake(dir_ / "sub", "shutdown.exe", "#!/bin/sh\n: > planted-ran\n");
    std::string path = c.path;
    if (auto at = path.find("{dir}"); at != std::string::npos) {
        // 5 is the length of "{dir}". For "{dir}/sub" the rest is kept, which gives the absolute
        // path of the folder below.
        path.replace(at, 5, dir_.path().string());
    }
    std::vector<std::string> buttons =
        build(Json::parse(R"([{"type": "button", "action": "reboot"}])"));
    // Replaces the fixture's PATH, fakes' folder included, so the recording tool can't be found
    // instead of a planted one. The cases that expect a failure also count on the system folders
    // holding no "shutdown.exe".
    ScopedEnv only("PATH", path);
    std::vector<std::string> log = press(buttons[0]);
    EXPECT_EQ(dir_.exists("planted-ran"), c.planted_runs);
    EXPECT_EQ(has_line(log, "INFO:root:reboot_now_action finished"), c.planted_runs);
    EXPECT_EQ(has_line(log, "ERROR:root:Unable to start the reboot tool"), !c.planted_runs);
    if (!c.planted_runs) {
        // The cause is a log line of its own, indented by two blanks below the error.
        EXPECT_TRUE(has_line(log, "  No such file or directory: 'shutdown.exe'"));
        // The answer was written all the same, and the dialog goes on.
        EXPECT_EQ(dir_.read("answer.json"),
                  R"({"cmd": "shutdown.exe -t 0 -r -f", "rebooting": true, "timeout": 0})");
        EXPECT_TRUE(dialog_.app->interp->main_window_exists());
    }
}

// An empty element can stand at the start, in the middle or at the end, or be the whole of PATH,
// and a usual lookup takes it for the current folder. The relative forms are tried with and
// without a closing slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, RebootToolLookup,
    testing::Values(PathCase{":/usr/bin:/bin", false}, PathCase{"/usr/bin::/bin", false},
                    PathCase{"/usr/bin:/bin:", false}, PathCase{"", false},
                    PathCase{"/usr/bin:.", false}, PathCase{"./:/usr/bin", false},
                    PathCase{"sub:/usr/bin", false}, PathCase{"/usr/bin:sub/", false},
                    PathCase{"{dir}", true}, PathCase{"{dir}/sub", true}));

TEST_F(Buttons, RebootToolThatCannotRunIsReported) {
    // Overwrites the fixture's fake under the same name, so the lookup still finds a file there.
    support::write_file(fakes_ / "shutdown.exe", "not a program");
    // Without an execute bit the start fails with "Permission denied" rather than "No such file or
    // directory", which is the difference this test checks.
    fs::permissions(fakes_ / "shutdown.exe", fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::string> buttons =
        build(Json::parse(R"([{"type": "button", "action": "reboot"}])"));
    std::vector<std::string> log = press(buttons[0]);
    EXPECT_TRUE(has_line(log, "ERROR:root:Unable to start the reboot tool"));
    EXPECT_TRUE(has_line(log, "  Permission denied: 'shutdown.exe'"));
    EXPECT_FALSE(has_line(log, "INFO:root:reboot_now_action finished"));
}

// ---- The browser ----

// Children of this process that have ended but were never reaped.
int zombie_children() {
    int zombies = 0;
    // Walks every entry of /proc, most of which may not be processes; the checks in the loop sort
    // them out.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        // Skips entries that have no readable "stat" file, and processes that ended between the
        // listing and the reading.
        if (!stat || !std::getline(stat, text)) continue;
        // The second field is the program's name in parentheses, which may itself hold blanks or a
        // ")". Reading starts after the last ")": from "42 (a) b) Z 7" that leaves "Z 7", the
        // state and the parent's id.
        std::istringstream fields(text.substr(text.rfind(')') + 1));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        // The comparison adds 1 for a child of this process in state Z, and 0 otherwise.
        zombies += parent == ::getpid() && state == 'Z';
    }
    return zombies;
}

class Browser : public Buttons {
  protected:
    Browser() {
        // The launcher records the address and its parent, talks on standard output, and
        // stays until the test lets it go (or, should the test never do so, for as long as
        // the test would wait for it).
        const long long polls = support::scaled(10s).count() / 50;
        // The script first enters its own folder, so its files land there wherever it is started.
        // It writes "parent" before the addresses, and the rename makes "addresses" appear
        // complete: a test that sees that file can read both. Each argument gets its own line, so
        // an address split in two would show. A poll sleeps 0.05 s, which matches the division by
        // 50 for a count in milliseconds: 10000 would give 200 polls.
        support::write_fake(fakes_.path(), "xdg-open",
                            "#!/bin/sh\n"
                            "cd '" +
                                fakes_.path().string() +
                                "'\n"
                                "echo launcher noise\n"
                                "echo \"$PPID\" > parent\n"
                                "printf '%s\\n' \"$@\" >> addresses.tmp\n"
                                "mv addresses.tmp addresses\n"
                                "i=0; while [ ! -e release ] && [ $i -lt " +
                                std::to_string(polls) +
                                " ]; do sleep 0.05; "
                                "i=$((i+1)); done\n"
                                ": > finished\n");
    }
    // Lets a launcher still waiting go, before its folder is removed.
    ~Browser() override {
        support::write_file(fakes_ / "release", "");
        // Waits only if a launcher was started; otherwise "finished" would never appear and the
        // wait would use up its whole time.
        if (fakes_.exists("addresses")) {
            support::wait_until([&] { return fakes_.exists("finished"); }, 10s);
        }
    }

    // Waits for the launcher to have been started with `count` addresses in all.
    std::string addresses(std::size_t lines) {
        // Holds the latest reading. If the wait runs out it is returned as it is, empty or short,
        // and the caller's comparison fails and shows it.
        std::string text;
        support::wait_until(
            [&] {
                if (!fakes_.exists("addresses")) return false;
                text = fakes_.read("addresses");
                // Counts finished lines, since the fake ends every address with a line break.
                return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >=
                       lines;
            },
            10s);
        return text;
    }
};

TEST_F(Browser, OpenUrlHandsTheAddressOverAndDoesNotWait) {
    std::vector<std::string> buttons = build(Json::parse(R"([
        {"type": "button", "action": "open_url", "options": {"url": "https://example.org/a?b=1&c"}}])"));
    std::vector<std::string> log = press(buttons[0]);
    EXPECT_EQ(addresses(1), "https://example.org/a?b=1&c\n");
    // The press came back while the launcher still runs, and the launcher is not our child.
    EXPECT_FALSE(fakes_.exists("finished"));
    // The launcher's parent is some other process, so this one neither has to wait for it nor to
    // reap it later.
    EXPECT_NE(std::stoi(fakes_.read("parent")), ::getpid());
    // Whatever helper process was used to start the launcher must already have been reaped at this
    // point.
    EXPECT_EQ(zombie_children(), 0);
    support::write_file(fakes_ / "release", "");
    EXPECT_TRUE(support::wait_until([&] { return fakes_.exists("finished"); }, 10s));
    EXPECT_EQ(zombie_children(), 0);
    // A successful start logs nothing, and the launcher's noise on standard output doesn't turn up
    // as log lines.
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_EQ(record(), "{}");
}

TEST_F(Browser, HelpOpensTheBuiltInPage) {
    std::vector<std::string> buttons =
        build(Json::parse(R"([{"type": "button", "action": "help"}])"));
    std::vector<std::string> log = press(buttons[0]);
    ASSERT_EQ(log.size(), 1u);
    const std::string prefix = "INFO:root:open browser ";
    // A search from the end that may match at position 0 alone, which makes it a test for the
    // beginning of the line.
    ASSERT_EQ(log[0].rfind(prefix + "https://", 0), 0u) << log[0];
    EXPECT_TRUE(log[0].ends_with("/agent-installer/installation")) << log[0];
    // The address logged and the address handed over must be the same text.
    EXPECT_EQ(addresses(1), log[0].substr(prefix.size()) + "\n");
}

TEST_F(Browser, OnlyWebAddressesReachTheBrowser) {
    // The list covers other schemes, plain paths, words that a launcher could read as options,
    // addresses with no host, and control characters up to DEL. The empty string is refused as
    // invalid, unlike a missing url, which gets the message "No url to open".
    const char* refused[] = {"file:///etc/passwd",
                             "/usr/bin/xterm",
                             "-display",
                             "--help",
                             "xterm",
                             "javascript:alert(1)",
                             "https://",
                             "http:///path",
                             "https://a\nb",
                             "https://a\tb",
                             "https://a\x7f",
                             "mailto:a@b.c",
                             ""};
    Json elements = Json::array();
    for (const char* url : refused) {
        elements.push_back(
            {{"type", "button"}, {"action", "open_url"}, {"options", {{"url", url}}}});
    }
    // The scheme is matched without regard to case, and the address is passed on as written, not
    // lowered.
    elements.push_back(
        {{"type", "button"}, {"action", "open_url"}, {"options", {{"url", "HTTP://Example.org"}}}});
    std::vector<std::string> buttons = build(elements);
    ASSERT_EQ(buttons.size(), std::size(refused) + 1);
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        std::vector<std::string> log = press(buttons[i]);
        ASSERT_EQ(log.size(), 1u) << refused[i];
        // The value is logged as JSON text, so the address with a line break still gives a single
        // line with \n written out.
        EXPECT_EQ(log[0], "ERROR:root:Invalid url " + to_answer_text(Json(refused[i])) +
                              ": expected an http or https address");
    }
    press(buttons.back());
    // Only the last address, which was pressed after all the others, reached the launcher.
    EXPECT_EQ(addresses(1), "HTTP://Example.org\n");
}

// The address is one argument, where a blank or another printable character is no harm; a
// blank goes out percent-encoded, since a browser's command line may split at it.
TEST_F(Browser, BlanksAndOtherPrintableCharactersReachTheBrowser) {
    // The C++ literal is raw, so \" is JSON's escape and the url itself holds plain quotes.
    std::vector<std::string> buttons = build(Json::parse(R"([{"type": "button",
        "action": "open_url", "options": {"url": "https://example.org/a b?q=\"x\"<y>|{z}"}}])"));
    EXPECT_EQ(press(buttons[0]), std::vector<std::string>{});
    EXPECT_EQ(addresses(1), "https://example.org/a%20b?q=\"x\"<y>|{z}\n");
}

TEST_F(Browser, MissingLauncherChangesNothing) {
    // Takes both the fake launcher and the system's folders off PATH for the rest of this test.
    ScopedEnv only("PATH", "/nonexistent");
    std::vector<std::string> buttons = build(Json::parse(R"([
        {"type": "button", "action": "open_url", "options": {"url": "https://example.org"}}])"));
    // Unlike the reboot tool, a browser launcher that can't be found is not reported in the log.
    EXPECT_EQ(press(buttons[0]), std::vector<std::string>{});
    EXPECT_TRUE(dialog_.app->interp->main_window_exists());
    EXPECT_EQ(zombie_children(), 0);
}

}  // namespace
