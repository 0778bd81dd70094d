// Checked inputs, checkboxes, choices and text areas built in process: what an answering press
// lets through, what the widgets show, and what each puts into the answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "gui/gui_fixture.hpp"
#include "support/log_lines.hpp"
#include "support/scoped_env.hpp"

namespace {

// Drives the interactive elements from description to answer: JSON becomes real Tk widgets, a test
// edits them by Tk commands or through the App's text variables, then presses a button and
// compares widgets, log and answers. Built carries the dialog between these steps, and
// build_with_button puts the answering button last, where press() expects it. The name "b" in
// answer_dict then shows that a press went through. An element's live value can be read at any
// time with answer(), while the whole record needs press() first and write_answer_file() after it.
// The tables run one parameterized test per row.
const Json ANSWER_BUTTON = {
    {"type", "button"}, {"action", "answer_to_server"}, {"name", "b"}, {"value", "v"}};

// Tests that need another button fill this by hand. They too must put the button last in the
// description and read `widgets` after the build, because press() invokes whatever stands at the
// end.
struct Built {
    BuiltDialog dialog;
    std::vector<std::string> widgets;  // on the content panel, in build order

    // Presses the last widget, the answering button, and returns the log of the press.
    std::vector<std::string> press() {
        // Tk's invoke runs the button's command before it returns, so the log is complete and the
        // answer already decided when the capture ends.
        return captured_log([&] { dialog.text({widgets.back(), "invoke"}); });
    }
    // Looks for the button's own name, so it means something only with ANSWER_BUTTON in the
    // dialog. Tests with other buttons look at the log or at the whole answer_dict instead.
    bool answered() const { return dialog.app->answer_dict.find("b") != nullptr; }
    // Reads the value from the element's variable without a press or a check, so an invalid input
    // has an answer here too. The name must be that of a built element.
    Json answer(const Json& name) const {
        return dialog.app->text_vars.find(name)->get()->answer();
    }
    // Asks for the widget that has, or would get, the focus when the window is active, so the
    // result doesn't depend on the X server having given the window the focus.
    std::string last_focus() { return dialog.text({"focus", "-lastfor", "."}); }
};

// Takes the elements by value and appends a deep copy of the shared button. The widget paths can
// be listed only after the build, in which Tk creates them.
Built build_with_button(Json elements) {
    elements.push_back(deep_copy(ANSWER_BUTTON));
    Built built{build_dialog({{"elements", std::move(elements)}}), {}};
    built.widgets = built.dialog.grid_children(built.dialog.app->data_panel);
    return built;
}

// Compares whole lines, so an expected line must be given with its "INFO:root:" prefix.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One row of the rule table. `options` may also carry a "value", which is no option but the
// element's first text; the test moves it to its place.
struct RuleCase {
    const char* name;
    Json options;
    Json text;  // null: the input keeps its first text
    bool answered;
};

// Names the row in a failure message, where GoogleTest would otherwise print the struct's bytes.
void PrintTo(const RuleCase& c, std::ostream* out) {
    *out << c.name;
}

class InputRule : public testing::TestWithParam<RuleCase> {};

// An input with `options` holding `text` when the answering button is pressed.
TEST_P(InputRule, DecidesWhetherThePressAnswers) {
    const RuleCase& c = GetParam();
    Json input = {{"type", "input"}, {"name", "n"}, {"options", deep_copy(c.options)}};
    // The row pattern_first_text, {"pattern": "[0-9]+", "value": "abc"}, becomes an input with the
    // value "abc" and the pattern alone in its options. Left among the options, the text wouldn't
    // be where the other descriptions here give it.
    if (c.options.contains("value")) {
        input["value"] = c.options["value"];
        input["options"].erase("value");
    }
    Built built = build_with_button(Json::array({std::move(input)}));
    // A null text differs from "": null leaves the first text or the placeholder as built, while
    // "" is set like any other text.
    if (c.text.is_string())
        built.dialog.app->text_vars.find("n")->get()->set(c.text.get<std::string>());
    const std::vector<std::string> log = built.press();
    EXPECT_EQ(built.answered(), c.answered);
    // Refusal and quitting must exclude each other: a refused press logs the input's name and
    // leaves the dialog open, an accepted one goes on to quit.
    EXPECT_EQ(contains(log, "INFO:root:answer refused: the input n is not valid"), !c.answered);
    EXPECT_EQ(contains(log, "INFO:root:calling quit"), c.answered);
}

// A single space satisfies `required`, so texts aren't trimmed. An empty optional input passes any
// pattern, while ".*" doesn't excuse an empty required one. Patterns must match the whole text:
// "1234" fails "[0-9]{3}". Lengths count characters, not bytes: the three characters of
// max_length_reached take nine bytes and still fit a limit of 3. In pattern_counts_characters the
// dot has to take a three-byte character; its text is split before the 7, which would otherwise be
// read as part of the hex escape. A pattern or limit that can't be used counts as none, so the
// press answers.
INSTANTIATE_TEST_SUITE_P(
    Table, InputRule,
    testing::Values(
        RuleCase{"unchecked_empty", Json::object(), "", true},
        RuleCase{"required_empty", {{"required", true}}, "", false},
        RuleCase{"required_filled", {{"required", true}}, " ", true},
        RuleCase{"required_false_empty", {{"required", false}}, "", true},
        RuleCase{"required_wrong_type_is_off", {{"required", "yes"}}, "", true},
        RuleCase{"pattern_optional_empty", {{"pattern", "[0-9]{3}"}}, "", true},
        RuleCase{"pattern_matches_whole", {{"pattern", "[0-9]{3}"}}, "123", true},
        RuleCase{"pattern_part_only", {{"pattern", "[0-9]{3}"}}, "1234", false},
        RuleCase{"pattern_too_short", {{"pattern", "[0-9]{3}"}}, "12", false},
        RuleCase{"pattern_required_empty", {{"pattern", ".*"}, {"required", true}}, "", false},
        RuleCase{"pattern_counts_characters",
                 {{"pattern", "\xC3\xA9.\\d"}},
                 "\xC3\xA9\xE2\x82\xAC"
                 "7",
                 true},
        RuleCase{"pattern_case_matters", {{"pattern", "[a-z]+"}}, "ABC", false},
        RuleCase{"pattern_alternatives", {{"pattern", "yes|no"}}, "no", true},
        RuleCase{"pattern_broken_is_none", {{"pattern", "([0-9]"}}, "x", true},
        RuleCase{"pattern_back_reference_is_none", {{"pattern", "(a)\\1"}}, "b", true},
        RuleCase{"pattern_first_text", {{"pattern", "[0-9]+"}, {"value", "abc"}}, nullptr, false},
        RuleCase{"max_length_reached",
                 {{"max_length", 3}},
                 "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                 true},
        RuleCase{
            "max_length_first_text_beyond", {{"max_length", 3}, {"value", "abcd"}}, nullptr, false},
        RuleCase{"max_length_wrong_type_is_none",
                 {{"max_length", "3"}, {"value", "abcd"}},
                 nullptr,
                 true},
        RuleCase{"secret_required_empty", {{"secret", true}, {"required", true}}, "", false},
        RuleCase{"placeholder_is_no_text",
                 {{"placeholder", "name"}, {"required", true}},
                 nullptr,
                 false}),
    [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

// One element with a value it can't use, and the complete list of errors expected for it, in
// order.
struct ReadCase {
    const char* name;
    Json element;
    std::vector<std::string> errors;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class ExtensionValue : public testing::TestWithParam<ReadCase> {};

// Wrong-typed values log the Invalid line and take the default; the element is still built.
TEST_P(ExtensionValue, LogsWhatItCantTake) {
    const ReadCase& c = GetParam();
    BuiltDialog dialog = build_dialog({{"elements", Json::array({deep_copy(c.element)})}});
    // The lists are compared whole, so a second complaint about the same value fails the test just
    // as a missing one does.
    EXPECT_EQ(support::errors_besides_icon(dialog.log), c.errors);
    // No button is added here, so the one grid child is the element itself, built in spite of its
    // bad value.
    EXPECT_EQ(dialog.grid_children(dialog.app->data_panel).size(), 1u);
}

// The numbers lie outside the ranges that the messages state: -1 is below 1, 1000 above 100, and
// 501 characters are one more than a pattern may have. A long value is cut in the log: the opening
// quote and 199 letters make 200 characters, then "..." stands in place of the rest and the
// closing quote. A bad entry in a choice is reported alone, as 2 and not as ["a", 2].
INSTANTIATE_TEST_SUITE_P(
    Table, ExtensionValue,
    testing::Values(
        ReadCase{
            "pattern_broken",
            {{"type", "input"}, {"options", {{"pattern", "(["}}}},
            {R"(ERROR:root:Invalid pattern "([": expected a regular expression of up to 500 characters without back-references or lookaheads)"}},
        ReadCase{"pattern_too_long",
                 {{"type", "input"}, {"options", {{"pattern", std::string(501, 'a')}}}},
                 {"ERROR:root:Invalid pattern \"" + std::string(199, 'a') +
                  "...: expected a regular expression of up to 500 characters without "
                  "back-references or lookaheads"}},
        ReadCase{"required_string",
                 {{"type", "input"}, {"options", {{"required", "yes"}}}},
                 {R"(ERROR:root:Invalid required "yes": expected true or false)"}},
        ReadCase{"secret_number",
                 {{"type", "input"}, {"options", {{"secret", 1}}}},
                 {"ERROR:root:Invalid secret 1: expected true or false"}},
        ReadCase{"max_length_negative",
                 {{"type", "input"}, {"options", {{"max_length", -1}}}},
                 {"ERROR:root:Invalid max_length -1: expected a whole number from 1 to 1000000"}},
        ReadCase{"message_number",
                 {{"type", "input"}, {"options", {{"message", 5}}}},
                 {"ERROR:root:Invalid message 5: expected a string"}},
        ReadCase{"checkbox_value",
                 {{"type", "checkbox"}, {"value", "yes"}},
                 {R"(ERROR:root:Invalid value "yes": expected true or false)"}},
        ReadCase{"choice_values_object",
                 {{"type", "choice"}, {"values", Json::object({{"a", 1}})}},
                 {R"(ERROR:root:Invalid values {"a": 1}: expected an array)"}},
        ReadCase{
            "choice_entry_number",
            {{"type", "choice"}, {"values", {"a", 2}}},
            {"ERROR:root:Invalid values 2: expected a string or an object with a string answer"}},
        ReadCase{"choice_value_unknown",
                 {{"type", "choice"}, {"values", {"a"}}, {"value", "b"}},
                 {R"(ERROR:root:Invalid value "b": expected one of the choice's values)"}},
        ReadCase{"choice_style_unknown",
                 {{"type", "choice"}, {"options", {{"style", "list"}}}},
                 {"ERROR:root:Unknown style list"}},
        ReadCase{"textarea_lines",
                 {{"type", "textarea"}, {"options", {{"lines", 1000}}}},
                 {"ERROR:root:Invalid lines 1000: expected a whole number from 1 to 100"}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Three checked inputs, of which the first is valid: this shows that the focus goes to the first
// invalid input, not simply to the first one, and that the messages of all the invalid ones appear
// together.
TEST(CheckedInput, ARefusedPressShowsTheMessagesAndFocusesTheFirstInvalidInput) {
    Built built = build_with_button(Json::parse(R"([
        {"type": "input", "name": "ok", "value": "1", "options": {"required": true}},
        {"type": "input", "name": "code", "options": {"pattern": "[0-9]+", "message": "Digits only"}},
        {"type": "input", "name": "who", "options": {"required": true, "message": "Your name"}}])"));
    auto& app = *built.dialog.app;
    app.text_vars.find("code")->get()->set("x");
    // An input with a required or pattern rule sits on the panel inside a holder, whose grid has
    // the entry first and the message after it. Inputs without these rules, as in the placeholder
    // and max_length tests below, stand on the panel directly.
    const std::string code_holder = built.widgets[1];
    const std::string who_holder = built.widgets[2];
    // The grid lists just the widgets it currently manages, so a hidden message leaves one part
    // and a shown one makes two.
    auto message_shown = [&](const std::string& holder) {
        const std::vector<std::string> parts = built.dialog.grid_children(holder);
        return parts.size() == 2;
    };
    // Both inputs are invalid already, one holding "x" and the other empty, but messages wait for
    // a refused press.
    EXPECT_FALSE(message_shown(code_holder));
    EXPECT_FALSE(message_shown(who_holder));
    built.press();
    EXPECT_FALSE(built.answered());
    EXPECT_TRUE(message_shown(code_holder));
    EXPECT_TRUE(message_shown(who_holder));
    const std::string code_entry = built.dialog.grid_children(code_holder)[0];
    // The focus is on the entry within the holder, where the user can type at once, not on the
    // holder.
    EXPECT_EQ(built.last_focus(), code_entry);
    EXPECT_EQ(built.dialog.cget(built.dialog.grid_children(code_holder)[1], "-text"),
              "Digits only");
    EXPECT_EQ(built.dialog.cget(built.dialog.grid_children(code_holder)[1], "-style"),
              "Invalid.Small.TLabel");
    // Each message follows its own input's text from then on.
    app.text_vars.find("code")->get()->set("42");
    // Setting the variable is enough to hide the message; no press or event comes between. The
    // other input is still empty, so its message stays.
    EXPECT_FALSE(message_shown(code_holder));
    EXPECT_TRUE(message_shown(who_holder));
    app.text_vars.find("who")->get()->set("Ann");
    EXPECT_FALSE(message_shown(who_holder));
    // The earlier refusal leaves nothing behind that blocks a later press: with "1", "42" and
    // "Ann" the same dialog answers.
    built.press();
    EXPECT_TRUE(built.answered());
}

// One locale and the two texts expected under it, which can fall back differently because the
// built-in messages and the description's message don't cover the same languages.
struct DefaultMessage {
    const char* lc_all;
    const char* required;  // the built-in message
    const char* given;     // the entry of a translated message that lacks the user's language
};

// A required field without a message of its own shows the built-in one in the user's language,
// and only while it is empty: it speaks of nothing but emptiness. A translated message that lacks
// the user's language falls back as every translated text does.
TEST(CheckedInput, ARequiredFieldWithoutAMessageShowsTheBuiltInOneWhileEmpty) {
    // German has a built-in message, but the description's one has just "fr" and "en", so it falls
    // back to English, "Needed". fr_CA finds the plain "fr" in both. Japanese is in neither, and
    // the C locale names no language, so both show English.
    const std::vector<DefaultMessage> cases = {
        {"de_DE.UTF-8", "Dieses Feld ist erforderlich.", "Needed"},
        {"C", "This field is required.", "Needed"},
        {"fr_CA.UTF-8", "Ce champ est obligatoire.", "Obligatoire"},
        {"ja_JP.UTF-8", "This field is required.", "Needed"},
    };
    // The other locale variables are unset so that LC_ALL alone picks the language, whatever the
    // environment of the test run holds.
    support::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    support::ScopedEnv language("LANGUAGE", std::nullopt);
    support::ScopedEnv lang("LANG", std::nullopt);
    for (const DefaultMessage& c : cases) {
        SCOPED_TRACE(c.lc_all);
        // Set before the build and kept until the end of the round, so the dialog is built and
        // pressed under the same locale.
        support::ScopedEnv all("LC_ALL", std::string(c.lc_all));
        Built built = build_with_button(Json::parse(R"([
            {"type": "input", "name": "code", "options": {"required": true, "pattern": "[0-9]+"}},
            {"type": "choice", "name": "c", "values": ["x"], "options": {"required": true}},
            {"type": "input", "name": "m", "options": {"required": true,
             "message": {"fr": "Obligatoire", "en": "Needed"}}}])"));
        BuiltDialog& d = built.dialog;
        // Gives no value while the message is hidden, so one comparison checks both that it shows
        // and what it says.
        auto message = [&](const std::string& holder) -> std::optional<std::string> {
            const std::vector<std::string> parts = d.grid_children(holder);
            if (parts.size() != 2) return std::nullopt;
            return d.cget(parts[1], "-text");
        };
        built.press();
        EXPECT_FALSE(built.answered());
        EXPECT_EQ(message(built.widgets[0]), c.required);
        EXPECT_EQ(message(built.widgets[1]), c.required);
        EXPECT_EQ(message(built.widgets[2]), c.given);
        EXPECT_EQ(d.cget(d.grid_children(built.widgets[0])[1], "-style"), "Invalid.Small.TLabel");
        // Not empty, and still failing its pattern: the built-in message says nothing of that.
        d.app->text_vars.find("code")->get()->set("x");
        EXPECT_EQ(message(built.widgets[0]), std::nullopt);
        // Emptying the field brings the message back without another press: after a refusal it
        // follows the text in both directions.
        d.app->text_vars.find("code")->get()->set("");
        EXPECT_EQ(message(built.widgets[0]), c.required);
        // A choice's variable holds the position of the chosen entry, not its text: "0" is the
        // first entry, "x".
        d.app->text_vars.find("c")->get()->set("0");
        EXPECT_EQ(message(built.widgets[1]), std::nullopt);
        d.app->quit();
    }
}

// The input is required and empty, so an answering press would be refused. The actions here must
// run all the same, even "anything", and of the four just "close" may quit.
TEST(CheckedInput, CloseAndOtherActionsAreNeverBlocked) {
    for (const char* action : {"close", "help", "open_url", "anything"}) {
        SCOPED_TRACE(action);
        Json elements = Json::parse(R"([{"type": "input", "options": {"required": true}}])");
        elements.push_back({{"type", "button"}, {"action", action}});
        // Built by hand, since build_with_button would put its own button last and press() would
        // then invoke that one.
        Built built{build_dialog({{"elements", std::move(elements)}}), {}};
        built.widgets = built.dialog.grid_children(built.dialog.app->data_panel);
        const std::vector<std::string> log = built.press();
        EXPECT_TRUE(support::lines_starting(log, "INFO:root:answer refused").empty());
        EXPECT_EQ(contains(log, "INFO:root:calling quit"), std::string(action) == "close");
    }
}

// A reboot answers as well, so it is checked like an answering press. The refusal has to be the
// first line logged, before any step of the action, and nothing may be recorded.
TEST(CheckedInput, ARebootPressWithAnInvalidInputStartsNothing) {
    Built built{build_dialog({{"elements", Json::parse(R"([
        {"type": "input", "name": "n", "options": {"required": true}},
        {"type": "button", "action": "reboot"}])")}}),
                {}};
    built.widgets = built.dialog.grid_children(built.dialog.app->data_panel);
    const std::vector<std::string> log = built.press();
    EXPECT_EQ(log.front(), "INFO:root:answer refused: the input n is not valid");
    EXPECT_FALSE(contains(log, "INFO:root:reboot_now_action"));
    EXPECT_TRUE(built.dialog.app->answer_dict.empty());
}

TEST(CheckedInput, ThePlaceholderShowsOnlyOverAnEmptyUnfocusedEntry) {
    Built built = build_with_button(
        Json::parse(R"([{"type": "input", "name": "n", "options": {"placeholder": "Your name"}},
                        {"type": "input", "name": "m"}])"));
    BuiltDialog& d = built.dialog;
    const std::string entry = built.widgets[0];
    // The hint lies over the entry by Tk's place manager, so grid_children wouldn't find it; it is
    // asked for with "place slaves" while it is still shown.
    const std::vector<std::string> placed = [&] {
        std::vector<std::string> out;
        for (const tk::Obj& w :
             d.app->interp->list_of(d.app->interp->call({"place", "slaves", entry}))) {
            out.push_back(d.app->interp->text_of(w));
        }
        return out;
    }();
    ASSERT_EQ(placed.size(), 1u);
    const std::string hint = placed[0];
    EXPECT_EQ(d.cget(hint, "-text"), "Your name");
    EXPECT_EQ(d.style_value("Placeholder.TLabel", "-foreground"), "#8c8c8c");
    // Tk names no manager for a widget that was taken off its place, so this turns false when the
    // hint is hidden, though the widget still exists.
    auto shown = [&] { return d.text({"winfo", "manager", hint}) == "place"; };
    EXPECT_TRUE(shown());
    // The entry has no focus forced on it yet, so here the text alone hides the hint, and deleting
    // it brings the hint back.
    d.text({entry, "insert", "end", "A"});
    EXPECT_FALSE(shown());
    d.text({entry, "delete", 0, "end"});
    EXPECT_TRUE(shown());
    // Focus changes reach the widgets as events, which `update` processes; without it the hint
    // would be looked at too early. -force takes the focus even when the window isn't the active
    // one.
    d.text({"focus", "-force", entry});
    d.text({"update"});
    EXPECT_FALSE(shown());
    d.text({"focus", "-force", built.widgets[1]});
    d.text({"update"});
    EXPECT_TRUE(shown());
    // The hint is a label of its own, so its text gets neither into the entry nor into the answer.
    EXPECT_EQ(d.text({entry, "get"}), "");
    EXPECT_EQ(built.answer("n"), Json(""));
}

TEST(CheckedInput, MaxLengthRefusesTypingBeyondItInCharacters) {
    Built built = build_with_button(Json::parse(R"([
        {"type": "input", "name": "n", "options": {"max_length": 3}},
        {"type": "input", "name": "long", "value": "abcde", "options": {"max_length": 3}}])"));
    BuiltDialog& d = built.dialog;
    const std::string entry = built.widgets[0];
    d.text({entry, "insert", "end", "\xE6\x97\xA5\xE6\x9C\xAC"});
    // A character of four bytes still counts as one: it is the third, and the limit of 3 is
    // reached. The "x" after it would be the fourth and is refused.
    d.text({entry, "insert", "end", "\xF0\x9F\x98\x80"});
    d.text({entry, "insert", "end", "x"});
    EXPECT_EQ(built.answer("n"), Json("\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80"));
    d.text({entry, "delete", 0});
    // Two characters are left, and "xy" would make four. The insertion is refused as a whole, not
    // cut down to the one character that would fit.
    d.text({entry, "insert", 0, "xy"});
    EXPECT_EQ(built.answer("n"), Json("\xE6\x9C\xAC\xF0\x9F\x98\x80"));
    // A first text beyond the limit may be shortened, not lengthened.
    const std::string longer = built.widgets[1];
    // "abcde" with an "f" would have six characters and is refused. Deleting the first leaves
    // "bcde", four characters, which is still beyond 3 but shorter than before, so it is let
    // through.
    d.text({longer, "insert", "end", "f"});
    d.text({longer, "delete", 0});
    EXPECT_EQ(built.answer("long"), Json("bcde"));
}

TEST(CheckedInput, ASecretInputShowsBulletsAndAnswersItsText) {
    Built built = build_with_button(Json::parse(
        R"([{"type": "input", "name": "pin", "value": "1234", "options": {"secret": true}}])"));
    // The bullet is just what Tk draws for each character; the entry itself keeps "1234".
    EXPECT_EQ(built.dialog.cget(built.widgets[0], "-show"), "\xE2\x80\xA2");
    built.press();
    built.dialog.app->write_answer_file();
    EXPECT_EQ(*built.dialog.app->answer_dict.find("pin"), Json("1234"));
}

// One dialog and its two records, which differ just in the values of secret names. `logged` is
// given without the "INFO:root:" prefix, which the test adds.
struct SecretLogCase {
    const char* name;
    const char* elements;  // before the answering button "b"
    const char* logged;    // the record's log line
    const char* answer;    // answer.json
};
void PrintTo(const SecretLogCase& c, std::ostream* out) {
    *out << c.name;
}

class SecretInLog : public testing::TestWithParam<SecretLogCase> {};

// The record's log line shows stars for the value of every name that a secret input answers;
// answer.json holds the text itself.
TEST_P(SecretInLog, TheLogShowsStarsAndTheAnswerFileTheText) {
    const SecretLogCase& c = GetParam();
    // Made before the dialog, so that answer.json is written into the test's folder and the old
    // folder is restored only after the dialog is gone.
    InFolder folder;
    Built built = build_with_button(Json::parse(c.elements));
    std::vector<std::string> log = built.press();
    const std::vector<std::string> written =
        captured_log([&] { built.dialog.app->write_answer_file(); });
    // Writing the file must log exactly one line, the record, so the text can't slip out in a
    // second one.
    EXPECT_EQ(written, std::vector<std::string>{std::string("INFO:root:") + c.logged});
    EXPECT_EQ(folder.dir().read("answer.json"), c.answer);
}

// The stars are always eight, for "1234" as for an empty text, so they tell nothing of the length.
// The press records "b" first, and the inputs follow when the file is written. Whether a name is
// starred depends on the element that answers it last: "pin" taken over by a plain input shows its
// 5. An input without a name answers under "null".
INSTANTIATE_TEST_SUITE_P(
    Cases, SecretInLog,
    testing::Values(SecretLogCase{"secret_and_plain",
                                  R"([{"type": "input", "name": "pin", "value": "1234",
                           "options": {"secret": true}},
                          {"type": "input", "name": "office", "value": "4"}])",
                                  R"({"b": "v", "pin": "********", "office": "4"})",
                                  R"({"b": "v", "pin": "1234", "office": "4"})"},
                    // The secret input's text replaces the button's value under their common name.
                    SecretLogCase{"secret_named_as_the_button",
                                  R"([{"type": "input", "name": "b", "value": "1234",
                           "options": {"secret": true}}])",
                                  R"({"b": "********"})", R"({"b": "1234"})"},
                    // The later input answers the name, and it is no secret.
                    SecretLogCase{"secret_taken_over_by_a_plain_input",
                                  R"([{"type": "input", "name": "pin", "value": "1234",
                           "options": {"secret": true}},
                          {"type": "input", "name": "pin", "value": "5"}])",
                                  R"({"b": "v", "pin": "5"})", R"({"b": "v", "pin": "5"})"},
                    SecretLogCase{
                        "empty_secret", R"([{"type": "input", "options": {"secret": true}}])",
                        R"({"b": "v", "null": "********"})", R"({"b": "v", "null": ""})"}),
    [](const testing::TestParamInfo<SecretLogCase>& info) { return std::string(info.param.name); });

// A secret input's value of the wrong type is no more shown than a right one.
TEST(SecretInLog, AnInvalidValueIsShownAsStars) {
    // The list would normally be quoted in the error as it was given, so the secret option has to
    // be taken into account before the value is checked.
    BuiltDialog dialog = build_dialog(Json::parse(R"({"elements": [{"type": "input",
        "value": ["hunter2"], "options": {"secret": true}}]})"));
    EXPECT_EQ(support::lines_starting(dialog.log, "ERROR:root:Invalid value"),
              std::vector<std::string>{
                  R"(ERROR:root:Invalid value "********": expected a string or a number)"});
}

TEST(Checkbox, AnswersTrueOrFalse) {
    Built built = build_with_button(Json::parse(R"([
        {"type": "checkbox", "name": "on", "text": "Yes [please]", "value": true},
        {"type": "checkbox", "name": "off"}])"));
    BuiltDialog& d = built.dialog;
    // Square brackets run a command in Tcl, so the label must reach Tk as plain text to come back
    // unchanged.
    EXPECT_EQ(d.cget(built.widgets[0], "-text"), "Yes [please]");
    EXPECT_EQ(built.answer("on"), Json(true));
    EXPECT_EQ(built.answer("off"), Json(false));
    // Invoking toggles a checkbox as a click does, so both answers swap.
    d.text({built.widgets[0], "invoke"});
    d.text({built.widgets[1], "invoke"});
    EXPECT_EQ(built.answer("on"), Json(false));
    EXPECT_EQ(built.answer("off"), Json(true));
    EXPECT_EQ(d.style_value("TCheckbutton", "-background"), d.style_value("TLabel", "-background"));
}

TEST(Choice, ADropdownAnswersTheChosenEntryOrNull) {
    Built built = build_with_button(Json::parse(R"([
        {"type": "choice", "name": "none", "values": ["a", "b"]},
        {"type": "choice", "name": "pre", "values": ["a", "b", "c"], "value": "b"}])"));
    BuiltDialog& d = built.dialog;
    EXPECT_EQ(d.cget(built.widgets[0], "-state"), "readonly");
    // Without a first value nothing is chosen, and the answer is null, not the first entry or an
    // empty string.
    EXPECT_EQ(built.answer("none"), Json(nullptr));
    EXPECT_EQ(d.text({built.widgets[1], "get"}), "b");
    EXPECT_EQ(built.answer("pre"), Json("b"));
    // Tk's `current` changes the selection without sending <<ComboboxSelected>>, so the event is
    // generated here, as a user's pick from the list would send it.
    d.text({built.widgets[0], "current", 1});
    d.text({"event", "generate", built.widgets[0], "<<ComboboxSelected>>"});
    EXPECT_EQ(built.answer("none"), Json("b"));
}

TEST(Choice, RadioButtonsAnswerTheChosenEntry) {
    Built built = build_with_button(Json::parse(R"([
        {"type": "choice", "name": "c", "values": ["x", "y", "z"], "value": "z",
         "options": {"style": "radio"}}])"));
    BuiltDialog& d = built.dialog;
    // The panel holds one frame for the whole choice, and the buttons stand on that frame's grid
    // in the order of `values`.
    const std::vector<std::string> radios = d.grid_children(built.widgets[0]);
    ASSERT_EQ(radios.size(), 3u);
    EXPECT_EQ(d.cget(radios[1], "-text"), "y");
    EXPECT_EQ(built.answer("c"), Json("z"));
    d.text({radios[0], "invoke"});
    EXPECT_EQ(built.answer("c"), Json("x"));
}

// Both styles must obey the same rule. One dialog is pressed twice, first with nothing chosen and
// then with an entry, so a refusal must also leave the choice usable.
TEST(Choice, ARequiredChoiceRefusesThePressUntilChosen) {
    for (const char* style : {"dropdown", "radio"}) {
        SCOPED_TRACE(style);
        Json choice = Json::parse(R"({"type": "choice", "name": "c", "values": ["x", "y"],
                                      "options": {"required": true}})");
        choice["options"]["style"] = style;
        Built built = build_with_button(Json::array({std::move(choice)}));
        built.press();
        EXPECT_FALSE(built.answered());
        // "1" is the position of the second entry, so the answer is "y" whichever style shows it.
        built.dialog.app->text_vars.find("c")->get()->set("1");
        built.press();
        EXPECT_TRUE(built.answered());
        EXPECT_EQ(built.answer("c"), Json("y"));
    }
}

