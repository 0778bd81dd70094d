// Text elements with their options, failure labels for unknown kinds, and the Tcl boundary.
#include <gtest/gtest.h>

#include "gui/gui_fixture.hpp"

namespace {

// Builds a dialog of one text element with `options` and returns it with the label's path.
std::pair<BuiltDialog, std::string> one_text(const Json& element, const Json& description = {}) {
    Json d = description.is_object() ? deep_copy(description) : Json::object();
    d["elements"] = Json::array({deep_copy(element)});
    BuiltDialog dialog = build_dialog(d);
    std::vector<std::string> children = dialog.grid_children(dialog.app->data_panel);
    EXPECT_EQ(children.size(), 1u);
    return {std::move(dialog), children.empty() ? "" : children[0]};
}

std::string cget(BuiltDialog& dialog, const std::string& widget, const char* option) {
    return dialog.text({widget, "cget", option});
}

struct WrapCase {
    const char* element;
    const char* description;
    const char* wraplength;
    const char* padding;
};

class TextWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(TextWrap, WrapLengthAndInnerPadding) {
    const WrapCase& c = GetParam();
    auto [dialog, label] = one_text(Json::parse(c.element), Json::parse(c.description));
    EXPECT_EQ(cget(dialog, label, "-wraplength"), c.wraplength);
    EXPECT_EQ(cget(dialog, label, "-padding"), c.padding);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextWrap,
    testing::Values(
        WrapCase{R"({"type": "text", "text": "a"})", "{}", "620", ""},
        WrapCase{R"({"type": "text", "options": {"padding": 10}})", "{}", "610", "10"},
        WrapCase{R"({"type": "text", "options": {"padding": 10, "wraplength": 300}})", "{}", "300",
                 "10"},
        WrapCase{R"({"type": "text", "options": {"wraplength": "300"}})", "{}", "300", ""},
        WrapCase{R"({"type": "text", "options": {"wraplength": 250.9}})", "{}", "250", ""},
        WrapCase{R"({"type": "text", "options": {"wraplength": 0, "padding": 0}})", "{}", "620",
                 ""},
        WrapCase{R"({"type": "text", "options": {"wraplength": "12a"}})", "{}", "620", ""},
        WrapCase{R"({"type": "text", "options": {"padding": "wide"}})", "{}", "620", ""},
        WrapCase{R"({"type": "text"})", R"({"window_width": 500})", "400", ""},
        WrapCase{R"({"type": "text"})", R"({"window_width": 80})", "-20", ""}));

TEST(Text, StyleChoosesTheNamedStyle) {
    for (auto [style, expected] :
         {std::pair{"Heading", "Heading.TLabel"}, std::pair{"Bold", "Bold.TLabel"},
          std::pair{"Fancy", "Fancy.TLabel"}, std::pair{"", "TLabel"}}) {
        auto [dialog, label] =
            one_text({{"type", "text"}, {"text", "x"}, {"options", {{"style", style}}}});
        EXPECT_EQ(cget(dialog, label, "-style"), expected);
    }
}

TEST(Text, TextIsShownAsItsCharacters) {
    const std::string text = "[exec rm -rf ~] $HOME {x} \\n \xF0\x9F\x98\x80 line\nbreak";
    auto [dialog, label] = one_text({{"type", "text"}, {"text", text}});
    EXPECT_EQ(cget(dialog, label, "-text"), text);
}

// A lone surrogate escape ("\ud800") is no character: it shows as U+FFFD, one character.
TEST(Text, LoneSurrogateShowsAsTheReplacementCharacter) {
    std::string error;
    std::optional<Json> element =
        parse_json(R"({"type": "text", "text": "a\ud800b\udc00"})", error);
    ASSERT_TRUE(element) << error;
    auto [dialog, label] = one_text(*element);
    EXPECT_EQ(cget(dialog, label, "-text"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_EQ(dialog.text({"string", "length", cget(dialog, label, "-text")}), "4");
}

TEST(Text, PlacedInItsRowAndLogsItsUnlaidWidth) {
    Json description = {{"elements", Json::array({{{"type", "text"}, {"text", "a"}},
                                                  {{"type", "text"}, {"text", "b"}}})}};
    BuiltDialog dialog = build_dialog(description);
    std::vector<std::string> labels = dialog.grid_children(dialog.app->data_panel);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(dialog.text({"grid", "info", labels[1]}),
              "-in " + dialog.app->data_panel +
                  " -column 0 -row 1 -columnspan 3 -rowspan 1 -ipadx 0 -ipady 0 -padx 0 -pady 10 "
                  "-sticky w");
    int widths = 0;
    for (const std::string& line : dialog.log) widths += line == "INFO:root:wbinfo width 1";
    EXPECT_EQ(widths, 2);
}

TEST(Text, HorizontalPlacementPutsTextsSideBySide) {
    BuiltDialog dialog = build_dialog(Json::object());
    std::string frame = dialog.app->interp->child_path(dialog.app->data_panel);
    dialog.text({"ttk::frame", frame});
    Json texts = Json::parse(R"([{"type": "text"}, {"type": "text"}, {"type": "text"}])");
    captured_log([&] { dialog.app->add_elements(frame, texts, true); });
    std::vector<std::string> labels = dialog.grid_children(frame);
    ASSERT_EQ(labels.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog.text({"dict", "get", dialog.text({"grid", "info", labels[i]}), "-column"}),
                  std::to_string(i));
        EXPECT_EQ(dialog.text({"dict", "get", dialog.text({"grid", "info", labels[i]}), "-row"}),
                  "0");
    }
}

TEST(Text, ColoursJustifyAndFontOverride) {
    auto [dialog, label] = one_text(Json::parse(R"({"type": "text", "text": "t", "options": {
        "style": "Bold", "foreground": "red", "background": "#00ff00", "font": "Courier",
        "fontsize": 20, "justify": "center"}})"));
    EXPECT_EQ(cget(dialog, label, "-foreground"), "red");
    EXPECT_EQ(cget(dialog, label, "-background"), "#00ff00");
    // The label's own font replaces its style's font whole: not bold.
    EXPECT_EQ(cget(dialog, label, "-font"), "Courier 20");
    EXPECT_EQ(cget(dialog, label, "-justify"), "center");
    EXPECT_EQ(cget(dialog, label, "-anchor"), "center");
}

struct JustifyCase {
    Json justify;
    const char* justification;  // nullptr: the toolkit's default stays
    const char* anchor;
    const char* error;
};

class TextJustify : public testing::TestWithParam<JustifyCase> {};

TEST_P(TextJustify, WordsOfTheTableOnly) {
    const JustifyCase& c = GetParam();
    Json description = {
        {"elements",
         Json::array({{{"type", "text"}, {"options", {{"justify", c.justify}, {"padding", 4}}}},
                      {{"type", "text"}}})}};
    BuiltDialog dialog = build_dialog(description);
    std::vector<std::string> labels = dialog.grid_children(dialog.app->data_panel);
    ASSERT_EQ(labels.size(), 2u);
    const std::string& plain = labels[1];
    EXPECT_EQ(cget(dialog, labels[0], "-justify"),
              c.justification ? c.justification : cget(dialog, plain, "-justify"));
    EXPECT_EQ(cget(dialog, labels[0], "-anchor"),
              c.anchor ? c.anchor : cget(dialog, plain, "-anchor"));
    // The padding step still follows an unknown word.
    EXPECT_EQ(cget(dialog, labels[0], "-padding"), "4");
    if (c.error) {
        EXPECT_TRUE(dialog.logged(c.error));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextJustify,
    testing::Values(JustifyCase{"left", "left", "w", nullptr},
                    JustifyCase{"right", "right", "e", nullptr},
                    JustifyCase{"center", "center", "center", nullptr},
                    JustifyCase{"LEFT", nullptr, nullptr, "ERROR:root:Unknown justify LEFT"},
                    JustifyCase{7, nullptr, nullptr, "ERROR:root:Unknown justify 7"}));

TEST(Text, RefusedValuesAreLoggedAndSkipped) {
    auto [dialog, label] = one_text(Json::parse(
        R"({"type": "text", "text": "still here", "options": {"foreground": "nocolour",
            "fontstyle": "sparkly", "background": "blue"}})"));
    EXPECT_EQ(cget(dialog, label, "-text"), "still here");
    EXPECT_EQ(cget(dialog, label, "-foreground"), "");
    EXPECT_EQ(cget(dialog, label, "-background"), "blue");
    EXPECT_TRUE(dialog.logged(
        R"(ERROR:root:Invalid foreground "nocolour": expected a value the toolkit takes)"));
    EXPECT_TRUE(dialog.logged(
        R"(ERROR:root:Invalid font ["", "0", "sparkly"]: expected a value the toolkit takes)"));
}

struct UnknownCase {
    const char* element;
    const char* message;
};

class UnknownKind : public testing::TestWithParam<UnknownCase> {};

TEST_P(UnknownKind, ShowsAFailureLabel) {
    const UnknownCase& c = GetParam();
    auto [dialog, label] = one_text(Json::parse(c.element));
    EXPECT_TRUE(dialog.logged(std::string("ERROR:root:") + c.message));
    EXPECT_EQ(cget(dialog, label, "-text"), c.message);
    EXPECT_EQ(cget(dialog, label, "-style"), "Small.TLabel");
    EXPECT_EQ(cget(dialog, label, "-wraplength"), "620");
    EXPECT_EQ(dialog.text({"dict", "get", dialog.text({"grid", "info", label}), "-sticky"}), "w");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnknownKind,
    testing::Values(UnknownCase{R"({"text": "no type", "options": {"padding": 30}})",
                                "Unknown type None"},
                    UnknownCase{R"({"type": "Text"})", "Unknown type Text"},
                    UnknownCase{R"({"type": 3})", "Unknown type 3"},
                    UnknownCase{R"({"type": null})", "Unknown type None"},
                    UnknownCase{R"("just a string")", "Unknown type None"}));

TEST(Binding, SendIsRemovedAndBackgroundErrorsAreLogged) {
    BuiltDialog dialog = build_dialog(Json::object());
    EXPECT_EQ(dialog.text({"info", "commands", "send"}), "");
    std::vector<std::string> log = captured_log([&] {
        dialog.text(
            {"after", "idle", tk::Obj::list({tk::Obj::text("error"), tk::Obj::text("boom")})});
        dialog.app->process_pending_events();
    });
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "ERROR:root:Background error");
    EXPECT_EQ(log[1], "  boom");
}

TEST(Binding, NulAndEmojiCrossBothWays) {
    BuiltDialog dialog = build_dialog(Json::object());
    const std::string text("a\0b\xF0\x9F\x98\x80\xC3\xA9", 8);
    tk::TextVar var(*dialog.app->interp, text);
    EXPECT_EQ(var.get(), text);
    // Tcl holds the emoji as a surrogate pair (two characters) and the NUL as a character.
    EXPECT_EQ(dialog.text({"string", "length", var.get()}), "6");
    EXPECT_EQ(dialog.text({"string", "range", var.get(), 3, 4}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(dialog.text({"string", "index", var.get(), 1}), std::string(1, '\0'));
}

TEST(Binding, TclErrorsBecomeExceptions) {
    BuiltDialog dialog = build_dialog(Json::object());
    EXPECT_THROW(dialog.text({"no_such_command"}), tk::Error);
    try {
        dialog.text({"error", "w\xC3\xA9rd"});
    } catch (const tk::Error& error) {
        EXPECT_STREQ(error.what(), "w\xC3\xA9rd");
    }
}

}  // namespace
