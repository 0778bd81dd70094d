// user_context_check --accessibility: what it warns of, and WCAG's contrast formula.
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
        EXPECT_EQ(p.severity, "warning");
        lines.push_back(p.pointer + " " + p.message);
    }
    return lines;
}

using Lines = std::vector<std::string>;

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

TEST(CheckAccessibility, WarnsOfTextsBelowTheLeastContrast) {
    EXPECT_EQ(warnings(R"({"options": {"background": "#ffffff"}, "elements": [
        {"type": "text", "text": "a", "options": {"foreground": "#777777"}},
        {"type": "text", "text": "b", "options": {"foreground": "#767676"}},
        {"type": "text", "text": "c"},
        {"type": "text", "text": "d", "options": {"foreground": "white", "background": "#0271b9"}},
        {"type": "text", "text": "e", "options": {"foreground": "yellow"}}]})"),
              Lines{"/elements/0 The text's colours #777777 on #ffffff contrast 4.48:1, less "
                    "than 4.5:1"});
    // The window's colours are the texts' where a text sets none.
    EXPECT_EQ(warnings(R"({"options": {"foreground": "#aaa"}, "elements": [
        {"type": "text", "text": "a"}]})"),
              Lines{"/elements/0 The text's colours #aaa on white contrast 2.32:1, less than "
                    "4.5:1"});
}

TEST(CheckAccessibility, ContrastRatioIsWcags) {
    struct Case {
        const char* a;
        const char* b;
        double ratio;
    };
    for (const Case& c : {Case{"black", "white", 21.0}, Case{"#fff", "#fff", 1.0},
                          Case{"#777777", "white", 4.478}, Case{"#767676", "#ffffff", 4.542},
                          Case{"#0271b9", "white", 5.166}, Case{"#fffffffff", "#000", 21.0}}) {
        SCOPED_TRACE(std::string(c.a) + " on " + c.b);
        ASSERT_TRUE(contrast_ratio(c.a, c.b).has_value());
        EXPECT_NEAR(*contrast_ratio(c.a, c.b), c.ratio, 0.002);
        EXPECT_NEAR(*contrast_ratio(c.b, c.a), c.ratio, 0.002);
    }
    for (const char* unknown : {"yellow", "#12", "#ggg", "", "#1234567890abc"}) {
        EXPECT_FALSE(contrast_ratio(unknown, "white").has_value()) << unknown;
    }
}

}  // namespace
