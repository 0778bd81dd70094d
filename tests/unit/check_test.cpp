// The description checker on descriptions an author may write: what it reports, and where.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "check/checker.hpp"
#include "core/json.hpp"
#include "support/files.hpp"

namespace {

// Writes a text as a description file, runs the checker on it and hands back one line for each
// problem. Comparing the whole list makes a test fail on a surplus problem, a missing one and a
// changed order. The details of a problem aren't in the lines, so tests that need them read
// report_ after the call.
class Check : public testing::Test {
  protected:
    // Whether a file that isn't UTF-8 can be read depends on the locale's encoding. Under a
    // Latin-1 locale the byte FF is a letter, and the test of unreadable files could get another
    // result.
    void SetUp() override { setenv("LC_ALL", "C.UTF-8", 1); }

    // The problems as "LINE:COLUMN SEVERITY MESSAGE [POINTER] (HINT)", in the order reported.
    std::vector<std::string> check(const std::string& text, bool accessibility = false) {
        // Each call writes the same file name, so a second check in one test replaces both the
        // text and report_. Picture files are looked for beside this file, so a test has to put
        // them into folder_ before it calls check().
        report_ = check_description(folder_.write("user_context_data.json", text).string(),
                                    accessibility);
        std::vector<std::string> lines;
        for (const Problem& p : report_.problems) {
            std::string line = std::to_string(p.place.line) + ":" + std::to_string(p.place.column) +
                               " " + p.severity + " " + p.message + " [" + p.pointer + "]";
            if (!p.hint.empty()) line += " (" + p.hint + ")";
            lines.push_back(line);
        }
        return lines;
    }

    support::TempDir folder_;
    CheckReport report_;
};

using Lines = std::vector<std::string>;

TEST_F(Check, AGoodDescriptionHasNoProblems) {
    folder_.write("logo.png", "any bytes: the checker looks for the file, not into it");
    // Holds the less obvious forms that have to pass: a colour name with a space or in mixed case,
    // a wraplength as a string of digits, a number as an input's value, a null progress value, and
    // "en_GB" in place of a plain "en" entry.
    EXPECT_EQ(check(R"({"title": "T", "window_width": 500, "options": {"background": "alice blue",
        "foreground": "#0271b9", "position": "center"}, "elements": [
        {"type": "text", "text": "t", "options": {"style": "Heading", "justify": "center",
         "background": "LightGoldenrodYellow", "wraplength": "300", "fontsize": 12}},
        {"type": "button", "action": "reboot", "options": {"background": "gray30",
         "timeout": 30}},
        {"type": "image", "file": "logo.png"}, {"type": "image", "url": "https://x.org/a.png"},
        {"type": "horizontal_layout", "elements": [{"type": "input", "name": "a"}]},
        {"type": "input", "name": "b", "value": 3},
        {"type": "progress", "id": "p", "value": 2.5, "maximum": 5, "text": "Copying"},
        {"type": "progress", "value": null, "indeterminate": true},
        {"type": "button", "text": {"en_GB": "Later", "de": "Sp\u00e4ter"}}]})"),
              Lines{});
    EXPECT_TRUE(report_.readable);
}

