// The set/unset/absent rules, the typed readers, the font override and the grid rules.
#include "core/keys.hpp"

#include <gtest/gtest.h>

#include "content/grid.hpp"
#include "core/fonts.hpp"
#include "tk/tk.hpp"

namespace {

// find_key's result goes straight into is_set, so a missing name is judged by the same call as a
// present null, false, zero or empty value. Only a container's own emptiness counts, not what it
// holds: [0] and {"a": null} are set although their contents are not.
TEST(Keys, SetMeansPresentAndNotEmptyOrZero) {
    const Json object = Json::parse(R"({"null": null, "false": false, "zero": 0, "zero_float": 0.0,
        "empty": "", "empty_array": [], "empty_object": {}, "true": true, "one": 1,
        "negative": -1, "text": "x", "array": [0], "object": {"a": null}, "half": 0.5})");
    for (const char* unset : {"null", "false", "zero", "zero_float", "empty", "empty_array",
                              "empty_object", "missing"}) {
        // The key is streamed into the message because all eight names fail at this one line.
        EXPECT_FALSE(is_set(find_key(object, unset))) << unset;
    }
    for (const char* set : {"true", "one", "negative", "text", "array", "object", "half"}) {
        EXPECT_TRUE(is_set(find_key(object, set))) << set;
    }
    // find_key accepts a value that is no object and never treats the name as an array index: "0"
    // on [1] gives null, not the 1.
    EXPECT_EQ(find_key(Json::array({1}), "0"), nullptr);
}

// The two rules part only on values that are present but empty. The title "" is a real answer
// under where_absent and comes back as "", while where_unset drops it like a missing key.
TEST(Keys, AbsentRuleKeepsPresentEmptyValuesUnsetRuleDoesNot) {
    const Json object = Json::parse(R"({"title": "", "width": 0})");
    EXPECT_EQ(read_string(object, "title", Default::where_absent), std::optional<std::string>(""));
    EXPECT_EQ(read_string(object, "title", Default::where_unset), std::nullopt);
    EXPECT_EQ(read_string(object, "missing", Default::where_absent), std::nullopt);
    EXPECT_EQ(read_whole_number(object, "width", Default::where_unset, 1, 10), std::nullopt);
}

TEST(Keys, WrongTypesAndRangesGiveTheDefault) {
    // The big value is the largest unsigned 64-bit integer, which no signed 64-bit integer can
    // hold, so it must be refused without wrapping round to a negative number.
    const Json object = Json::parse(R"({"s": 5, "n": "5", "f": 2.5, "big": 18446744073709551615,
        "neg": -3, "ok": 7, "o": [], "a": {}})");
    // The readers log to stdout, so the capture has to start before the first read for the checks
    // below to see each line.
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_string(object, "s", Default::where_absent), std::nullopt);
    EXPECT_EQ(read_whole_number(object, "n", Default::where_absent, 0, 10), std::nullopt);
    EXPECT_EQ(read_whole_number(object, "f", Default::where_absent, 0, 10), std::nullopt);
    EXPECT_EQ(read_whole_number(object, "big", Default::where_absent, 0, 10), std::nullopt);
    EXPECT_EQ(read_whole_number(object, "neg", Default::where_absent, 0, 10), std::nullopt);
    EXPECT_EQ(read_whole_number(object, "ok", Default::where_absent, 0, 10), 7);
    // The same 2.5 that read_whole_number refuses is accepted here under the same bounds: the
    // fraction was the fault there, not the range.
    EXPECT_EQ(read_number(object, "f", Default::where_absent, 0, 10), 2.5);
    // The object and array readers return an empty container of their own type, not an optional,
    // so a caller can walk the result without checking it first. A present {} is still a wrong
    // type for an array.
    EXPECT_TRUE(read_object(object, "o", Default::where_absent).empty());
    EXPECT_TRUE(read_array(object, "a", Default::where_absent).is_array());
    std::string log = testing::internal::GetCapturedStdout();
    // The log shows the value as JSON, which tells the number 5 from the string "5" in the next
    // check.
    EXPECT_NE(log.find("ERROR:root:Invalid s 5: expected a string\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR:root:Invalid n \"5\": expected a whole number from 0 to 10\n"),
              std::string::npos);
    EXPECT_NE(log.find("ERROR:root:Invalid o []: expected an object\n"), std::string::npos);
    // A value that is read successfully must leave no line.
    EXPECT_EQ(log.find("Invalid ok"), std::string::npos);
}

