// Text elements with their options, failure labels for unknown kinds, and the Tcl boundary.
#include <gtest/gtest.h>

#include "gui/gui_fixture.hpp"
#include "support/log_lines.hpp"

namespace {

// Builds a dialog of one text element with `options` and returns it with the label's path.
std::pair<BuiltDialog, std::string> one_text(const Json& element, const Json& description = {}) {
    // A description that isn't an object, like the default null, counts as an empty one. An object
    // is copied first, so setting "elements" below replaces that key in the copy and leaves the
    // caller's value alone.
    Json d = description.is_object() ? deep_copy(description) : Json::object();
    // The array is built explicitly so that the element is wrapped whatever its JSON type, even a
    // bare string as in the last UnknownKind case.
    d["elements"] = Json::array({deep_copy(element)});
    BuiltDialog dialog = build_dialog(d);
    std::vector<std::string> children = dialog.grid_children(dialog.app->data_panel);
    // This can't be an ASSERT, which returns without a value and so needs a void function. The run
    // goes on after a failure, hence the check for an empty list in the return below.
    EXPECT_EQ(children.size(), 1u);
    // The path is only a name inside this dialog's interpreter, so the dialog is handed over with
    // it and must outlive each use of the label.
    return {std::move(dialog), children.empty() ? "" : children[0]};
}

// One text element in one dialog, with the label options expected from it, written as Tk gives
// them back: as text.
struct WrapCase {
    const char* element;
    const char* description;
    const char* wraplength;
    // Empty where the label gets no padding of its own, which is also the outcome for an explicit
    // 0 and for a refused value.
    const char* padding;
    const char* error = nullptr;  // the one ERROR line, if any
};

class TextWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(TextWrap, WrapLengthAndInnerPadding) {
    const WrapCase& c = GetParam();
    auto [dialog, label] = one_text(Json::parse(c.element), Json::parse(c.description));
    EXPECT_EQ(dialog.cget(label, "-wraplength"), c.wraplength);
    EXPECT_EQ(dialog.cget(label, "-padding"), c.padding);
    // The whole list is compared, so an unexpected extra error fails the case just as a missing
    // one does. The null check comes first because a std::string can't be made from a null
    // pointer.
    EXPECT_EQ(support::errors_besides_icon(dialog.log),
              c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
}

// Without a usable wraplength the label wraps at the window's width less 100: 720 - 100 = 620 by
// default, 500 - 100 = 400, and 80 - 100 = -20, with no floor at zero. Padding comes off that
// once, 620 - 10 = 610, but not off a wraplength the element sets, which stays 300. Zero counts as
// unset, a fraction is cut (250.9 gives 250), and a refused value is logged and gives way to the
// default.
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
        WrapCase{R"({"type": "text", "options": {"wraplength": "12a"}})", "{}", "620", "",
                 R"(ERROR:root:Invalid wraplength "12a": expected a number from -100000 to )"
                 "100000 or a string of digits up to 100000"},
        WrapCase{R"({"type": "text", "options": {"wraplength": [300]}})", "{}", "620", "",
                 "ERROR:root:Invalid wraplength [300]: expected a number from -100000 to 100000 "
                 "or a string of digits up to 100000"},
        WrapCase{R"({"type": "text", "options": {"padding": "wide"}})", "{}", "620", "",
                 R"(ERROR:root:Invalid padding "wide": expected a number from -100000.0 to )"
                 "100000.0"},
        // A fractional padding comes off the wrap length before it is rounded.
        WrapCase{R"({"type": "text", "options": {"padding": 0.6}})", "{}", "619", "0.6"},
        WrapCase{R"({"type": "text", "options": {"padding": 10.6}})", "{}", "609", "10.6"},
        // Up to 100000 pixels either way; beyond, the line names the range.
        WrapCase{R"({"type": "text", "options": {"wraplength": 100000, "padding": 100000}})", "{}",
                 "100000", "100000"},
        WrapCase{R"({"type": "text", "options": {"wraplength": "100000"}})", "{}", "100000", ""},
        WrapCase{R"({"type": "text", "options": {"wraplength": 100001}})", "{}", "620", "",
                 "ERROR:root:Invalid wraplength 100001: expected a number from -100000 to 100000 "
                 "or a string of digits up to 100000"},
        WrapCase{R"({"type": "text", "options": {"wraplength": "250000"}})", "{}", "620", "",
                 "ERROR:root:Invalid wraplength \"250000\": expected a number from -100000 to "
                 "100000 or a string of digits up to 100000"},
        WrapCase{R"({"type": "text", "options": {"padding": 100000.5}})", "{}", "620", "",
                 "ERROR:root:Invalid padding 100000.5: expected a number from -100000.0 to "
                 "100000.0"},
        WrapCase{R"({"type": "text"})", R"({"window_width": 500})", "400", ""},
        WrapCase{R"({"type": "text"})", R"({"window_width": 80})", "-20", ""}));