// Something absent has no place of its own: the button without a url is reported at its opening
// brace, 1:15, while a wrong url is reported at its key. Of two equal ids the later one is at
// fault, and ids are compared across rows, as the input inside the row shows.
TEST_F(Check, ReportsTheDialogsMessagesAtTheirValues) {
    struct Case {
        const char* what;
        std::string text;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"wrong types at the top",
         "{\"title\": 3,\n \"window_width\": -4000, \"elements\": {}}",
         {"1:2 error Invalid title 3: expected a string [/title]",
          "2:2 error Invalid window_width -4000: expected a positive whole number "
          "[/window_width]",
          "2:25 error Invalid elements {}: expected an array [/elements]"}},
        {"unknown dialog colour",
         R"({"options": {"background": "nosuch"}})",
         {"1:14 error Invalid background \"nosuch\": expected a colour [/options/background]"}},
        {"unknown colours with a near name",
         R"({"options": {"foreground": "Dark Slate Grye"}, "elements": [
            {"type": "button", "options": {"background": "gren", "foreground": "wihte"}}]})",
         {"1:14 error Invalid foreground \"Dark Slate Grye\": expected a colour "
          "[/options/foreground] (did you mean \"darkSlateGrey\"?)",
          "2:44 error Invalid background \"gren\": expected a colour "
          "[/elements/0/options/background] (did you mean \"green\"?)",
          "2:66 error Invalid foreground \"wihte\": expected a colour "
          "[/elements/0/options/foreground] (did you mean \"white\"?)"}},
        {"a pattern that doesn't compile, with the reason",
         R"({"elements": [{"type": "input", "options": {"pattern": "(a"}}]})",
         {"1:45 error Invalid pattern \"(a\": expected a regular expression of up to 500 "
          "characters without back-references or lookaheads [/elements/0/options/pattern]"}},
        {"choice entries placed one by one",
         R"({"elements": [{"type": "text"}, {"type": "choice", "values": ["a", 1,
            {"answer": "b", "text": 5}, {"text": "c"}]}]})",
         {"1:68 error Invalid values 1: expected a string or an object with a string answer "
          "[/elements/1/values/1]",
          "2:29 error Invalid text 5: expected a string [/elements/1/values/2/text]",
          "2:41 error Invalid values {\"text\": \"c\"}: expected a string or an object with a "
          "string answer [/elements/1/values/3]"}},
        {"text options",
         R"({"elements": [{"type": "text", "options": {"justify": 7, "wraplength": "wide",
                          "foreground": "blu"}}]})",
         {"1:44 error Unknown justify 7 [/elements/0/options/justify]",
          "1:58 error Invalid wraplength \"wide\": expected a number from -100000 to 100000 or "
          "a string of digits up to 100000 [/elements/0/options/wraplength]",
          "2:27 error Invalid foreground \"blu\": expected a value the toolkit takes "
          "[/elements/0/options/foreground] (did you mean \"blue\"?)"}},
        {"unknown kinds",
         R"({"elements": [5, {"type": "Text"}, {}]})",
         {"1:15 error Unknown type None [/elements/0]",
          "1:19 error Unknown type Text [/elements/1/type] (did you mean \"text\"?)",
          "1:36 error Unknown type None [/elements/2]"}},
        {"inputs",
         R"({"elements": [{"type": "input", "name": {"a": 1}, "value": [1]}]})",
         {"1:33 error Invalid name {\"a\": 1}: expected a string [/elements/0/name]",
          "1:51 error Invalid value [1]: expected a string or a number [/elements/0/value]"}},
        {"press-time messages",
         R"({"elements": [{"type": "button", "action": "open_url"},
             {"type": "button", "action": "open_url", "options": {"url": "file:///etc"}},
             {"type": "button", "action": "answer_to_server", "name": 3},
             {"type": "button", "action": "reboot", "options": {"timeout": ""}}]})",
         {"1:15 error No url to open [/elements/0]",
          "2:67 error Invalid url \"file:///etc\": expected an http or https address "
          "[/elements/1/options/url]",
          "3:63 error Invalid name 3: expected a string [/elements/2/name]",
          "4:65 error Invalid timeout \"\": expected a whole number of seconds from 0 to "
          "315360000, as a number or a string of digits [/elements/3/options/timeout]"}},
        {"translated texts",
         R"({"title": {"en": 3}, "status_label": {},
             "elements": [{"type": "text", "text": {"de": ["Hallo"]}}]})",
         {"1:2 error Invalid title {\"en\": 3}: expected a string or an object from language "
          "tags to strings [/title]",
          "1:22 error Invalid status_label {}: expected a string or an object from language "
          "tags to strings [/status_label]",
          "2:44 error Invalid text {\"de\": [\"Hallo\"]}: expected a string or an object from "
          "language tags to strings [/elements/0/text]"}},
        {"progress values",
         R"({"elements": [{"type": "progress", "id": 7, "maximum": 50, "value": 60},
             {"type": "progress", "maximum": -1, "indeterminate": "yes", "text": 2}]})",
         {"1:36 error Invalid id 7: expected a string [/elements/0/id]",
          "1:60 error Invalid value 60: expected a number from 0 to 50 [/elements/0/value]",
          "2:35 error Invalid maximum -1: expected a number above 0 [/elements/1/maximum]",
          "2:50 error Invalid indeterminate \"yes\": expected true or false "
          "[/elements/1/indeterminate]",
          "2:74 error Invalid text 2: expected a string [/elements/1/text]"}},
        {"image addresses that are no web address",
         R"({"elements": [{"type": "image", "url": "ftp://h/x.png"},
                          {"type": "image", "url": "h/x.png"}]})",
         {"1:33 error Unable to load image ftp://h/x.png [/elements/0/url] (Protocol \"ftp\" "
          "not supported: only http and https are taken)",
          "2:45 error Unable to load image h/x.png [/elements/1/url] (The address names no "
          "protocol: only http and https are taken)"}},
        {"ids that no update could find",
         R"({"elements": [{"type": "text", "id": "t"}, {"type": "button", "id": 2},
             {"type": "horizontal_layout", "elements": [{"type": "input", "id": "t"}]}]})",
         {"1:63 error Invalid id 2: expected a string [/elements/1/id]",
          "2:75 error Invalid id \"t\": expected an id that no other element has "
          "[/elements/2/elements/0/id]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(c.text), c.expected);
    }
}

TEST_F(Check, WarnsOfWhatTheDialogSilentlyIgnores) {
    // A misspelt key doesn't hide the right one: "elments" is warned of, and the list under
    // "elements" is still checked. Nothing writes missing.png into the folder, which is what its
    // warning rests on.
    const Lines found = check(R"({"elments": [], "options": {"backgroud": "red",
        "position": "bottom_rigth"}, "elements": [
        {"type": "text", "options": {"fontsise": 12, "style": "Headng"}},
        {"type": "button", "action": "answer_to_sever"},
        {"type": "image", "file": "missing.png"}, {"type": "image"},
        {"type": "input", "name": "office"}, {"type": "input", "name": "office"},
        {"type": "button", "text": {"de": "Sp\u00e4ter", "fr": "Plus tard"}}]})");
    EXPECT_EQ(found,
              (Lines{
                  "1:2 warning Unknown key \"elments\": the dialog ignores it [/elments] (did you "
                  "mean \"elements\"?)",
                  "1:29 warning Unknown key \"backgroud\": the dialog ignores it "
                  "[/options/backgroud] (did you mean \"background\"?)",
                  "2:9 warning Unknown position bottom_rigth: the window stays where the system "
                  "puts it [/options/position] (did you mean \"bottom_right\"?)",
                  "3:38 warning Unknown key \"fontsise\": the dialog ignores it "
                  "[/elements/0/options/fontsise] (did you mean \"fontsize\"?)",
                  "3:54 warning Unknown style Headng: the text looks as a plain one "
                  "[/elements/0/options/style] (did you mean \"Heading\"?)",
                  "4:28 warning Unknown action answer_to_sever: the button only logs that it "
                  "was pressed [/elements/1/action] (did you mean \"answer_to_server\"?)",
                  "5:27 warning No picture file missing.png beside the description "
                  "[/elements/2/file] (the dialog shows \"Unable to show image missing.png\")",
                  "5:51 warning No image source found [/elements/3] (give the image a url or a "
                  "file)",
                  "6:64 warning The input name office is used twice [/elements/5/name] (only "
                  "the text of the later input is answered)",
                  "7:28 warning No \"en\" entry in the translated text: users of other "
                  "languages see the \"de\" entry [/elements/6/text] (add an \"en\" entry)",
              }));
}