// The live text follows each edit at once, with no event to wait for.
TEST(Textarea, AnswersItsLinesWithoutTheTrailingNewline) {
    Built built = build_with_button(Json::parse(R"([
        {"type": "textarea", "name": "t", "value": "one\ntwo", "options": {"lines": 3}}])"));
    BuiltDialog& d = built.dialog;
    const std::string area = built.widgets[0];
    EXPECT_EQ(d.cget(area, "-height"), "3");
    EXPECT_EQ(built.answer("t"), Json("one\ntwo"));
    // Tk's text widget ends with a newline of its own, and "end" inserts before it. Only that one
    // is dropped from the answer; the newline typed after the emoji stays.
    d.text({area, "insert", "end", "\nthree \xF0\x9F\x98\x80\n"});
    EXPECT_EQ(built.answer("t"), Json("one\ntwo\nthree \xF0\x9F\x98\x80\n"));
    // The range from 1.0 to 2.0 is the first line with its newline, so "two" moves up without an
    // empty line before it.
    d.text({area, "delete", "1.0", "2.0"});
    EXPECT_EQ(built.answer("t"), Json("two\nthree \xF0\x9F\x98\x80\n"));
}

// One record for every kind: a name keeps its first place and answers the later element.
TEST(AnswerRecord, TheLaterElementOfANameWinsAcrossKinds) {
    // The press records "b". Then the input puts "text" under "a", the textarea adds "t", the
    // checkbox replaces the value of "a" by true without moving it behind "t", and the choice adds
    // "c". The answer keeps each kind's type, so true has no quotes.
    Built built = build_with_button(Json::parse(R"([
        {"type": "input", "name": "a", "value": "text"},
        {"type": "textarea", "name": "t", "value": "area"},
        {"type": "checkbox", "name": "a", "value": true},
        {"type": "choice", "name": "c", "values": ["x"], "value": "x"}])"));
    built.press();
    built.dialog.app->write_answer_file();
    EXPECT_EQ(to_answer_text(built.dialog.app->answer_dict.entries()),
              R"({"b": "v", "a": true, "t": "area", "c": "x"})");
}

}  // namespace
