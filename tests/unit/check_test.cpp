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

class Check : public testing::Test {
  protected:
    void SetUp() override { setenv("LC_ALL", "C.UTF-8", 1); }

    // The problems as "LINE:COLUMN SEVERITY MESSAGE [POINTER] (HINT)", in the order reported.
    std::vector<std::string> check(const std::string& text) {
        report_ = check_description(folder_.write("user_context_data.json", text).string());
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
    EXPECT_EQ(check(R"({"title": "T", "window_width": 500, "options": {"background": "alice blue",
        "foreground": "#0271b9", "position": "center"}, "elements": [
        {"type": "text", "text": "t", "options": {"style": "Heading", "justify": "center",
         "background": "LightGoldenrodYellow", "wraplength": "300", "fontsize": 12}},
        {"type": "button", "action": "reboot", "options": {"background": "gray50",
         "timeout": 30}},
        {"type": "image", "file": "logo.png"}, {"type": "image", "url": "https://x.org/a.png"},
        {"type": "horizontal_layout", "elements": [{"type": "input", "name": "a"}]},
        {"type": "input", "name": "b", "value": 3},
        {"type": "button", "text": {"en_GB": "Later", "de": "Sp\u00e4ter"}}]})"),
              Lines{});
    EXPECT_TRUE(report_.readable);
}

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
        {"text options",
         R"({"elements": [{"type": "text", "options": {"justify": 7, "wraplength": "wide",
                          "foreground": "blu"}}]})",
         {"1:44 error Unknown justify 7 [/elements/0/options/justify]",
          "1:58 error Invalid wraplength \"wide\": expected a number from -100000 to 100000 or "
          "a string of digits up to 100000 [/elements/0/options/wraplength]",
          "2:27 error Invalid foreground \"blu\": expected a value the toolkit takes "
          "[/elements/0/options/foreground]"}},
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
        {"image addresses that are no web address",
         R"({"elements": [{"type": "image", "url": "ftp://h/x.png"},
                          {"type": "image", "url": "h/x.png"}]})",
         {"1:33 error Unable to load image ftp://h/x.png [/elements/0/url] (Protocol \"ftp\" "
          "not supported: only http and https are taken)",
          "2:45 error Unable to load image h/x.png [/elements/1/url] (The address names no "
          "protocol: only http and https are taken)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(c.text), c.expected);
    }
}

TEST_F(Check, WarnsOfWhatTheDialogSilentlyIgnores) {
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
    EXPECT_EQ(check(R"({"countdown": {"seconds": 300,
        "then": {"action": "open_url", "actoin": "close"}}})"),
              (Lines{"2:9 error No url to open [/countdown/then]",
                     "2:40 warning Unknown key \"actoin\": the dialog ignores it "
                     "[/countdown/then/actoin] (did you mean \"action\"?)"}));
    EXPECT_EQ(check(R"({"countdown": {"seconds": 3, "then": {"action": "Close", "name": 1,
        "options": {"timeout": 1, "tiemout": 2}}}})"),
              (Lines{"1:39 warning Unknown action Close: the countdown only logs that it "
                     "pressed [/countdown/then/action] (did you mean \"close\"?)",
                     "2:35 warning Unknown key \"tiemout\": the dialog ignores it "
                     "[/countdown/then/options/tiemout] (did you mean \"timeout\"?)"}));
    EXPECT_EQ(check(R"({"countdown": {"text": "{remaining}"}})"),
              (Lines{"1:2 warning A countdown without seconds: the dialog sets no timer "
                     "[/countdown] (give it \"seconds\": 300)"}));
}

TEST_F(Check, PlacesKeysPastEscapesWideCharactersAndDuplicates) {
    // Columns count characters; a key named twice is placed where the later one stands; "~"
    // and "/" are escaped in the pointer.
    EXPECT_EQ(check("{\"title\": \"\xC3\xA9\xE2\x82\xAC\", \"a/b~\": 1,\n"
                    "  \"elements\": [], \"elements\": [{\"type\": \"t\\u00e9xt\"}]}"),
              (Lines{"1:17 warning Unknown key \"a/b~\": the dialog ignores it [/a~1b~0]",
                     "2:33 error Unknown type t\xC3\xA9xt [/elements/0/type] (did you mean "
                     "\"text\"?)"}));
}

TEST_F(Check, PlacesProblemsBesideAValueOfAnyDepth) {
    // A pointer is made for every value on the way down: one path for all depths, not a copy
    // of it at each level, which 100,000 levels turn into gigabytes.
    constexpr std::size_t DEPTH = 100000;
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
    EXPECT_EQ(found[0], "1:2 warning Unknown key \"" + std::string(200, 'k') +
                            "...\": the dialog ignores it [/" + key + "]");
}

TEST_F(Check, RowsDeeperThanTheDialogShows) {
    std::string text = "{\"elements\": [";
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
    const struct {
        const char* what;
        std::string bytes;
        const char* detail_part;
    } cases[] = {
        {"malformed", "{\"a\": }", "at byte 7"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "byte-order mark"},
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
    }
    check("[1]");
    EXPECT_TRUE(report_.readable);
    ASSERT_EQ(report_.problems.size(), 1u);
    EXPECT_EQ(report_.problems[0].message.rfind("Invalid user_context_data ", 0), 0u);
}

}  // namespace

namespace {

// The schema that editors use names exactly the keys that the checker knows, in each place.
TEST(CheckSchema, KnowsTheCheckersKeys) {
    const Json schema = Json::parse(
        support::read_file(std::string(TEST_SOURCE_DIR) + "/docs/user_context_data.schema.json"));
    const Json& defs = schema["$defs"];
    auto keys_of = [](const Json& object) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : object["properties"].items()) keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    const std::map<std::string, const Json*> schema_places = {
        {"description", &schema},
        {"options", &defs["windowOptions"]},
        {"text", &defs["text"]},
        {"text options", &defs["textOptions"]},
        {"button", &defs["button"]},
        {"button options", &defs["buttonOptions"]},
        {"image", &defs["image"]},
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
    };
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