TEST(Text, StyleChoosesTheNamedStyle) {
    // The word is put before ".TLabel" without a check that such a style exists: ttk falls back
    // from Fancy.TLabel to TLabel by itself. An empty word must give plain TLabel, not a name that
    // starts with a dot.
    for (auto [style, expected] :
         {std::pair{"Heading", "Heading.TLabel"}, std::pair{"Bold", "Bold.TLabel"},
          std::pair{"Fancy", "Fancy.TLabel"}, std::pair{"", "TLabel"}}) {
        auto [dialog, label] =
            one_text({{"type", "text"}, {"text", "x"}, {"options", {{"style", style}}}});
        EXPECT_EQ(dialog.cget(label, "-style"), expected);
    }
}

TEST(Text, TextIsShownAsItsCharacters) {
    // These are the things Tcl would substitute in a script: a bracketed command, a variable,
    // braces and a backslash escape. They come back unchanged only if the text travels as one
    // value and is not evaluated on the way. The doubled backslash stays a backslash and an n,
    // while the last escape is a real line break.
    const std::string text = "[exec rm -rf ~] $HOME {x} \\n \xF0\x9F\x98\x80 line\nbreak";
    auto [dialog, label] = one_text({{"type", "text"}, {"text", text}});
    EXPECT_EQ(dialog.cget(label, "-text"), text);
}