TEST_F(Check, KnowsTheCountdownTheEndingKeyAndTheKeyboard) {
    EXPECT_EQ(check(R"({"answer_ending": "ended", "options": {"keyboard": true},
        "countdown": {"seconds": 300, "text": "Closing in {remaining}",
                      "then": {"action": "reboot", "options": {"timeout": 60}}},
        "elements": [{"type": "button", "action": "close", "default": true}]})"),
              Lines{});
    // updates takes the word "stdin" or a file name relative to the working folder, subfolders
    // included. The two checks after these refuse an absolute path and a value that is no string
    // with the same message.
    EXPECT_EQ(check(R"({"updates": "stdin"})"), Lines{});
    EXPECT_EQ(check(R"({"updates": "agent/commands.jsonl"})"), Lines{});
    EXPECT_EQ(check(R"({"updates": "/var/commands"})"),
              (Lines{"1:2 error Invalid updates \"/var/commands\": expected \"stdin\" or the "
                     "name of a file inside the working folder [/updates]"}));
    EXPECT_EQ(check(R"({"updates": true})"),
              (Lines{"1:2 error Invalid updates true: expected \"stdin\" or the name of a file "
                     "inside the working folder [/updates]"}));
    // One missing url brings two errors, the press's own message and then the countdown's refusal.
    // Both stand at the key then, 2:9, since there is no url key to point at.
    EXPECT_EQ(check(R"({"countdown": {"seconds": 300,
        "then": {"action": "open_url", "actoin": "close"}}})"),
              (Lines{"2:9 error No url to open [/countdown/then]",
                     "2:9 error The countdown's action was refused: there is no url to open "
                     "[/countdown/then]",
                     "2:40 warning Unknown key \"actoin\": the dialog ignores it "
                     "[/countdown/then/actoin] (did you mean \"action\"?)"}));
    // Action names are matched with their case, so "Close" is unknown and "close" is merely
    // suggested. This refusal is placed at the action key, whose value is at fault, and not at
    // then as in the check above. The misspelt option is warned of even though the action is
    // refused.
    EXPECT_EQ(check(R"({"countdown": {"seconds": 3, "then": {"action": "Close", "name": 1,
        "options": {"timeout": 1, "tiemout": 2}}}})"),
              (Lines{"1:39 error The countdown's action was refused: the action Close is unknown "
                     "[/countdown/then/action] (did you mean \"close\"?)",
                     "2:35 warning Unknown key \"tiemout\": the dialog ignores it "
                     "[/countdown/then/options/tiemout] (did you mean \"timeout\"?)"}));
    // A press that the dialog refuses when the countdown ends, read by the press's own reads.
    EXPECT_EQ(check(R"({"countdown": {"seconds": 3, "then": {"action": "reboot",
        "options": {"timeout": "soon"}}}})"),
              (Lines{"1:30 error The countdown's action was refused: the reboot delay \"soon\" "
                     "is invalid [/countdown/then]",
                     "2:21 error Invalid timeout \"soon\": expected a whole number of seconds "
                     "from 0 to 315360000, as a number or a string of digits "
                     "[/countdown/then/options/timeout]"}));
    // Without an action key the refusal is placed at then. The key button is known here and adds
    // no warning of its own.
    EXPECT_EQ(check(R"({"countdown": {"seconds": 3, "then": {"button": "timer"}}})"),
              (Lines{"1:30 error The countdown's action was refused: it names no action "
                     "[/countdown/then]"}));
    // A delay given as digits may begin with a zero: "0120" passes where "soon" is refused.
    EXPECT_EQ(check(R"({"countdown": {"seconds": 3, "then": {"action": "reboot",
        "options": {"timeout": "0120"}}}})"),
              Lines{});
    EXPECT_EQ(check(R"({"countdown": {"text": "{remaining}"}})"),
              (Lines{"1:2 warning A countdown without seconds: the dialog sets no timer "
                     "[/countdown] (give it \"seconds\": 300)"}));
}

