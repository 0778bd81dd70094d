// The built dialog changed from outside: an element's parts updated by its id, elements added
// among the others, and buttons pressed as a click would.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "gui/gui_fixture.hpp"

namespace {

using Problem = std::optional<std::string>;

// One row of the table below. `problem` is the exact text that update_element must return, or
// nullopt when it takes every part; `shows` runs in both cases, so a refused update can be held to
// leaving the widget as it was.
struct UpdateCase {
    const char* name;
    Json element;  // built with the id "e"
    Json command;
    Problem problem;
    // What the element shows afterwards: given the dialog and the element's widget.
    std::function<void(BuiltDialog&, const std::string&)> shows;
};

// GoogleTest finds this by argument-dependent lookup and names the case in its output; without it
// the parameter would be printed as raw bytes.
void PrintTo(const UpdateCase& c, std::ostream* out) {
    *out << c.name;
}

// Reads the answer from the variable behind the widget, not from what the widget displays. The
// lookup's result is dereferenced unchecked, so `name` must be one that a built element uses.
Json answer_of(BuiltDialog& dialog, const char* name) {
    return dialog.app->text_vars.find(Json(name))->get()->answer();
}

// The widget in the grid cell of `frame` at `row` or `column`.
std::string at_cell(BuiltDialog& dialog, const std::string& frame, const char* which, int number) {
    // `which` is "-row" or "-column". Tk lists every widget in that row or column, so the result
    // is a single path only where one widget sits there, as with one element per row of the
    // content panel or per column of a horizontal layout. An empty cell gives "".
    return dialog.text({"grid", "slaves", frame, which, number});
}

bool disabled(BuiltDialog& dialog, const std::string& widget) {
    // "instate" exists on the themed (ttk) widgets only; the classic text widget behind a textarea
    // has to be asked for its "-state" option instead.
    return dialog.integer({widget, "instate", "disabled"}) == 1;
}

class ElementUpdate : public testing::TestWithParam<UpdateCase> {
  protected:
    // Constructed before the test's body and destroyed after it, so the dialog, a local of the
    // body, is gone before the working folder changes back.
    InFolder folder;
};

// Each case checks two things: the returned problem and the state of the widget. One alone would
// miss a part that is refused in words but applied all the same, or accepted but never shown.
TEST_P(ElementUpdate, TakesWhatItsKindTakesAndNamesTheRest) {
    const UpdateCase& c = GetParam();
    // The parameter is const and the id is the same for every case, so it is added to a copy here
    // instead of being repeated in the table.
    Json element = deep_copy(c.element);
    element["id"] = "e";
    BuiltDialog dialog = build_dialog({{"elements", Json::array({std::move(element)})}});
    EXPECT_EQ(dialog.app->update_element("e", c.command), c.problem);
    // The dialog holds this one element, so the panel's first grid child is its widget.
    c.shows(dialog, dialog.grid_children(dialog.app->data_panel).at(0));
}

// For a case where the returned problem is the whole of the check.
const auto nothing = [](BuiltDialog&, const std::string&) {};

// Cases with a wrong type start from a known value, given or default, and look for that value
// afterwards. Cases that mix a good and a bad part show that parts are judged one by one: "text"
// is applied although "value" beside it is refused, and two problems are joined with "; ". The
// last argument makes each `name` part of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ElementUpdate,
    testing::Values(
        UpdateCase{
            "text_text",
            {{"type", "text"}, {"text", "Before"}},
            {{"text", "After"}},
            std::nullopt,
            [](BuiltDialog& d, const std::string& w) { EXPECT_EQ(d.cget(w, "-text"), "After"); }},
        UpdateCase{
            "text_value_refused_text_applied",
            {{"type", "text"}, {"text", "Before"}},
            {{"text", "After"}, {"value", "x"}},
            R"(an element of type "text" takes no "value")",
            [](BuiltDialog& d, const std::string& w) { EXPECT_EQ(d.cget(w, "-text"), "After"); }},
        UpdateCase{
            "text_of_wrong_type",
            {{"type", "text"}, {"text", "Before"}},
            {{"text", 5}},
            R"("text" must be a string or a translated text, not 5)",
            [](BuiltDialog& d, const std::string& w) { EXPECT_EQ(d.cget(w, "-text"), "Before"); }},
        UpdateCase{"button_text_and_enabled",
                   {{"type", "button"}, {"text", "Wait"}},
                   {{"text", "Go"}, {"enabled", false}},
                   std::nullopt,
                   [](BuiltDialog& d, const std::string& w) {
                       // Both parts of one command take effect.
                       EXPECT_EQ(d.cget(w, "-text"), "Go");
                       EXPECT_TRUE(disabled(d, w));
                   }},
        UpdateCase{"button_enabled_of_wrong_type",
                   {{"type", "button"}, {"text", "Wait"}},
                   {{"enabled", "no"}},
                   R"("enabled" must be true or false, not "no")",
                   [](BuiltDialog& d, const std::string& w) { EXPECT_FALSE(disabled(d, w)); }},
        UpdateCase{"input_value_and_enabled",
                   {{"type", "input"}, {"name", "who"}},
                   {{"value", "Ann"}, {"enabled", false}},
                   std::nullopt,
                   [](BuiltDialog& d, const std::string& w) {
                       // The variable and the entry are read separately: a new value has to reach
                       // the answer as well as the screen.
                       EXPECT_EQ(answer_of(d, "who"), "Ann");
                       EXPECT_EQ(d.text({w, "get"}), "Ann");
                       EXPECT_TRUE(disabled(d, w));
                   }},
        UpdateCase{
            "input_value_of_wrong_type",
            {{"type", "input"}, {"name", "who"}, {"value", "Ann"}},
            {{"value", 5}},
            R"("value" must be a string, not 5)",
            [](BuiltDialog& d, const std::string&) { EXPECT_EQ(answer_of(d, "who"), "Ann"); }},
        UpdateCase{"textarea_value_while_disabled",
                   {{"type", "textarea"}, {"name", "note"}, {"value", "old"}},
                   {{"enabled", false}, {"value", "two\nlines"}},
                   std::nullopt,
                   [](BuiltDialog& d, const std::string& w) {
                       // Tk's text widget ignores insertions and deletions while its state is
                       // disabled. The command disables it and sets a value at once, so the new
                       // text must get in regardless, and the widget must end up disabled again.
                       EXPECT_EQ(answer_of(d, "note"), "two\nlines");
                       EXPECT_EQ(d.cget(w, "-state"), "disabled");
                   }},
        UpdateCase{"checkbox_value",
                   {{"type", "checkbox"}, {"name", "agree"}},
                   {{"value", true}, {"enabled", false}},
                   std::nullopt,
                   [](BuiltDialog& d, const std::string& w) {
                       // The answer is the JSON value true, neither 1 nor a string.
                       EXPECT_EQ(answer_of(d, "agree"), true);
                       EXPECT_TRUE(disabled(d, w));
                   }},
        UpdateCase{
            "checkbox_value_of_wrong_type",
            {{"type", "checkbox"}, {"name", "agree"}},
            {{"value", "yes"}},
            R"("value" must be true or false, not "yes")",
            [](BuiltDialog& d, const std::string&) { EXPECT_EQ(answer_of(d, "agree"), false); }},
        UpdateCase{"dropdown_value",
                   {{"type", "choice"}, {"name", "c"}, {"values", {"a", "b"}}},
                   {{"value", "b"}},
                   std::nullopt,
                   [](BuiltDialog& d, const std::string& w) {
                       EXPECT_EQ(answer_of(d, "c"), "b");
                       EXPECT_EQ(d.text({w, "get"}), "b");
                   }},
        UpdateCase{"dropdown_value_cleared",
                   {{"type", "choice"}, {"name", "c"}, {"values", {"a", "b"}}, {"value", "a"}},
                   {{"value", nullptr}},
                   std::nullopt,
                   [](BuiltDialog& d, const std::string& w) {
                       // Null takes back the choice: the answer becomes null, and the dropdown
                       // shows an empty text instead of "a".
                       EXPECT_EQ(answer_of(d, "c"), nullptr);
                       EXPECT_EQ(d.text({w, "get"}), "");
                   }},
        UpdateCase{"radio_value_and_enabled",
                   {{"type", "choice"},
                    {"name", "c"},
                    {"values", {"a", {{"answer", "b"}, {"text", "Bee"}}}},
                    {"options", {{"style", "radio"}}}},
                   {{"value", "b"}, {"enabled", false}},
                   std::nullopt,
                   [](BuiltDialog& d, const std::string& w) {
                       // The value names the answer "b", not the text "Bee" that the user sees
                       // beside the button.
                       EXPECT_EQ(answer_of(d, "c"), "b");
                       // A radio choice is a frame with one button for each value. Disabling has
                       // to reach every button, since each takes clicks on its own.
                       for (const std::string& radio : d.grid_children(w)) {
                           EXPECT_TRUE(disabled(d, radio)) << radio;
                       }
                   }},
        UpdateCase{"choice_value_not_an_answer",
                   {{"type", "choice"}, {"name", "c"}, {"values", {"a", "b"}}, {"value", "a"}},
                   {{"value", "Bee"}},
                   R"("value" must be one of the choice's answers or null, not "Bee")",
                   [](BuiltDialog& d, const std::string&) { EXPECT_EQ(answer_of(d, "c"), "a"); }},
        UpdateCase{"separator_takes_only_visible",
                   {{"type", "horizontal"}},
                   {{"enabled", true}, {"visible", "no"}},
                   R"(an element of type "horizontal" takes no "enabled"; "visible" must be )"
                   R"(true or false, not "no")",
                   nothing}),
    [](const testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });

// Hiding must keep the element's grid options. Tk's "grid forget" drops them, so an element
// brought back with defaults would differ in row, padding or sticky sides.
TEST(ElementVisible, RemovesTheElementFromTheLayoutAndBringsItBackInItsPlace) {
    InFolder folder;
    BuiltDialog dialog = build_dialog(Json::parse(R"({"elements": [
        {"type": "text", "text": "a"},
        {"type": "input", "id": "field", "name": "x", "options": {"message": "Say"}}]})"));
    App& app = *dialog.app;
    // The second element's child of the panel; the first is the text "a".
    const std::string holder = dialog.grid_children(app.data_panel).at(1);
    // Taken before hiding, as a widget off the grid has no place to ask for. The comparison at the
    // end covers all the fields of GridPlace.
    const GridPlace place = dialog.grid_place(holder);
    EXPECT_EQ(app.update_element("field", Json::parse(R"({"visible": false})")), std::nullopt);
    // "grid slaves" lists only widgets that the grid manages now, so the hidden one drops out of
    // the count although it still exists.
    EXPECT_EQ(dialog.grid_children(app.data_panel).size(), 1u);
    EXPECT_EQ(app.update_element("field", Json::parse(R"({"visible": true})")), std::nullopt);
    EXPECT_EQ(dialog.grid_place(holder), place);
}