// A lone surrogate escape ("\ud800") is no character: it shows as U+FFFD, one character.
TEST(Text, LoneSurrogateShowsAsTheReplacementCharacter) {
    std::string error;
    // In the raw string the escapes reach the reader as written. The first is a high surrogate
    // followed by "b" instead of a low one, the second a low surrogate with no high one before it,
    // so neither forms a pair.
    std::optional<Json> element =
        parse_json(R"({"type": "text", "text": "a\ud800b\udc00"})", error);
    ASSERT_TRUE(element) << error;
    auto [dialog, label] = one_text(*element);
    // The expected text is split in two because a hex escape takes every hex digit that follows:
    // joined up, the "b" would become part of \xBD.
    EXPECT_EQ(dialog.cget(label, "-text"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    // Counted by Tcl in characters: a, U+FFFD, b, U+FFFD. The same text is 1 + 3 + 1 + 3 = 8
    // bytes, so a replacement made byte by byte would not give 4.
    EXPECT_EQ(dialog.text({"string", "length", dialog.cget(label, "-text")}), "4");
}

TEST(Text, PlacedInItsRowAndLogsItsUnlaidWidth) {
    Json description = {{"elements", Json::array({{{"type", "text"}, {"text", "a"}},
                                                  {{"type", "text"}, {"text", "b"}}})}};
    BuiltDialog dialog = build_dialog(description);
    std::vector<std::string> labels = dialog.grid_children(dialog.app->data_panel);
    // Fatal, since labels[1] is read next.
    ASSERT_EQ(labels.size(), 2u);
    // The second label is the one checked, as its row of 1 shows that rows advance with the
    // elements; the first would sit in row 0 either way.
    EXPECT_EQ(dialog.grid_place(labels[1]), (GridPlace{.in = dialog.app->data_panel,
                                                       .column = 0,
                                                       .row = 1,
                                                       .columnspan = 3,
                                                       .pady = "10",
                                                       .sticky = "w"}));
    int widths = 0;
    // Each match adds 1. Tk reports a width of 1 for a widget that has not been laid out yet, so
    // one such line is expected for each of the two texts.
    for (const std::string& line : dialog.log) widths += line == "INFO:root:wbinfo width 1";
    EXPECT_EQ(widths, 2);
}

TEST(Text, HorizontalPlacementPutsTextsSideBySide) {
    BuiltDialog dialog = build_dialog(Json::object());
    // A fresh frame keeps these labels apart from the data panel's own grid. The frame itself is
    // never placed, which doesn't matter here: the grid options of its children can be read
    // without it being shown.
    std::string frame = dialog.app->interp->child_path(dialog.app->data_panel);
    dialog.text({"ttk::frame", frame});
    Json texts = Json::parse(R"([{"type": "text"}, {"type": "text"}, {"type": "text"}])");
    captured_log([&] { dialog.app->add_elements(frame, texts, true); });
    std::vector<std::string> labels = dialog.grid_children(frame);
    ASSERT_EQ(labels.size(), 3u);
    // Side by side means that the column counts up, 0, 1, 2, while the row stays 0; in the
    // vertical case above it is the row that advances.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog.grid_option(labels[i], "-column"), std::to_string(i));
        EXPECT_EQ(dialog.grid_option(labels[i], "-row"), "0");
    }
}

TEST(Text, ColoursJustifyAndFontOverride) {
    // The Bold style is chosen on purpose: its weight would show up in the font below if the
    // override were merged with the style.
    auto [dialog, label] = one_text(Json::parse(R"({"type": "text", "text": "t", "options": {
        "style": "Bold", "foreground": "red", "background": "#00ff00", "font": "Courier",
        "fontsize": 20, "justify": "center"}})"));
    EXPECT_EQ(dialog.cget(label, "-foreground"), "red");
    EXPECT_EQ(dialog.cget(label, "-background"), "#00ff00");
    // The label's own font replaces its style's font whole: not bold.
    EXPECT_EQ(dialog.cget(label, "-font"), "Courier 20");
    // One justify word sets two options: -justify aligns the lines of a text with each other, and
    // -anchor places the whole text within the label.
    EXPECT_EQ(dialog.cget(label, "-justify"), "center");
    EXPECT_EQ(dialog.cget(label, "-anchor"), "center");
}