// Every text that the dialog shows reads as a translation: a good one passes, one without an
// English entry is a warning, a broken one the dialog's error.
TEST_F(Check, ReadsEveryShownTextAsATranslation) {
    // Covers the countdown's text, a placeholder, messages, a checkbox's text and a choice's
    // entry. A place that the checker read as a plain string would show up here as an error.
    EXPECT_EQ(check(R"({"countdown": {"seconds": 5, "text": {"en": "In {remaining}"}},
        "elements": [
        {"type": "input", "options": {"placeholder": {"en": "Name"}, "message": {"en": "No"}}},
        {"type": "checkbox", "name": "c", "text": {"en": "Yes"}},
        {"type": "choice", "name": "d", "values": [{"answer": "a", "text": {"en": "A"}}],
         "options": {"message": {"en": "Pick"}}}]})"),
              Lines{});
    // A wrong entry outranks a missing language: {"fr": 3} gets the error for its number and no
    // second line about "en". The plain string "b" counts as entry 0 of the choice, so the
    // translated entry is values/1.
    EXPECT_EQ(check(R"({"countdown": {"seconds": 5, "text": {"de": "In {remaining}"}},
        "elements": [
        {"type": "input", "options": {"placeholder": {"de": "Name"}, "message": {"fr": 3}}},
        {"type": "checkbox", "name": "c", "text": {"de": "Ja"}},
        {"type": "choice", "name": "d", "values": ["b", {"answer": "a", "text": {"de": "A"}}],
         "options": {"message": {"de": "Bitte"}}}]})"),
              (Lines{"1:30 warning No \"en\" entry in the translated text: users of other "
                     "languages see the \"de\" entry [/countdown/text] (add an \"en\" entry)",
                     "3:39 warning No \"en\" entry in the translated placeholder: users of "
                     "other languages see the \"de\" entry [/elements/0/options/placeholder] "
                     "(add an \"en\" entry)",
                     "3:70 error Invalid message {\"fr\": 3}: expected a string or an object "
                     "from language tags to strings [/elements/0/options/message]",
                     "4:43 warning No \"en\" entry in the translated text: users of other "
                     "languages see the \"de\" entry [/elements/1/text] (add an \"en\" entry)",
                     "5:73 warning No \"en\" entry in the translated text: users of other "
                     "languages see the \"de\" entry [/elements/2/values/1/text] (add an "
                     "\"en\" entry)",
                     "6:22 warning No \"en\" entry in the translated message: users of other "
                     "languages see the \"de\" entry [/elements/2/options/message] (add an "
                     "\"en\" entry)"}));
}

// The key "a/b~" starts at character 17 of its line; in bytes it would be 20, since the two
// letters before it take two and three bytes. In the pointer, "/" becomes ~1 and "~" becomes ~0.
// The error at 2:33 lies in the second elements, as the first one is empty and would end at column
// 16.
TEST_F(Check, PlacesKeysPastEscapesWideCharactersAndDuplicates) {
    // Columns count characters; a key named twice is placed where the later one stands; "~"
    // and "/" are escaped in the pointer.
    EXPECT_EQ(check("{\"title\": \"\xC3\xA9\xE2\x82\xAC\", \"a/b~\": 1,\n"
                    "  \"elements\": [], \"elements\": [{\"type\": \"t\\u00e9xt\"}]}"),
              (Lines{"1:17 warning Unknown key \"a/b~\": the dialog ignores it [/a~1b~0]",
                     "2:33 error Unknown type t\xC3\xA9xt [/elements/0/type] (did you mean "
                     "\"text\"?)"}));
}

// The values that hold no problem are passed over, brackets and quotes in their strings too,
// and the columns after them still count characters.
TEST_F(Check, PlacesValuesPastContainersWithoutProblems) {
    EXPECT_EQ(
        check("{\"elements\": [{\"type\": \"text\", \"text\": \"\xC3\xA9 ] } \\\" \\\\ [ { "
              "\xF0\x9F\x98\x80\", \"options\": {\"padding\": [{\"x\": \"]}\"}]}}, {\"type\": "
              "\"text\", \"text\": \"x\", \"options\": {\"a\\\"]\": [{\"b\": \"]\"}], "
              "\"\xC3\xA9\": {}}}, [{\"\\ud800\": \"]\"}], {\"type\": \"text\", \"texte\": "
              "\"\xC3\xBC\"}],\n \"\xC3\xBCnknown\": {\"x\": [\"]\"]}, \"title\": "
              "\"\\ud83d\\ude00 ]\"}"),
        (Lines{
            "1:73 error Invalid padding [{\"x\": \"]}\"}]: expected a number from -100000.0 "
            "to 100000.0 [/elements/0/options/padding]",
            "1:143 warning Unknown key \"a\"]\": the dialog ignores it [/elements/1/options/a\"]]",
            "1:165 warning Unknown key \"\xC3\xA9\": the dialog ignores it "
            "[/elements/1/options/\xC3\xA9]",
            "1:176 error Unknown type None [/elements/2]",
            "1:212 warning Unknown key \"texte\": the dialog ignores it [/elements/3/texte] "
            "(did you mean \"text\"?)",
            "2:2 warning Unknown key \"\xC3\xBCnknown\": the dialog ignores it "
            "[/\xC3\xBCnknown]"}));
}

TEST_F(Check, PlacesProblemsBesideAValueOfAnyDepth) {
    // A pointer is made for every value on the way down: one path for all depths, not a copy
    // of it at each level, which 100,000 levels turn into gigabytes.
    constexpr std::size_t DEPTH = 100000;
    // The text before the nested arrays is 14 characters long, so they start at column 15, the
    // place of the first error. They take 2 * DEPTH columns; a comma, a space and a brace follow,
    // which puts the key type at 2 * DEPTH + 18 = 200018. The second error thus shows that the
    // place is still right behind the deep value.
    const Lines found = check(R"({"elements": [)" + std::string(DEPTH, '[') +
                              std::string(DEPTH, ']') + R"(, {"type": "Text"}]})");
    EXPECT_EQ(found, (Lines{"1:15 error Unknown type None [/elements/0]",
                            "1:" + std::to_string(2 * DEPTH + 18) +
                                " error Unknown type Text [/elements/1/type] (did you mean "
                                "\"text\"?)"}));
}