TEST(ElementUpdate, AnUnknownIdIsNamed) {
    InFolder folder;
    BuiltDialog dialog = build_dialog(Json::parse(R"({"elements": [{"type": "text"}]})"));
    // The id is written as JSON in the message, so the quote within it comes out escaped.
    EXPECT_EQ(dialog.app->update_element("no\"pe", Json::parse(R"({"text": "x"})")),
              R"(no element with id "no\"pe")");
    EXPECT_EQ(dialog.app->press("nope"), R"(no element with id "nope")");
    // The id is looked up even when there is nothing to add: an empty array doesn't turn an
    // unknown id into a success.
    EXPECT_EQ(dialog.app->add_elements_after(Json::array(), std::string("nope")),
              R"(no element with id "nope")");
    // Once the window is closed, nothing is asked of it.
    dialog.app->close_window();
    // The same unknown id as before now gives a different problem, which shows that the closed
    // window is reported ahead of the lookup.
    EXPECT_EQ(dialog.app->press("nope"), "the dialog's window is closed");
}

// Ids are unique across the whole dialog, not within one list: the second "t" lies in a nested
// layout and still clashes with the first. The first element built keeps the id.
TEST(ElementId, ADuplicateOrNonStringIdIsLoggedAndTheElementBuiltWithoutIt) {
    InFolder folder;
    BuiltDialog dialog = build_dialog(Json::parse(R"({"elements": [
        {"type": "text", "id": "t", "text": "first"},
        {"type": "horizontal_layout", "elements": [{"type": "text", "id": "t", "text": "second"}]},
        {"type": "text", "id": 5, "text": "third"}]})"));
    App& app = *dialog.app;
    // build_dialog captures what is logged during building, so these lines come from there and not
    // from a later update.
    EXPECT_TRUE(
        dialog.logged(R"(ERROR:root:Invalid id "t": expected an id that no other element has)"));
    EXPECT_TRUE(dialog.logged("ERROR:root:Invalid id 5: expected a string"));
    const std::vector<std::string> widgets = dialog.grid_children(app.data_panel);
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(widgets.size(), 3u);
    EXPECT_EQ(dialog.cget(widgets[2], "-text"), "third");
    // The update reaches the first "t" alone; the nested text, built without its id, stays
    // "second".
    EXPECT_EQ(app.update_element("t", Json::parse(R"({"text": "changed"})")), std::nullopt);
    EXPECT_EQ(dialog.cget(widgets[0], "-text"), "changed");
    EXPECT_EQ(dialog.cget(dialog.grid_children(widgets[1]).at(0), "-text"), "second");
}

