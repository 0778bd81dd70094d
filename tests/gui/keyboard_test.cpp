// The keyboard option against a real Tk: which button Return presses, where the focus starts,
// the focus ring, and that a text widget keeps its Return.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/gui_fixture.hpp"
#include "support/log_lines.hpp"

namespace {

// One row of the ReturnTarget table. `elements` is the JSON text of the whole element array, and
// since each row lists buttons only, an index in it is also a button's index among the panel's
// grid children.
struct TargetCase {
    const char* name;
    const char* elements;
    int target;  // the index of the button that Return presses, -1 for none
    // What must be left of the log once the icon errors are filtered out, compared whole: an empty
    // list means that no other error may appear.
    std::vector<std::string> errors;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TargetCase. A failure then names the case instead of dumping the struct's bytes.
void PrintTo(const TargetCase& c, std::ostream* out) {
    *out << c.name;
}

// Pastes `elements` unquoted into the description, so it must be a complete JSON array by itself.
BuiltDialog build_with_keyboard(const std::string& elements, bool keyboard = true) {
    BuiltDialog dialog = build_dialog(Json::parse(R"({"options": {"keyboard": )" +
                                                  std::string(keyboard ? "true" : "false") +
                                                  R"(}, "elements": )" + elements + "}"));
    // The keys are bound after the widgets exist, as a separate step with a log of its own. Its
    // lines are appended to the build's, so a test sees the errors of both steps in one list.
    std::vector<std::string> bound = captured_log([&] { dialog.app->bind_keyboard(); });
    dialog.log.insert(dialog.log.end(), bound.begin(), bound.end());
    return dialog;
}

class ReturnTarget : public testing::TestWithParam<TargetCase> {};

// The default button is drawn as such and takes the focus where there is no input.
TEST_P(ReturnTarget, IsTheDefaultElseTheFirstAnswerButton) {
    const TargetCase& c = GetParam();
    BuiltDialog dialog = build_with_keyboard(c.elements);
    const std::vector<std::string> buttons = dialog.grid_children(dialog.app->data_panel);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // With a target of -1 no index matches, so every button must be "normal".
        EXPECT_EQ(dialog.cget(buttons[i], "-default"),
                  static_cast<int>(i) == c.target ? "active" : "normal")
            << "button " << i;
    }
    // `focus -lastfor` tells which widget of the window has or would get the focus, and gives the
    // window itself if none was chosen. It needs no active window, so the result doesn't hang on
    // the display's current focus. The vector is indexed only when the target is not negative.
    EXPECT_EQ(dialog.text({"focus", "-lastfor", "."}),
              c.target < 0 ? std::string(".") : buttons[c.target]);
    EXPECT_EQ(support::errors_besides_icon(dialog.log), c.errors);
}

// In first_answer button 0 only closes and buttons 1 and 2 both answer, so 1 is expected. In
// default_over_answer an answer button comes first, yet the marked button 1 wins. A default that
// isn't a boolean is logged and then counts as not given, so the choice falls to the answer
// button. The case names become parts of the test names and must be unique, with letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReturnTarget,
    testing::Values(TargetCase{"first_answer",
                               R"([{"type": "button", "action": "close"},
                       {"type": "button", "action": "answer_to_server"},
                       {"type": "button", "action": "answer_to_server"}])",
                               1,
                               {}},
                    TargetCase{"default_over_answer",
                               R"([{"type": "button", "action": "answer_to_server"},
                       {"type": "button", "action": "close", "default": true}])",
                               1,
                               {}},
                    TargetCase{"first_of_two_defaults",
                               R"([{"type": "button", "action": "reboot", "default": true},
                       {"type": "button", "action": "close", "default": true}])",
                               0,
                               {}},
                    TargetCase{"none", R"([{"type": "button", "action": "close"}])", -1, {}},
                    TargetCase{"default_false",
                               R"([{"type": "button", "action": "close", "default": false},
                       {"type": "button", "action": "answer_to_server"}])",
                               1,
                               {}},
                    TargetCase{"default_of_the_wrong_type",
                               R"([{"type": "button", "action": "close", "default": "yes"},
                       {"type": "button", "action": "answer_to_server"}])",
                               1,
                               {R"(ERROR:root:Invalid default "yes": expected true or false)"}}),
    [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

// The button stands before both inputs and the first input is nested in a layout, so the search
// must pass over buttons and go down into layouts in the order of the description.
TEST(Keyboard, FocusStartsOnTheFirstInputWithItsTextSelected) {
    BuiltDialog dialog = build_with_keyboard(R"([
        {"type": "button", "action": "answer_to_server"},
        {"type": "horizontal_layout", "elements": [{"type": "text", "text": "Office"},
                                                   {"type": "input", "value": "A1"}]},
        {"type": "input", "name": "second"}])");
    const std::vector<std::string> content = dialog.grid_children(dialog.app->data_panel);
    // content[1] is the horizontal layout, whose child 0 is the text "Office" and child 1 the
    // input.
    const std::string entry = dialog.grid_children(content[1])[1];
    EXPECT_EQ(dialog.text({"focus", "-lastfor", "."}), entry);
    EXPECT_EQ(dialog.integer({entry, "selection", "present"}), 1);
}