TEST_F(Check, AHugeUnknownKeyIsCutInItsMessageAndNeverMeasured) {
    const std::string key(5000000, 'k');
    const Lines found = check("{\"" + key + "\": 1}");
    ASSERT_EQ(found.size(), 1u);
    // The message keeps the first 200 characters of the key and adds "...", while the pointer
    // carries it whole, since a shortened pointer would name a different key. No suggestion
    // follows.
    EXPECT_EQ(found[0], "1:2 warning Unknown key \"" + std::string(200, 'k') +
                            "...\": the dialog ignores it [/" + key + "]");
}

// A key's line breaks and lone surrogates are written as the dialog's log writes them, so that
// a problem stays one line of UTF-8; the pointer keeps the key as it is, and places it.
TEST_F(Check, AKeyOfLineBreaksAndSurrogatesStaysOnOneLine) {
    const Lines found = check(R"({"k\n\r\ud800": 1, "elements": [{"type": "te\nxt"}]})");
    EXPECT_EQ(
        found,
        (Lines{"1:2 warning Unknown key \"k\\n\\r\\xed\\xa0\\x80\": the dialog ignores it "
               "[/k\n\r\xED\xA0\x80]",
               "1:34 error Unknown type te\\nxt [/elements/0/type] (did you mean \"text\"?)"}));
}

TEST_F(Check, RowsDeeperThanTheDialogShows) {
    std::string text = "{\"elements\": [";
    // 101 rows inside one another, one more than the dialog shows. The second loop closes a list
    // and its row each time. The whole nest must bring a single problem.
    for (int i = 0; i < 101; ++i) text += "{\"type\": \"horizontal_layout\", \"elements\": [";
    for (int i = 0; i < 101; ++i) text += "]}";
    text += "]}";
    const Lines found = check(text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("error Unable to show a row nested deeper than 100 levels"),
              std::string::npos)
        << found[0];
}

TEST_F(Check, AnUnreadableFileIsNoDescription) {
    // The byte FF occurs nowhere in UTF-8, so the third text cannot be read under the UTF-8 locale
    // that SetUp sets.
    const struct {
        const char* what;
        std::string bytes;
        const char* detail_part;
        std::size_t line;  // 0: no place, as nothing was parsed
    } cases[] = {
        {"malformed", "{\"a\": }", "unexpected '}'", 1},
        {"byte-order mark", "\xEF\xBB\xBF{}", "byte-order mark", 1},
        {"not UTF-8 nor valid in the locale's encoding", "{\"a\": \"\xff\"}", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Lines found = check(c.bytes);
        EXPECT_FALSE(report_.readable);
        ASSERT_EQ(report_.problems.size(), 1u);
        EXPECT_EQ(report_.problems[0].message,
                  "Unable to load user_context_data " +
                      (folder_.path() / "user_context_data.json").string());
        ASSERT_EQ(report_.problems[0].details.size(), 1u);
        EXPECT_NE(report_.problems[0].details[0].find(c.detail_part), std::string::npos);
        EXPECT_EQ(report_.problems[0].place.line, c.line);
    }
    // Valid JSON that is no object still counts as readable, with one problem. So readable tells
    // whether the text could be parsed, not whether it is a good description.
    check("[1]");
    EXPECT_TRUE(report_.readable);
    ASSERT_EQ(report_.problems.size(), 1u);
    EXPECT_EQ(report_.problems[0].message.rfind("Invalid user_context_data ", 0), 0u);
}

}  // namespace

namespace {

// The schema that editors use names exactly the keys that the checker knows, in each place.
TEST(CheckSchema, KnowsTheCheckersKeys) {
    // schema has to stay alive and unchanged until the end of the test: defs and the pointers in
    // the map below refer into it.
    const Json schema = Json::parse(
        support::read_file(std::string(TEST_SOURCE_DIR) + "/docs/user_context_data.schema.json"));
    const Json& defs = schema["$defs"];
    // Takes the names under "properties" and nothing else, so types and rules in the schema are
    // not compared. The names are sorted because the checker may list the same keys in another
    // order.
    auto keys_of = [](const Json& object) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : object["properties"].items()) keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    // Leads from the checker's name for a place to the schema part that describes it; the
    // horizontal and vertical lines share one definition. A new place in the checker needs an
    // entry here, or the test fails.
    const std::map<std::string, const Json*> schema_places = {
        {"description", &schema},
        {"options", &defs["windowOptions"]},
        {"text", &defs["text"]},
        {"text options", &defs["textOptions"]},
        {"button", &defs["button"]},
        {"button options", &defs["buttonOptions"]},
        {"image", &defs["image"]},
        {"image options", &defs["imageOptions"]},
        {"horizontal", &defs["separator"]},
        {"vertical", &defs["separator"]},
        {"horizontal_layout", &defs["row"]},
        {"input", &defs["input"]},
        {"countdown", &defs["countdown"]},
        {"countdown then", &defs["countdownThen"]},
        {"countdown then options", &defs["countdownThenOptions"]},
        {"input options", &defs["inputOptions"]},
        {"checkbox", &defs["checkbox"]},
        {"choice", &defs["choice"]},
        {"choice options", &defs["choiceOptions"]},
        {"textarea", &defs["textarea"]},
        {"textarea options", &defs["textareaOptions"]},
        {"progress", &defs["progress"]},
    };
    // The loop goes from the checker to the schema. The equal sizes cover the other direction: an
    // entry here for a place that the checker no longer knows.
    ASSERT_EQ(known_keys().size(), schema_places.size());
    for (const KnownKeys& known : known_keys()) {
        SCOPED_TRACE(std::string(known.where));
        auto place = schema_places.find(std::string(known.where));
        ASSERT_NE(place, schema_places.end());
        std::vector<std::string> checker(known.keys.begin(), known.keys.end());
        std::sort(checker.begin(), checker.end());
        EXPECT_EQ(keys_of(*place->second), checker);
    }
}

}  // namespace