TEST(AddElements, AfterAnIdTheLaterElementsOfItsListMoveOn) {
    InFolder folder;
    BuiltDialog dialog = build_dialog(Json::parse(R"({"elements": [
        {"type": "text", "id": "a", "text": "a"},
        {"type": "text", "text": "b"},
        {"type": "horizontal_layout", "elements": [
            {"type": "button", "id": "p", "text": "p"}, {"type": "button", "text": "q"}]}]})"));
    App& app = *dialog.app;
    // The widget paths are noted before anything is added, so that the same widgets can be asked
    // afterwards where they have moved.
    const std::vector<std::string> before = dialog.grid_children(app.data_panel);
    const std::string row = before[2];
    const std::string q = dialog.grid_children(row)[1];

    EXPECT_EQ(app.add_elements_after(Json::parse(R"([
        {"type": "input", "name": "y", "value": "1"},
        {"type": "checkbox", "name": "z", "value": true}])"),
                                     std::string("a")),
              std::nullopt);
    // Two elements go in after row 0 and take rows 1 and 2, so "b" moves from row 1 to 1 + 2 = 3
    // and the layout from row 2 to 4.
    EXPECT_EQ(dialog.grid_place(before[1]).row, 3);
    EXPECT_EQ(dialog.grid_place(row).row, 4);
    ASSERT_EQ(dialog.grid_children(app.data_panel).size(), 5u);
    EXPECT_EQ(dialog.text({"winfo", "class", at_cell(dialog, app.data_panel, "-row", 1)}),
              "TEntry");
    EXPECT_EQ(dialog.text({"winfo", "class", at_cell(dialog, app.data_panel, "-row", 2)}),
              "TCheckbutton");
    // Added inputs register their names and starting values as those built with the dialog do.
    EXPECT_EQ(answer_of(dialog, "y"), "1");
    EXPECT_EQ(answer_of(dialog, "z"), true);

    // In a row: side by side, by the row's own grid rules.
    EXPECT_EQ(app.add_elements_after(Json::parse(R"([{"type": "button", "text": "new"}])"),
                                     std::string("p")),
              std::nullopt);
    // In the layout "p" has column 0 and "q" had column 1; the new button takes column 1 and
    // pushes "q" to column 2, while the row stays 0.
    EXPECT_EQ(dialog.grid_place(q).column, 2);
    EXPECT_EQ(dialog.grid_place(q).row, 0);
    EXPECT_EQ(dialog.cget(at_cell(dialog, row, "-column", 1), "-text"), "new");
}

TEST(AddElements, WithoutAfterTheyEndTheContentPanelAndAnswer) {
    InFolder folder;
    BuiltDialog dialog =
        build_dialog(Json::parse(R"({"elements": [{"type": "text"}, {"type": "text"}]})"));
    App& app = *dialog.app;
    EXPECT_EQ(app.add_elements_after(
                  Json::parse(R"([{"type": "input", "id": "in", "name": "late", "value": "v"}])"),
                  std::nullopt),
              std::nullopt);
    const std::vector<std::string> widgets = dialog.grid_children(app.data_panel);
    ASSERT_EQ(widgets.size(), 3u);
    // The two texts hold rows 0 and 1, so the added input gets the next one, 2.
    EXPECT_EQ(dialog.grid_place(widgets[2]).row, 2);
    // The added element is addressable, and its value is the answer's.
    EXPECT_EQ(app.update_element("in", Json::parse(R"({"value": "w"})")), std::nullopt);
    // The answer has "w", from the update, and not the "v" that the element was built with:
    // current values count, not initial ones.
    app.write_answer_file();
    EXPECT_EQ(to_answer_text(app.answer_dict.entries()), R"({"late": "w"})");
    // A single element isn't taken as a list of one; the problem names the key "add" and quotes
    // what was given.
    EXPECT_EQ(app.add_elements_after(Json::parse(R"({"type": "text"})"), std::nullopt),
              R"("add" must be an array of elements, not {"type": "text"})");
}

