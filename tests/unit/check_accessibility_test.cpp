// user_context_check --accessibility: what it warns of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/accessibility.hpp"
#include "core/json.hpp"

namespace {

// The warnings as "POINTER MESSAGE".
std::vector<std::string> warnings(const std::string& text) {
    std::vector<std::string> lines;
    for (const Problem& p : accessibility_problems(Json::parse(text))) {
        // Checked here because the returned lines leave the severity out.
        EXPECT_EQ(p.severity, "warning");
        lines.push_back(p.pointer + " " + p.message);
    }
    return lines;
}

using Lines = std::vector<std::string>;

// A field takes its name from a text element right before it (b), from its label option (d) or,
// for a checkbox, from its own text (e). The empty text before c names nothing. The text "H"
// stands before a row, not before a field, so it does not name the input h inside that row.
TEST(CheckAccessibility, WarnsOfFieldsNamedOnlyByTheirAnswerName) {
    EXPECT_EQ(warnings(R"({"elements": [
        {"type": "input", "name": "a"},
        {"type": "text", "text": "Name"}, {"type": "input", "name": "b"},
        {"type": "text", "text": ""}, {"type": "textarea", "name": "c"},
        {"type": "choice", "name": "d", "options": {"label": {"en": "D"}}},
        {"type": "checkbox", "name": "e", "text": "E"},
        {"type": "checkbox", "name": "f"},
        {"type": "horizontal_layout", "elements": [{"type": "input", "name": "g"}]},
        {"type": "text", "text": "H"},
        {"type": "horizontal_layout", "elements": [{"type": "input", "name": "h"}]}]})"),
              (Lines{"/elements/0 The input has no accessible name but its answer name",
                     "/elements/4 The textarea has no accessible name but its answer name",
                     "/elements/7 The checkbox has no accessible name but its answer name",
                     "/elements/8/elements/0 The input has no accessible name but its answer name",
                     "/elements/10/elements/0 The input has no accessible name but its answer "
                     "name"}));
}

TEST(CheckAccessibility, WarnsOfImagesWithoutAlt) {
    EXPECT_EQ(warnings(R"({"elements": [{"type": "image", "file": "a.png"},
        {"type": "image", "file": "b.png", "options": {"alt": "B"}}]})"),
              Lines{"/elements/0 The image has no alt: screen readers pass it by"});
}

// An empty text counts as none, so the first two bars are both warned of. A translation object
// counts as a text.
TEST(CheckAccessibility, WarnsOfProgressBarsWithoutText) {
    EXPECT_EQ(warnings(R"({"elements": [{"type": "progress", "value": 5},
        {"type": "progress", "text": ""}, {"type": "progress", "text": {"en": "Copying"}}]})"),
              (Lines{"/elements/0 The progress bar has no text: screen readers tell its share "
                     "but not what it counts",
                     "/elements/1 The progress bar has no text: screen readers tell its share "
                     "but not what it counts"}));
}

// Low contrast is warned of once, by the checker's own rule, which knows the dialog's default
// colours (#696969 text, not black): the accessibility warnings add no second, different one.
TEST(CheckAccessibility, LeavesContrastToTheChecker) {
    // The second text, #777777 on #222222, is hard to read, and so is the first in the default
    // colour, yet the list must stay empty. A contrast rule added to the accessibility warnings
    // would report the same text twice to a user who runs both checks.
    EXPECT_EQ(warnings(R"({"options": {"background": "#222222"}, "elements": [
        {"type": "text", "text": "a"},
        {"type": "text", "text": "b", "options": {"foreground": "#777777"}}]})"),
              Lines{});
}

}  // namespace