namespace {

class CheckFaults : public Check {};

// The place is worked out from the byte where the parser stopped, in characters, and the text
// around it names the usual slip. nlohmann's own line and column (and the detail without them)
// put a string's line break on the next line.
TEST_F(CheckFaults, PlacesAndExplainsTextsThatAreNoJson) {
    // The place is that of the mistake, which need not be where it becomes visible. A trailing
    // comma is placed at the comma, 1:19 in the array, though the bracket that makes it wrong is
    // on the next line. A missing comma is placed at the token that should have followed it, 2:2.
    // A misspelt word is placed at its first letter, 1:7 for tru.
    const struct {
        const char* what;
        std::string bytes;
        TextPlace place;
        // Empty when no usual slip fits: the minus sign without digits in the last case must bring
        // no guess.
        std::string hint;
    } cases[] = {
        {"missing closing quote",
         "{\"a\": \"b\",\n \"title\": \"Rest\n art\"}",
         {2, 16},
         "the string runs to the end of the line: a closing \" is missing"},
        {"missing quote at the end",
         "{\"title\": \"\xC3\xA9t\xC3\xA9",
         {1, 15},
         "the string runs to the end of the text: a closing \" is missing"},
        {"trailing comma in an array",
         "{\"elements\": [1, 2,\n]}",
         {1, 19},
         "a comma before a closing bracket: remove it"},
        {"trailing comma in an object",
         "{\"a\": 1,\n  }",
         {1, 8},
         "a comma before a closing bracket: remove it"},
        {"missing comma between members",
         "{\"a\": \"x\"\n \"b\": 2}",
         {2, 2},
         "a comma is missing before it"},
        {"missing comma between entries", "[{}\n  {}]", {2, 3}, "a comma is missing before it"},
        {"missing colon", "{\"a\" 1}", {1, 6}, "a colon is missing after the key"},
        {"line comment", "{\n  // a note\n  \"a\": 1}", {2, 3}, "JSON has no comments: remove it"},
        {"block comment", "{\"a\": /* x */ 1}", {1, 7}, "JSON has no comments: remove it"},
        {"key without quotes",
         "{\"a\": 1, title: 2}",
         {1, 10},
         "a quotation mark is missing: texts and keys are written in \"...\""},
        {"text without quotes",
         "{\"title\": Restart}",
         {1, 11},
         "a quotation mark is missing: texts and keys are written in \"...\""},
        {"single quotes", "{'a': 1}", {1, 2}, "JSON strings take double quotes: \"...\""},
        {"misspelt literal",
         "{\"\xC3\xA9\": tru}",
         {1, 7},
         "true, false and null are written in full, in small letters"},
        {"unclosed bracket",
         "{\"elements\": [\n",
         {2, 1},
         "the text ends too early: a closing ] is missing"},
        {"byte-order mark",
         "\xEF\xBB\xBF{}",
         {1, 1},
         "save the file as UTF-8 without a byte-order mark"},
        {"text after the value",
         "{\"a\": 1}\n}",
         {2, 1},
         "the description ends with the } that closes its first {: remove what follows"},
        {"another fault", "{\"a\": -}", {1, 8}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        check(c.bytes);
        EXPECT_FALSE(report_.readable);
        ASSERT_EQ(report_.problems.size(), 1u);
        const Problem& problem = report_.problems[0];
        EXPECT_EQ(std::pair(problem.place.line, problem.place.column),
                  std::pair(c.place.line, c.place.column));
        EXPECT_EQ(problem.hint, c.hint);
        ASSERT_EQ(problem.details.size(), 1u);
        // A detail with the parser's own line and column could contradict the place compared
        // above.
        EXPECT_EQ(problem.details[0].find("line "), std::string::npos) << problem.details[0];
    }
}

// The dialog's log says why with a detail line; so does the checker.
TEST_F(Check, SaysWhyAPatternIsRefused) {
    // In a{2,1} the lower bound of the repetition is above the upper one, so the pattern is
    // invalid. The test asks for some reason, not for its wording.
    check(R"({"elements": [{"type": "input", "options": {"pattern": "a{2,1}"}}]})");
    ASSERT_EQ(report_.problems.size(), 1u);
    ASSERT_EQ(report_.problems[0].details.size(), 1u);
    EXPECT_FALSE(report_.problems[0].details[0].empty());
}

TEST_F(Check, WarnsOfZerosThatTheDialogTakesForUnset) {
    // 0 and 0.0 both count as unset, and the message writes either as 0. Each warning says what
    // the dialog does instead of taking the zero. The second check below marks the limits of the
    // rule: a zero padding, fontsize or timeout is a real value, and the string "0" as a
    // wraplength is not treated as the number 0.
    EXPECT_EQ(check(R"({"window_width": 0, "window_height": 0.0,
        "countdown": {"seconds": 0}, "elements": [
        {"type": "textarea", "name": "a", "options": {"lines": 0}},
        {"type": "input", "name": "b", "options": {"max_length": 0}},
        {"type": "text", "options": {"wraplength": 0}}]})"),
              (Lines{"1:2 warning window_width 0 counts as unset: the window takes its default "
                     "size [/window_width] (give a whole number from 1 to 32767)",
                     "1:21 warning window_height 0 counts as unset: the window takes its default "
                     "size [/window_height] (give a whole number from 1 to 32767)",
                     "2:23 warning seconds 0 counts as unset: the dialog sets no timer "
                     "[/countdown/seconds] (give a whole number from 1 to 315360000)",
                     "3:55 warning lines 0 counts as unset: the area is 4 lines high "
                     "[/elements/0/options/lines] (give a whole number from 1 to 100)",
                     "4:52 warning max_length 0 counts as unset: the text has no length limit "
                     "[/elements/1/options/max_length] (give a whole number from 1 to 1000000)",
                     "5:38 warning wraplength 0 counts as unset: the text wraps at the width "
                     "that the dialog works out, not never [/elements/2/options/wraplength] "
                     "(give the wrap length in pixels)"}));
    // Zeros that the dialog takes as they are, and values that aren't zero.
    EXPECT_EQ(check(R"({"elements": [
        {"type": "text", "options": {"padding": 0, "fontsize": 0, "wraplength": "0"}},
        {"type": "button", "action": "reboot", "options": {"timeout": 0, "padding": 0}},
        {"type": "textarea", "options": {"lines": 1}}]})"),
              Lines{});
}

