// The accessible descriptions that the builders fill: the names that screen readers give the
// fields, the reading order, and nothing bound or traced where no screen reader can listen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "a11y/tree.hpp"
#include "core/json.hpp"
#include "gui/gui_fixture.hpp"
#include "support/files.hpp"
#include "support/pictures.hpp"
#include "support/scoped_env.hpp"

namespace {

using a11y::Node;
using a11y::Role;

// Gives the root's direct children only, so the buttons inside a radio group are reached through
// the group's own children. The vector holds plain pointers into the dialog's tree: use them only
// while `dialog` lives.
std::vector<const Node*> nodes_of(BuiltDialog& dialog) {
    const auto& children = dialog.app->access_tree->root().children;
    return {children.begin(), children.end()};
}

// The first node of `role`, in reading order.
const Node* first(BuiltDialog& dialog, Role role) {
    for (const Node* node : nodes_of(dialog)) {
        if (node->role == role) return node;
    }
    // Null lets the caller stop with ASSERT_NE instead of reading through a missing node.
    return nullptr;
}

// One row of the naming table: a whole element list, and the name expected of one field in it.
// `what` becomes the end of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct NameCase {
    const char* what;
    Json elements;  // the field is the first of kind `role`
    Role role;
    std::string name;
};

class AccessibleName : public testing::TestWithParam<NameCase> {};

// Builds a dialog from the row's elements, looks up the field by its role and compares its name. A
// field exposed under another role fails at the null check, before any name is read.
TEST_P(AccessibleName, ComesFromLabelThenTheTextBeforeThenTheName) {
    const NameCase& c = GetParam();
    BuiltDialog dialog = build_dialog({{"elements", c.elements}});
    const Node* field = first(dialog, c.role);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->name_now(), c.name);
}

// The shown text and the input's name differ in their first letter only, so the expected string
// tells which source was used: "Office" comes from the text before, "office" from the name.
const Json TEXT = {{"type", "text"}, {"text", "Office"}};
const Json INPUT = {{"type", "input"}, {"name", "office"}};

// The rows go down the order of sources. With TEXT in front, a label still gives "Your office";
// without a label the text gives "Office"; a separator between them, or a text inside another row,
// breaks the link and leaves "office". A checkbox's own text, "Mine", also beats the text before.
// Lists are spelled Json::array because nlohmann turns a braced list of pairs that start with a
// string into an object.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccessibleName,
    testing::Values(
        NameCase{"label",
                 Json::array({TEXT,
                              {{"type", "input"},
                               {"name", "office"},
                               {"options", {{"label", "Your office"}}}}}),
                 Role::entry, "Your office"},
        NameCase{"translated_label",
                 Json::array({{{"type", "input"},
                               {"name", "office"},
                               {"options", {{"label", {{"en", "Office"}, {"de", "Büro"}}}}}}}),
                 Role::entry, "Office"},
        NameCase{"text_before", Json::array({TEXT, INPUT}), Role::entry, "Office"},
        NameCase{"text_not_directly_before", Json::array({TEXT, {{"type", "horizontal"}}, INPUT}),
                 Role::entry, "office"},
        NameCase{"text_in_another_list",
                 Json::array({{{"type", "horizontal_layout"}, {"elements", Json::array({TEXT})}},
                              INPUT}),
                 Role::entry, "office"},
        NameCase{"row_ends_with_text_before_its_own_input",
                 Json::array({{{"type", "horizontal_layout"},
                               {"elements", Json::array({TEXT, INPUT})}}}),
                 Role::entry, "Office"},
        NameCase{"name_only", Json::array({INPUT}), Role::entry, "office"},
        NameCase{"no_name", Json::array({{{"type", "input"}}}), Role::entry, ""},
        NameCase{"number_name", Json::array({{{"type", "input"}, {"name", 7}}}), Role::entry, "7"},
        NameCase{"secret",
                 Json::array(
                     {TEXT, {{"type", "input"}, {"name", "pin"}, {"options", {{"secret", true}}}}}),
                 Role::password_text, "Office"},
        NameCase{"textarea", Json::array({TEXT, {{"type", "textarea"}, {"name", "n"}}}),
                 Role::text_area, "Office"},
        NameCase{"dropdown",
                 Json::array({TEXT, {{"type", "choice"}, {"name", "c"}, {"values", {"a", "b"}}}}),
                 Role::combo_box, "Office"},
        NameCase{"radio_group",
                 Json::array({TEXT,
                              {{"type", "choice"},
                               {"name", "c"},
                               {"values", {"a", "b"}},
                               {"options", {{"style", "radio"}}}}}),
                 Role::radio_group, "Office"},
        NameCase{"checkbox_text_first",
                 Json::array({TEXT, {{"type", "checkbox"}, {"name", "c"}, {"text", "Mine"}}}),
                 Role::check_box, "Mine"},
        NameCase{"checkbox_without_text",
                 Json::array({TEXT, {{"type", "checkbox"}, {"name", "c"}}}), Role::check_box,
                 "Office"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.what); });