// One row: the options as JSON text and what font_override must give for them, where nullopt means
// no override at all. The last two members have defaults so that quiet rows can leave them out.
// Rows are filled by position, so one that sets asks_style has to write out an empty log before
// it.
struct FontCase {
    const char* options;
    std::optional<std::vector<std::string>> words;
    const char* log = "";  // what the override logs
    bool asks_style = false;
};

class FontOverride : public testing::TestWithParam<FontCase> {};

// The named style's font stands in for what the options don't give.
TEST_P(FontOverride, WordsOfTheFontDescription) {
    bool asked = false;
    testing::internal::CaptureStdout();
    // The style is passed as a callback, and the flag records whether it was called. Its family
    // and size 24 appear in no row's options, so a result containing them must have taken them
    // from the style.
    const auto words = font_override(Json::parse(GetParam().options), [&] {
        asked = true;
        return StyleFont{"Style Family", 24};
    });
    // The whole output is compared, so a row with an empty log also checks that nothing was
    // logged.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().log);
    EXPECT_EQ(words, GetParam().words);
    EXPECT_EQ(asked, GetParam().asks_style);
}

using Words = std::vector<std::string>;

// The words come out as family, size, then fontstyle's words before fontweight's. "bold  italic"
// with "underline" and size 9 gives Style Family, 9, bold, italic, underline, and the double space
// adds no empty word. A font alone needs no size, so the style isn't asked; a style word needs one
// before it, so 24 is fetched. Unknown words are dropped before that decision: "sparkly" alone
// leaves no override and asks nothing. Words match by exact case, so "Bold" is refused while the
// "italic" beside it stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontOverride,
    testing::Values(
        FontCase{R"({})", std::nullopt}, FontCase{R"({"font": "", "fontsize": 0})", std::nullopt},
        FontCase{R"({"font": "Courier"})", Words{"Courier"}},
        FontCase{R"({"font": "Courier", "fontsize": 20})", Words{"Courier", "20"}},
        FontCase{R"({"fontsize": 12})", Words{"Style Family", "12"}, "", true},
        // A style word without a size keeps the style's size.
        FontCase{R"({"font": "Courier", "fontstyle": "bold"})", Words{"Courier", "24", "bold"}, "",
                 true},
        FontCase{R"({"fontstyle": "italic"})", Words{"Style Family", "24", "italic"}, "", true},
        FontCase{R"({"fontstyle": "bold  italic", "fontweight": "underline", "fontsize": 9})",
                 Words{"Style Family", "9", "bold", "italic", "underline"}, "", true},
        FontCase{R"({"fontweight": "bold", "fontsize": -14})", Words{"Style Family", "-14", "bold"},
                 "", true},
        // A fontweight of another type asks for the override and shapes nothing.
        FontCase{R"({"fontweight": 700, "font": "Sans"})", Words{"Sans"}},
        FontCase{R"({"fontweight": true})", std::nullopt},
        FontCase{R"({"fontweight": [1], "fontsize": 11})", Words{"Style Family", "11"}, "", true},
        // A word that Tk doesn't know is left out, never the family and the size.
        FontCase{R"({"font": "Courier", "fontsize": 20, "fontstyle": "heavy"})",
                 Words{"Courier", "20"},
                 "ERROR:root:Invalid fontstyle \"heavy\": expected font style words: normal, "
                 "bold, roman, italic, underline, overstrike\n"},
        FontCase{R"({"fontweight": "Bold italic"})", Words{"Style Family", "24", "italic"},
                 "ERROR:root:Invalid fontweight \"Bold italic\": expected font style words: "
                 "normal, bold, roman, italic, underline, overstrike\n",
                 true},
        FontCase{R"({"fontstyle": "sparkly"})", std::nullopt,
                 "ERROR:root:Invalid fontstyle \"sparkly\": expected font style words: normal, "
                 "bold, roman, italic, underline, overstrike\n"},
        FontCase{R"({"fontstyle": 3, "font": "Sans"})", Words{"Sans"},
                 "ERROR:root:Invalid fontstyle 3: expected a string\n"}));