TEST_F(Check, WarnsOfTextThatStandsOutTooLittle) {
    const std::string dark = R"("options": {"background": "#202020"})";
    // The ratios fit the WCAG formula: the lighter luminance plus 0.05, divided by the darker plus
    // 0.05. Yellow has a luminance of 0.9278 and white of 1, so yellow on white comes to 1.05 /
    // 0.9778, about 1.07. The expected text says 1.0, and #696969 on #202020, about 2.97, reads
    // 2.9. The ratio is cut after one decimal, not rounded, so a value just below 4.5 is not shown
    // as 4.5.
    const struct {
        const char* what;
        std::string text;
        // The place is a key that the description sets: the window's background while the
        // foreground is the default, the foreground when that alone is set. A Heading has its own
        // colour, #434343, so a white window foreground doesn't help it on navy. A button's text
        // is white by default and is held against background_active as well as background.
        Lines expected;
    } cases[] = {
        {"a dark window with the default foreground",
         "{" + dark + "}",
         {"1:14 warning Text in #696969 on #202020 has a contrast of 2.9:1, below the 4.5:1 that "
          "makes it readable [/options/background] (the default foreground is #696969: set a "
          "\"foreground\" that stands out)"}},
        {"a dark window with a light foreground",
         R"({"options": {"background": "#202020", "foreground": "gray90"}})",
         {}},
        {"a light foreground on the default background",
         R"({"options": {"foreground": "yellow"}})",
         {"1:14 warning Text in yellow on white has a contrast of 1.0:1, below the 4.5:1 that "
          "makes it readable [/options/foreground] (choose a foreground and a background further "
          "apart)"}},
        {"a heading keeps its own colour",
         R"({"options": {"background": "navy", "foreground": "white"},
             "elements": [{"type": "text", "options": {"style": "Heading"}}]})",
         {"2:56 warning Text in #434343 on navy has a contrast of 1.6:1, below the 4.5:1 that "
          "makes it readable [/elements/0/options/style] (set a \"foreground\" or "
          "\"background\" that stands out)"}},
        {"a text's own background under the window's foreground",
         R"({"elements": [{"type": "text", "options": {"background": "dark slate gray"}}]})",
         {"1:44 warning Text in #696969 on dark slate gray has a contrast of 1.6:1, below the "
          "4.5:1 that makes it readable [/elements/0/options/background] (set a \"foreground\" "
          "or \"background\" that stands out)"}},
        {"a button's own background under its white text",
         R"({"elements": [{"type": "button", "options": {"background": "gold"}}]})",
         {"1:46 warning Text in white on gold has a contrast of 1.4:1, below the 4.5:1 that makes "
          "it readable [/elements/0/options/background] (set a \"foreground\" or \"background\" "
          "that stands out)"}},
        {"a button's text on its colour under the pointer",
         R"({"elements": [{"type": "button", "options": {"background": "black",
             "background_active": "#f0f0f0"}}]})",
         {"2:14 warning Text in white on #f0f0f0 has a contrast of 1.1:1, below the 4.5:1 that "
          "makes it readable [/elements/0/options/background_active] (set a "
          "\"background_active\" that the text stands out from)"}},
        {"the defaults",
         R"({"elements": [{"type": "text", "options": {"style": "Heading"}},
             {"type": "button", "options": {"fontsize": 20}}]})",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(c.text), c.expected);
    }
}

TEST_F(Check, ElementsBeyondTheGridLimit) {
    std::string row = R"({"type": "horizontal_layout", "elements": [)";
    // The row gets 10001 entries. The first is written without a comma before it, which JSON would
    // refuse.
    for (int i = 0; i < 10001; ++i) row += i ? R"(, {"type": "text"})" : R"({"type": "text"})";
    row += "]}";
    std::string text = R"({"elements": [)" + row;
    // What lies beyond the limit is never built, so the dialog says nothing more about it.
    for (int i = 1; i < 10000; ++i) text += R"(, {"type": "Text"})";
    text += "]}";
    check(text);
    std::vector<std::string> grid_lines;
    for (const Problem& problem : report_.problems) {
        if (problem.message.starts_with("Unable to show elements")) {
            grid_lines.push_back(problem.pointer + " " + problem.message);
        }
    }
    // The limit holds for each list by itself, and entries count from 0, so entry 9999 is the
    // first one left out. The row has 10001 entries and loses 2. The outer list has the row and
    // 9999 more, 10000 in all, and loses 1.
    EXPECT_EQ(grid_lines,
              (Lines{"/elements/0/elements/9999 Unable to show elements beyond the first 9999 of a "
                     "list, the toolkit's grid limit: 2 left out",
                     "/elements/9999 Unable to show elements beyond the first 9999 of a list, the "
                     "toolkit's grid limit: 1 left out"}));
    // Outer entries 1 to 9998 lie within the limit, and each brings an error for its unknown type.
    // Entry 9999 has the same wrong type but lies beyond the limit, so it adds none. The other 2
    // are the limit errors.
    EXPECT_EQ(report_.problems.size(), 9998u + 2u);
}