struct FontCase {
    const char* options;
    const char* font;   // as resolved_font shows it
    const char* error;  // the one ERROR line, or nullptr for none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FontCase. Without it a failing case is shown as the raw bytes of the struct.
void PrintTo(const FontCase& c, std::ostream* out) {
    *out << c.options;
}

class TextFont : public testing::TestWithParam<FontCase> {};

// The font the label shows: its own, or its style's where it has none.
TEST_P(TextFont, ShowsTheResolvedFont) {
    const FontCase& c = GetParam();
    auto [dialog, label] =
        one_text({{"type", "text"}, {"text", "Aa"}, {"options", Json::parse(GetParam().options)}});
    std::string font = dialog.cget(label, "-font");
    // An empty -font means that the label has none of its own and draws with its style's, so the
    // style is asked instead. This is what lets one table cover both overridden and inherited
    // fonts.
    if (font.empty())
        font = dialog.text({"ttk::style", "lookup", dialog.cget(label, "-style"), "-font"});
    EXPECT_EQ(dialog.resolved_font(font), c.font);
    EXPECT_EQ(support::errors_besides_icon(dialog.log),
              c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
}

// As soon as the label has a font of its own, the style's weight is gone: Heading is 24 bold, and
// "italic" on it gives 24 normal italic. When nothing usable is left, as with "sparkly" alone or a
// fontweight of 700, no own font is made and the style's bold still shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFont,
    testing::Values(
        FontCase{R"({})", "TkDefaultFont 14 normal roman", nullptr},
        FontCase{R"({"style": "Heading"})", "TkDefaultFont 24 bold roman", nullptr},
        // A style word without a size keeps the style's size and family, not its weight.
        FontCase{R"({"style": "Heading", "fontstyle": "italic"})", "TkDefaultFont 24 normal italic",
                 nullptr},
        FontCase{R"({"style": "Small", "fontweight": "bold"})", "TkDefaultFont 8 bold roman",
                 nullptr},
        FontCase{R"({"fontstyle": "bold italic", "fontsize": 11})", "TkDefaultFont 11 bold italic",
                 nullptr},
        FontCase{R"({"style": "Bold", "font": "DejaVu Sans Mono", "fontsize": 20})",
                 "DejaVu Sans Mono 20 normal roman", nullptr},
        // A word that Tk doesn't know is left out; the family and the size stay.
        FontCase{
            R"({"font": "DejaVu Sans Mono", "fontsize": 20, "fontweight": "heavy"})",
            "DejaVu Sans Mono 20 normal roman",
            R"(ERROR:root:Invalid fontweight "heavy": expected font style words: normal, bold, roman, italic, underline, overstrike)"},
        FontCase{
            R"({"style": "Heading", "fontstyle": "sparkly"})", "TkDefaultFont 24 bold roman",
            R"(ERROR:root:Invalid fontstyle "sparkly": expected font style words: normal, bold, roman, italic, underline, overstrike)"},
        // A fontweight of any other type is no error and shapes nothing.
        FontCase{R"({"style": "Bold", "fontweight": 700})", "TkDefaultFont 14 bold roman", nullptr},
        FontCase{R"({"fontweight": true, "fontsize": 9})", "TkDefaultFont 9 normal roman",
                 nullptr}));

// A ttk::label's own defaults, which an unknown word leaves in place.
constexpr const char* TK_JUSTIFY = "left";
// These defaults equal what "left" gives, so in the cases of unknown words only the error line
// tells a refusal from an accepted "left".
constexpr const char* TK_ANCHOR = "w";

struct JustifyCase {
    // A JSON value rather than a string, so that a case can pass a number.
    Json justify;
    const char* justification;
    const char* anchor;
    const char* error;
};

class TextJustify : public testing::TestWithParam<JustifyCase> {};

TEST_P(TextJustify, WordsOfTheTableOnly) {
    const JustifyCase& c = GetParam();
    auto [dialog, label] =
        one_text({{"type", "text"}, {"options", {{"justify", c.justify}, {"padding", 4}}}});
    EXPECT_EQ(dialog.cget(label, "-justify"), c.justification);
    EXPECT_EQ(dialog.cget(label, "-anchor"), c.anchor);
    // The padding step still follows an unknown word.
    EXPECT_EQ(dialog.cget(label, "-padding"), "4");
    EXPECT_EQ(support::errors_besides_icon(dialog.log),
              c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
}

// Words match by exact case, so "LEFT" is refused. The error line shows the value without quotes,
// whether it is a string or the number 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextJustify,
    testing::Values(JustifyCase{"left", "left", "w", nullptr},
                    JustifyCase{"right", "right", "e", nullptr},
                    JustifyCase{"center", "center", "center", nullptr},
                    JustifyCase{"LEFT", TK_JUSTIFY, TK_ANCHOR, "ERROR:root:Unknown justify LEFT"},
                    JustifyCase{7, TK_JUSTIFY, TK_ANCHOR, "ERROR:root:Unknown justify 7"}));

TEST(Text, RefusedValuesAreLoggedAndSkipped) {
    // Two bad values stand beside a good one, to show that a refused option costs only itself: the
    // text and the background are still applied.
    auto [dialog, label] = one_text(Json::parse(
        R"({"type": "text", "text": "still here", "options": {"foreground": "nocolour",
            "fontstyle": "sparkly", "background": "blue"}})"));
    EXPECT_EQ(dialog.cget(label, "-text"), "still here");
    // Empty means that the label sets no colour itself, so its style's foreground shows through.
    EXPECT_EQ(dialog.cget(label, "-foreground"), "");
    EXPECT_EQ(dialog.cget(label, "-background"), "blue");
    EXPECT_TRUE(dialog.logged(
        R"(ERROR:root:Invalid foreground "nocolour": expected a value the toolkit takes)"));
    EXPECT_TRUE(dialog.logged(
        R"(ERROR:root:Invalid fontstyle "sparkly": expected font style words: normal, bold, roman, italic, underline, overstrike)"));
}