TEST(Grid, OnlyTextsAndButtonsStandSideBySide) {
    // sticky is a C string, so one side is wrapped in a string_view to compare characters;
    // comparing the pointers would depend on where the literals are stored.
    auto same = [](GridPlace a, GridPlace b) {
        return a.row == b.row && a.column == b.column && a.column_span == b.column_span &&
               std::string_view(a.sticky) == b.sticky && a.padx == b.padx && a.pady == b.pady;
    };
    // The index 2 becomes the row when items are stacked, with the item spanning all three
    // columns. Side by side it becomes the column in row 0, with a span of one.
    EXPECT_TRUE(same(grid_place(Kind::text, 2, false), {2, 0, 3, "w", 0, 10}));
    EXPECT_TRUE(same(grid_place(Kind::text, 2, true), {0, 2, 1, "w", 0, 10}));
    // A stacked button stretches to both edges, but beside others it keeps its own width at the
    // left.
    EXPECT_TRUE(same(grid_place(Kind::button, 2, false), {2, 0, 3, "we", 0, 10}));
    EXPECT_TRUE(same(grid_place(Kind::button, 2, true), {0, 2, 1, "w", 0, 10}));
    // For these kinds the side-by-side flag changes nothing, and index 4 stays row 4.
    for (Kind kind : {Kind::image, Kind::separator, Kind::row, Kind::input, Kind::failure}) {
        EXPECT_TRUE(same(grid_place(kind, 4, true), grid_place(kind, 4, false)));
        EXPECT_EQ(grid_place(kind, 4, true).row, 4);
    }
    // Tk treats "ew" and "we" alike, but this check compares the text, so each kind's spelling is
    // fixed.
    EXPECT_STREQ(grid_place(Kind::row, 1, false).sticky, "ew");
    EXPECT_STREQ(grid_place(Kind::input, 1, true).sticky, "we");
}

TEST(TclStrings, NulAndCharactersAboveTheBasicPlaneUseTclsForm) {
    // The length is given because the constructor would otherwise stop at the NUL: one byte for a,
    // one NUL, four for U+1F600 and two for U+00E9 make 8.
    const std::string utf8("a\0\xF0\x9F\x98\x80\xC3\xA9", 8);
    // NUL becomes C0 80, and U+1F600 becomes the surrogates D83D and DE00 in three bytes each. No
    // zero byte remains, so this literal needs no length.
    const std::string tcl = "a\xC0\x80\xED\xA0\xBD\xED\xB8\x80\xC3\xA9";
    EXPECT_EQ(tk::to_tcl_utf8(utf8), tcl);
    EXPECT_EQ(tk::from_tcl_utf8(tcl), utf8);
    EXPECT_EQ(tk::to_tcl_utf8("plain \xC3\xA9"), "plain \xC3\xA9");
    // A lone encoded surrogate stays as it is.
    EXPECT_EQ(tk::from_tcl_utf8("\xED\xA0\xBD!"), "\xED\xA0\xBD!");
}

// A description's lone surrogate escape is held in its three-byte form, which Tk shows as
// U+FFFD; U+D7FF, the character below the surrogates, is no surrogate.
TEST(TclStrings, LoneSurrogatesShowAsTheReplacementCharacter) {
    EXPECT_EQ(tk::to_tcl_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD");
    // U+DFFF followed by U+D800 is the wrong order for a pair, so each is replaced separately,
    // while the real character after them still becomes a pair. The literals are split before the
    // b because it would otherwise be read as another hex digit of \x80.
    EXPECT_EQ(tk::to_tcl_utf8("a\xED\xBF\xBF\xED\xA0\x80"
                              "b\xF0\x9F\x98\x80"),
              "a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b\xED\xA0\xBD\xED\xB8\x80");
    // This shares the lead byte ED with the surrogates; only the second byte, 9F against A0 and
    // above, tells them apart.
    EXPECT_EQ(tk::to_tcl_utf8("\xED\x9F\xBF"), "\xED\x9F\xBF");
}

}  // namespace