// The accessibility warnings come after the checker's own at the same place, for the top-level
// elements beyond the grid limit too, and a text element names the field after it across rows.
TEST_F(Check, AccessibilityWarningsJoinTheChecksInTheTextsOrder) {
    // The text "N" names the input b, so b is missing from the expected lines. The image in the
    // row has neither a source nor an alt and draws a warning from each set of checks at the same
    // place, 3:46.
    std::string text =
        "{\"elements\": [{\"type\": \"input\", \"name\": \"a\"},\n"
        "  {\"type\": \"text\", \"text\": \"N\"}, {\"type\": \"input\", \"name\": \"b\"},\n"
        "  {\"type\": \"horizontal_layout\", \"elements\": [{\"type\": \"image\"}, "
        "{\"type\": \"textarea\", \"name\": \"c\"}]},\n"
        "  {\"type\": \"checkbox\", \"name\": \"d\"}";
    // These texts are entries 5 to 9999. The input e and the image follow as 10000 and 10001, so
    // the list has 10002 entries, 3 over the limit. Each text takes 31 characters with its comma
    // and space, and the checkbox ends at column 35, so entry 9999 starts at 35 + 9994 * 31 + 3 =
    // 309852.
    for (int i = 5; i < 10000; ++i) text += ", {\"type\": \"text\", \"text\": \"t\"}";
    text +=
        ",\n  {\"type\": \"input\", \"name\": \"e\"}, {\"type\": \"image\", \"url\": "
        "\"http://x\"}]}";
    const std::string label =
        " (give it \"options\": {\"label\": ...} or a text element before it)";
    const std::string alt = " (give it \"options\": {\"alt\": ...} unless it is decorative)";
    // The input e brings no line: the text at entry 9999 names it, although both lie beyond the
    // limit. The image behind it is warned of, so the accessibility walk goes on past the entries
    // that the dialog shows.
    EXPECT_EQ(check(text, true),
              (Lines{"1:15 warning The input has no accessible name but its answer name "
                     "[/elements/0]" +
                         label,
                     "3:46 warning No image source found [/elements/3/elements/0] (give the image "
                     "a url or a file)",
                     "3:46 warning The image has no alt: screen readers pass it by "
                     "[/elements/3/elements/0]" +
                         alt,
                     "3:65 warning The textarea has no accessible name but its answer name "
                     "[/elements/3/elements/1]" +
                         label,
                     "4:3 warning The checkbox has no accessible name but its answer name "
                     "[/elements/4]" +
                         label,
                     "4:309852 error Unable to show elements beyond the first 9999 of a list, the "
                     "toolkit's grid limit: 3 left out [/elements/9999]",
                     "5:35 warning The image has no alt: screen readers pass it by "
                     "[/elements/10001]" +
                         alt}));
}

// A row too large to be held built whole is checked and walked for accessibility element by
// element, beyond the grid limit too.
TEST_F(Check, ALargeRowIsCheckedAsAnyOther) {
    std::string text =
        R"({"elements": [{"type": "horizontal_layout", "elements": [{"type": "image"})";
    // Entry 0 is the image and these are entries 1 to 9999, so the last of them is the first
    // beyond the limit. Each takes 45 characters and the image ends at column 74, which puts the
    // limit error at 74 + 9998 * 45 + 3 = 449987.
    for (int i = 0; i < 9999; ++i) text += R"(, {"type": "text", "text": "some words here"})";
    text += R"(, {"type": "input", "name": "n"})";
    // The input n is entry 10000 and takes its name from the text before it. These texts are
    // entries 10001 to 12000, and the closing image is 12001. The row thus has 12002 entries, of
    // which 2003 are left out.
    for (int i = 0; i < 2000; ++i) text += R"(, {"type": "text", "text": "more words"})";
    text += R"(, {"type": "image", "url": "https://x.org/a.png"}]},)"
            "\n"
            R"( {"type": "input", "name": "m"}]})";
    // The first image lacks a source and an alt and gets two warnings; the last one has a url and
    // gets one. The input m comes after the row, and the texts inside the row do not name it.
    EXPECT_EQ(
        check(text, true),
        (Lines{"1:58 warning No image source found [/elements/0/elements/0] (give the image a "
               "url or a file)",
               "1:58 warning The image has no alt: screen readers pass it by "
               "[/elements/0/elements/0] (give it \"options\": {\"alt\": ...} unless it is "
               "decorative)",
               "1:449987 error Unable to show elements beyond the first 9999 of a list, the "
               "toolkit's grid limit: 2003 left out [/elements/0/elements/9999]",
               "1:530064 warning The image has no alt: screen readers pass it by "
               "[/elements/0/elements/12001] (give it \"options\": {\"alt\": ...} unless it "
               "is decorative)",
               "2:2 warning The input has no accessible name but its answer name "
               "[/elements/1] (give it \"options\": {\"label\": ...} or a text element before "
               "it)"}));
}

}  // namespace