// The plain button is read through the shared style TButton, the one with its own colours through
// Custom1.TButton. Each ring must follow its own style's foreground, white or black.
TEST(Keyboard, ButtonsShowAFocusRingInTheirTextColour) {
    const char* elements = R"([{"type": "button", "text": "Plain"},
        {"type": "button", "text": "Own", "options": {"foreground": "black",
                                                     "background": "yellow"}}])";
    BuiltDialog dialog = build_with_keyboard(elements);
    EXPECT_EQ(dialog.style_value("TButton", "-focuscolor"), "white");
    EXPECT_EQ(dialog.style_value("TButton", "-focusthickness"), "2");
    EXPECT_EQ(dialog.style_value("Custom1.TButton", "-focuscolor"), "black");
    EXPECT_EQ(dialog.style_value("Custom1.TButton", "-focusthickness"), "2");
    // A focused button's face is darker, whatever its colours; hovered or disabled it is not.
    EXPECT_EQ(dialog.style_value("TButton", "-background", "focus"), "#014b7b");
    // Yellow is #ffff00, and the expected face has 170 (aa) where yellow has 255 (ff), two thirds
    // of it. Red and green shrink alike, and blue stays 0.
    EXPECT_EQ(dialog.style_value("Custom1.TButton", "-background", "focus"), "#aaaa00");
    EXPECT_EQ(dialog.style_value("Custom1.TButton", "-background", "!focus"), "yellow");
    EXPECT_EQ(dialog.style_value("TButton", "-background", "active"), "#005287");
    // A ttk style map takes the first entry whose states match, so the disabled entry must come
    // before the focus entry for this to hold. The comparison is with the disabled colour itself,
    // whatever that is.
    EXPECT_EQ(dialog.style_value("TButton", "-background", "focus disabled"),
              dialog.style_value("TButton", "-background", "disabled"));
}

// Without the option nothing is bound and the styles are as before.
TEST(Keyboard, WithoutTheOptionNothingChanges) {
    BuiltDialog dialog = build_dialog(Json::parse(
        R"({"elements": [{"type": "input"}, {"type": "button", "action": "answer_to_server",
                          "default": true}]})"));
    // `bind` with a window alone lists the sequences bound to it, so an empty string means that
    // there are none at all.
    EXPECT_EQ(dialog.text({"bind", "."}), "");
    EXPECT_EQ(dialog.style_value("TButton", "-focuscolor"), "");
    // Child 0 is the input and child 1 the button, whose "default": true has no effect here.
    EXPECT_EQ(dialog.cget(dialog.grid_children(dialog.app->data_panel)[1], "-default"), "normal");
    EXPECT_EQ(dialog.text({"focus", "-lastfor", "."}), ".");
}

// A text widget (a multi-line input) takes Return as a new line; the default button is not
// pressed. Any other widget's Return presses it.
TEST(Keyboard, TextWidgetKeepsItsReturn) {
    BuiltDialog dialog = build_with_keyboard(R"([
        {"type": "input", "name": "office"},
        {"type": "button", "action": "answer_to_server", "name": "choice", "value": "sent"}])");
    App& app = *dialog.app;
    // The text widget is made by hand in the data panel, next to the described elements, under a
    // path from the interpreter.
    const std::string text = app.interp->child_path(app.data_panel);
    app.tcl({"text", text, "-height", 3});
    app.tcl({"grid", text, "-row", 5});
    // The order matters: the text widget goes first, while the answers must still be empty, and
    // the input's Return then fills them. The list is built once, before the loop, with the input
    // as grid child 0.
    for (const std::string& widget : {text, dialog.grid_children(app.data_panel)[0]}) {
        // Tk delivers generated key events to the widget with the focus, so the focus is forced
        // and the pending events are handled before Return is sent.
        app.tcl({"focus", "-force", widget});
        app.tcl({"update"});
        app.tcl({"event", "generate", widget, "<Return>"});
        app.tcl({"update"});
        if (widget == text) {
            // Tk ends a text widget's content with a newline of its own, so an untouched widget
            // gives "\n" and one typed Return gives "\n\n".
            EXPECT_EQ(dialog.text({text, "get", "1.0", "end"}), "\n\n");
            EXPECT_TRUE(app.answer_dict.empty());
        }
    }
    // The input's Return pressed the button, which left its name and value. The input "office" has
    // no entry here.
    EXPECT_EQ(to_answer_text(app.answer_dict.entries()), R"({"choice": "sent"})");
}

}  // namespace