TEST(Press, PressesAsAClickDoesAndNotADisabledButton) {
    InFolder folder;
    BuiltDialog dialog = build_dialog(Json::parse(R"({"elements": [
        {"type": "text", "id": "t"},
        {"type": "button", "id": "go", "action": "answer_to_server", "name": "b", "value": "v"}]})"));
    App& app = *dialog.app;
    EXPECT_EQ(app.press("t"), R"(the element "t" is no button)");
    EXPECT_EQ(app.update_element("go", Json::parse(R"({"enabled": false})")), std::nullopt);
    EXPECT_EQ(app.press("go"), R"(the button "go" is disabled)");
    // The refused press left no entry behind, so the one found later can only come from the press
    // after enabling.
    EXPECT_EQ(app.answer_dict.find("b"), nullptr);
    EXPECT_EQ(app.update_element("go", Json::parse(R"({"enabled": true})")), std::nullopt);
    EXPECT_EQ(app.press("go"), std::nullopt);
    // Stops the test on a missing entry, since the next line dereferences the pointer.
    ASSERT_NE(app.answer_dict.find("b"), nullptr);
    EXPECT_EQ(*app.answer_dict.find("b"), "v");
}

}  // namespace

namespace {

// A required input that the user can't fill, disabled or taken off the layout, holds back no
// answer; its node says it is unavailable.
TEST(ElementUpdate, AnInputTheUserCantChangeHoldsBackNoAnswer) {
    // The two parts take different routes: disabling is applied to the input itself, hiding to the
    // layout around it, so an input must also count as out of reach when its parent is off the
    // layout.
    for (const char* part : {R"({"enabled": false})", R"({"visible": false})"}) {
        SCOPED_TRACE(part);
        InFolder folder;
        BuiltDialog dialog = build_dialog(Json::parse(R"({"elements": [
            {"type": "horizontal_layout", "id": "row", "elements": [
                {"type": "input", "id": "in", "name": "x", "options": {"required": true}}]},
            {"type": "button", "id": "go", "action": "answer_to_server", "name": "b"}]})"));
        App& app = *dialog.app;
        // Nullopt says that the button was pressed, not that an answer was taken: the empty
        // required input holds the answer back, as the missing "b" shows.
        EXPECT_EQ(app.press("go"), std::nullopt);
        EXPECT_EQ(app.answer_dict.find("b"), nullptr);
        const std::string target = Json::parse(part).contains("visible") ? "row" : "in";
        EXPECT_EQ(app.update_element(target, Json::parse(part)), std::nullopt);
        const a11y::Node& node = *app.access_tree->root().children.at(0);
        // Disabling sets the unavailable bit on the node; for the hidden row the expected value is
        // 0.
        EXPECT_EQ(node.states_now() & a11y::State::unavailable,
                  target == "in" ? unsigned(a11y::State::unavailable) : 0u);
        // The same press as before, with the input still empty; only the update in between lets
        // the answer through.
        EXPECT_EQ(app.press("go"), std::nullopt);
        EXPECT_NE(app.answer_dict.find("b"), nullptr);
    }
}

}  // namespace

namespace {

// Content that grows past the window brings its scrollbar back; taken off again, it leaves.
TEST(AddElements, TheScrollbarFollowsTheContent) {
    InFolder folder;
    BuiltDialog dialog = build_dialog(Json::parse(
        R"({"window_height": 200, "options": {"v_scrollbar": true}, "elements": [{"type": "text"}]})"));
    App& app = *dialog.app;
    // Tk gives an empty manager name for a widget that no geometry manager places, so this tells
    // whether the scrollbar is laid out, not whether it exists.
    auto shown = [&] {
        return !dialog.text({"winfo", "manager", *app.vertical_scrollbar}).empty();
    };
    // One text fits into a window 200 high, so the scrollbar starts out hidden although the
    // options ask for one.
    ASSERT_FALSE(shown());
    // In a row, which an update hides at once.
    EXPECT_EQ(app.add_elements_after(Json::parse(R"([{"type": "horizontal_layout", "id": "row",
                                         "elements": [{"type": "horizontal", "id": "first"}]}])"),
                                     std::nullopt),
              std::nullopt);
    Json separators = Json::array();
    for (int i = 0; i < 20; ++i) separators.push_back({{"type", "horizontal"}});
    // The separators join the list that holds "first", which is the row's, so hiding "row" later
    // takes all of them off with a single update.
    EXPECT_EQ(app.add_elements_after(separators, std::string("first")), std::nullopt);
    // The test runs no event loop of its own between adding and asking, so the scrollbar has to be
    // back by the time add_elements_after returns.
    EXPECT_TRUE(shown());
    // The scrollbar stands right of the canvas, as it was built.
    EXPECT_GT(dialog.integer({"winfo", "x", *app.vertical_scrollbar}),
              dialog.integer({"winfo", "x", app.canvas}));
    EXPECT_EQ(app.update_element("row", Json::parse(R"({"visible": false})")), std::nullopt);
    EXPECT_FALSE(shown());
}

}  // namespace