// An element of no known kind, with the message that is both logged and shown in its place.
struct UnknownCase {
    const char* element;
    const char* message;
};

class UnknownKind : public testing::TestWithParam<UnknownCase> {};

TEST_P(UnknownKind, ShowsAFailureLabel) {
    const UnknownCase& c = GetParam();
    auto [dialog, label] = one_text(Json::parse(c.element));
    EXPECT_TRUE(dialog.logged(std::string("ERROR:root:") + c.message));
    EXPECT_EQ(dialog.cget(label, "-text"), c.message);
    EXPECT_EQ(dialog.cget(label, "-style"), "Small.TLabel");
    // The element's own options don't reach the failure label: the first case asks for a padding
    // of 30, yet the wrap length stays 620 and is not 590.
    EXPECT_EQ(dialog.cget(label, "-wraplength"), "620");
    EXPECT_EQ(dialog.grid_option(label, "-sticky"), "w");
}

// "None" stands for three things alike: a missing type, a null one, and an element that isn't an
// object at all. Kinds are matched by exact case, so "Text" is as unknown as 3.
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
    // Tk's send command lets other programs on the same display run scripts in this one. An empty
    // answer from "info commands" means that no command of that name exists.
    EXPECT_EQ(dialog.text({"info", "commands", "send"}), "");
    std::vector<std::string> log = captured_log([&] {
        // A script run at idle has no caller to catch its error, so Tcl reports it as a background
        // error. Building the script as a list keeps "boom" one word.
        dialog.text(
            {"after", "idle", tk::Obj::list({tk::Obj::text("error"), tk::Obj::text("boom")})});
        // Nothing happens until events are processed, so this has to stay inside the captured
        // block.
        dialog.app->process_pending_events();
    });
    // At least two, since only the heading and the indented message are fixed here; more lines may
    // follow them.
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
    // Indexes 0 to 2 are a, the NUL and b, so 3 and 4 are the two halves of the emoji; taken
    // together they must come back as its one four-byte UTF-8 sequence.
    EXPECT_EQ(dialog.text({"string", "range", var.get(), 3, 4}), "\xF0\x9F\x98\x80");
    // The expected string is built by length, because a literal "\0" would convert to an empty
    // string.
    EXPECT_EQ(dialog.text({"string", "index", var.get(), 1}), std::string(1, '\0'));
}

TEST(Binding, TclErrorsBecomeExceptions) {
    BuiltDialog dialog = build_dialog(Json::object());
    EXPECT_THROW(dialog.text({"no_such_command"}), tk::Error);
    // Kept if no exception comes, so that the comparison at the end fails with a message that says
    // why.
    std::string message = "nothing was thrown";
    try {
        // Tcl's error command raises its argument as the message. The accented letter checks that
        // what() gives the message as UTF-8.
        dialog.text({"error", "w\xC3\xA9rd"});
    } catch (const tk::Error& error) {
        message = error.what();
    }
    EXPECT_EQ(message, "w\xC3\xA9rd");
}

}  // namespace