TEST(AccessibleTree, ReadingOrderFlattensRowsAndLeavesOutDecorativeImages) {
    const Json elements = Json::array(
        {{{"type", "text"}, {"text", "Heading"}},
         {{"type", "image"}, {"file", "missing.png"}},
         {{"type", "horizontal"}},
         {{"type", "horizontal_layout"},
          {"elements", Json::array({{{"type", "button"}, {"text", "Yes"}, {"action", "close"}},
                                    {{"type", "button"}, {"text", "No"}, {"action", "close"}}})}},
         {{"type", "choice"},
          {"name", "c"},
          {"values", {"a", "b"}},
          {"value", "b"},
          {"options", {{"style", "radio"}}}}});
    // Five elements give five nodes, though not one each: the separator gives none and the row
    // gives its two buttons in its own place.
    BuiltDialog dialog = build_dialog({{"title", "T"}, {"elements", elements}});
    std::vector<std::pair<Role, std::string>> seen;
    for (const Node* node : nodes_of(dialog)) seen.emplace_back(node->role, node->name_now());
    // The missing picture's failure label is told, as every shown text is.
    const std::vector<std::pair<Role, std::string>> expected = {
        {Role::label, "Heading"},
        {Role::label, "Unable to show image missing.png"},
        {Role::push_button, "Yes"},
        {Role::push_button, "No"},
        {Role::radio_group, "c"}};
    EXPECT_EQ(seen, expected);
    // The choice is the last element, so its group is the last node.
    const Node* group = nodes_of(dialog).back();
    ASSERT_EQ(group->children.size(), 2u);
    // The states are bits, so each is masked out. The value "b" is the second of the two, which
    // leaves the first button unchecked.
    EXPECT_EQ(group->children[0]->states_now() & a11y::State::checked, 0u);
    EXPECT_NE(group->children[1]->states_now() & a11y::State::checked, 0u);
    EXPECT_EQ(dialog.app->access_tree->root().name_now(), "T");
}

TEST(AccessibleTree, AnImageIsNamedByItsAlt) {
    InFolder folder;
    support::write_file("logo.png", support::solid_png(4, 4, {0, 0, 0}));
    BuiltDialog dialog = build_dialog(
        {{"elements",
          Json::array({{{"type", "image"}, {"file", "logo.png"}, {"options", {{"alt", "Logo"}}}},
                       {{"type", "image"}, {"file", "logo.png"}}})}});
    std::vector<std::string> images;
    // Both elements show the same readable file, so `alt` is the only difference between them.
    // Comparing the whole list also proves that the second image has no image node.
    for (const Node* node : nodes_of(dialog)) {
        if (node->role == Role::image) images.push_back(node->name_now());
    }
    EXPECT_EQ(images, std::vector<std::string>{"Logo"});
}

// Without a bus that a screen reader could listen on, starting the layer binds and traces
// nothing: the dialog's widgets keep their bind tags.
TEST(AccessibleTree, WithoutAListenerNothingIsBound) {
    // Both variables matter: the accessibility bus can be named directly or asked for over the
    // session bus. The guards are named variables so that they last until the test ends, past the
    // call of start().
    support::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    support::ScopedEnv accessibility("AT_SPI_BUS_ADDRESS", std::nullopt);
    BuiltDialog dialog = build_dialog(
        {{"elements", Json::array({{{"type", "button"}, {"text", "Yes"}, {"action", "close"}}})}});
    const Node* button = first(dialog, Role::push_button);
    ASSERT_NE(button, nullptr);
    // Taken before start(), as the later comparison needs the widget's untouched tags.
    const std::string before = dialog.text({"bindtags", button->widget});
    dialog.app->access_tree->start();
    EXPECT_FALSE(dialog.app->access_tree->started());
    EXPECT_EQ(dialog.text({"bindtags", button->widget}), before);
    // Tk's `bind` with a tag alone lists the sequences bound to it, so an empty answer means that
    // the tag has no bindings.
    EXPECT_EQ(dialog.text({"bind", "UserContextAccess"}), "");
}

}  // namespace
