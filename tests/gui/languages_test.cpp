// Translated texts in process: the title, the status line, a text, a button and every other
// shown text (a checkbox's, an input's placeholder and message, a choice's entries, the
// countdown's) show the entry of the user's language, and the answers are the same in every
// language.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/gui_fixture.hpp"
#include "support/log_lines.hpp"
#include "support/scoped_env.hpp"

namespace {

using support::ScopedEnv;

// A widget's children in the order of their creation.
std::vector<std::string> created_children(BuiltDialog& dialog, const std::string& widget) {
    // `winfo children` follows the stacking order, which is the order of creation as long as no
    // widget is raised or lowered. Unlike a list of grid children it also has widgets that are
    // hidden or placed.
    std::vector<std::string> found;
    for (const tk::Obj& child :
         dialog.app->interp->list_of(dialog.app->interp->call({"winfo", "children", widget}))) {
        found.push_back(dialog.app->interp->text_of(child));
    }
    return found;
}

// The tables differ in their keys so that one locale meets several kinds of match. For fr_CA the
// title has the exact "fr-CA", the text has only "fr", and the status line and the button have no
// French and fall back to "en".
const char* const DESCRIPTION = R"({
    "title": {"en": "Restart", "de": "Neustart", "fr-CA": "Redémarrage"},
    "status_label": {"de-DE": "Ihre IT-Abteilung", "en": "Your IT department"},
    "elements": [
        {"type": "text", "text": {"en": "Please restart.", "de": "Bitte neu starten.",
                                  "fr": "Veuillez redémarrer."}},
        {"type": "button", "text": {"en": "Later", "de": "Später"},
         "action": "answer_to_server", "name": "choice", "value": "later"}]})";

// One locale and the texts it must show. A null `lc_all` or `lang` means that the variable is
// unset, which is not the same as empty.
struct Shown {
    const char* lc_all;
    const char* lang;
    const char* title;
    const char* status;
    const char* text;
    const char* button;
};

TEST(TranslatedTexts, ShowTheUsersLanguageAndAnswerTheSame) {
    // The first row sets the language by LC_ALL, the other two by LANG with LC_ALL unset, so both
    // variables are exercised. The locale C names no language and shows English.
    const std::vector<Shown> cases = {
        {"de_DE.UTF-8", nullptr, "Neustart", "Ihre IT-Abteilung", "Bitte neu starten.", "Später"},
        {nullptr, "C", "Restart", "Your IT department", "Please restart.", "Later"},
        {nullptr, "fr_CA.UTF-8", "Redémarrage", "Your IT department", "Veuillez redémarrer.",
         "Later"},
    };
    // These two can also choose the language of messages, so they are cleared for the whole test;
    // otherwise the outcome would depend on the environment of whoever runs it.
    ScopedEnv messages("LC_MESSAGES", std::nullopt);
    ScopedEnv language("LANGUAGE", std::nullopt);
    for (const Shown& c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + (c.lc_all ? c.lc_all : "(unset)") +
                     " LANG=" + (c.lang ? c.lang : "(unset)"));
        // A std::string can't be made from a null pointer, so null is turned into nullopt first.
        // Both variables stay in force to the end of the loop's body and must be set before the
        // dialog is built.
        ScopedEnv all("LC_ALL", c.lc_all ? std::optional<std::string>(c.lc_all) : std::nullopt);
        ScopedEnv lang("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
        BuiltDialog dialog = build_dialog(Json::parse(DESCRIPTION));
        EXPECT_EQ(dialog.text({"wm", "title", "."}), c.title);
        // Tcl's `set` with a name alone returns the variable's value, so this reads the status
        // text as Tk sees it.
        EXPECT_EQ(dialog.text({"set", dialog.app->status_label_text->name()}), c.status);
        std::vector<std::string> children = dialog.grid_children(dialog.app->data_panel);
        // An assertion, since the lines below index both children.
        ASSERT_EQ(children.size(), 2u);
        EXPECT_EQ(dialog.cget(children[0], "-text"), c.text);
        EXPECT_EQ(dialog.cget(children[1], "-text"), c.button);
        EXPECT_EQ(support::errors_besides_icon(dialog.log), std::vector<std::string>{});
        // Runs the button's command as a click would. In the German case the button shows
        // "Später", but the answer must still be "later".
        dialog.text({children[1], "invoke"});
        const Json* answer = dialog.app->answer_dict.find("choice");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(*answer, "later");
        dialog.app->quit();
    }
}

const char* const CONTROLS = R"({
    "countdown": {"seconds": 300,
                  "text": {"en": "Closing in {remaining}", "de": "Schlie\u00dft in {remaining}"}},
    "elements": [
        {"type": "checkbox", "name": "charger",
         "text": {"en": "A spare charger", "de": "Ein Ersatzladeger\u00e4t"}},
        {"type": "input", "name": "who",
         "options": {"required": true, "placeholder": {"en": "Your name", "de": "Ihr Name"},
                     "message": {"en": "Give your name", "de": "Bitte Namen angeben"}}},
        {"type": "choice", "name": "when", "options": {"style": "radio"},
         "values": ["now", {"answer": "later", "text": {"en": "Later", "de": "Sp\u00e4ter"}}]},
        {"type": "choice", "name": "again", "value": "later",
         "values": [{"answer": "later", "text": {"en": "Later", "de": "Sp\u00e4ter"}}]}]})";

// One locale and its texts. `entry` is checked in the radio button, in the dropdown's list and as
// the dropdown's selected text.
struct ControlTexts {
    const char* lc_all;
    const char* countdown;
    const char* checkbox;
    const char* placeholder;
    const char* message;
    const char* entry;  // the translated choice entry
};

TEST(TranslatedTexts, EveryShownTextTakesTheUsersLanguageAndEveryAnswerStays) {
    // The descriptions have no French at all, so the fr_FR row must show the same English texts as
    // C.
    const std::vector<ControlTexts> cases = {
        {"de_DE.UTF-8", "Schlie\u00dft in 5:00", "Ein Ersatzladeger\u00e4t", "Ihr Name",
         "Bitte Namen angeben", "Sp\u00e4ter"},
        {"C", "Closing in 5:00", "A spare charger", "Your name", "Give your name", "Later"},
        {"fr_FR.UTF-8", "Closing in 5:00", "A spare charger", "Your name", "Give your name",
         "Later"},
    };
    ScopedEnv messages("LC_MESSAGES", std::nullopt);
    ScopedEnv language("LANGUAGE", std::nullopt);
    ScopedEnv lang("LANG", std::nullopt);
    for (const ControlTexts& c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + c.lc_all);
        ScopedEnv all("LC_ALL", std::string(c.lc_all));
        BuiltDialog dialog = build_dialog(Json::parse(CONTROLS));
        // The countdown's text gets to the status line by this call. The 300 seconds take the
        // place of {remaining} as "5:00".
        dialog.log = captured_log([&] { dialog.app->show_countdown(); });
        EXPECT_EQ(dialog.app->status_label_text->get(), c.countdown);
        const std::vector<std::string> widgets = dialog.grid_children(dialog.app->data_panel);
        ASSERT_EQ(widgets.size(), 4u);
        EXPECT_EQ(dialog.cget(widgets[0], "-text"), c.checkbox);
        // The input stands in a frame with its message's label, created first and hidden; the
        // placeholder is a label placed over the entry.
        const std::vector<std::string> field = created_children(dialog, widgets[1]);
        // By creation these are the message's label, the entry and the placeholder, so the entry
        // itself is field[1].
        ASSERT_EQ(field.size(), 3u);
        EXPECT_EQ(dialog.cget(field[0], "-text"), c.message);
        EXPECT_EQ(dialog.cget(field[2], "-text"), c.placeholder);
        const std::vector<std::string> radios = dialog.grid_children(widgets[2]);
        ASSERT_EQ(radios.size(), 2u);
        EXPECT_EQ(dialog.cget(radios[0], "-text"), "now");
        EXPECT_EQ(dialog.cget(radios[1], "-text"), c.entry);
        // The option's value is a Tcl list, and a list of one plain word reads the same as the
        // word, so it can be compared with the entry directly.
        EXPECT_EQ(dialog.cget(widgets[3], "-values"), c.entry);
        EXPECT_EQ(dialog.text({widgets[3], "get"}), c.entry);
        EXPECT_EQ(support::errors_besides_icon(dialog.log), std::vector<std::string>{});
        // A translated entry answers its fixed answer, never the text shown.
        dialog.text({radios[1], "invoke"});
        // "when" has no preselected value and gets its answer from the click just made, while
        // "again" was never touched and has its answer from the description's "value".
        EXPECT_EQ(dialog.app->text_vars.find("when")->get()->answer(), Json("later"));
        EXPECT_EQ(dialog.app->text_vars.find("again")->get()->answer(), Json("later"));
        dialog.app->quit();
    }
}

// A translated entry of a choice shows the user's language and answers its fixed `answer`,
// whatever language shows: preselected by that answer, or chosen from a dropdown or a radio
// button.
TEST(TranslatedTexts, ChoiceEntriesAnswerTheirFixedAnswer) {
    ScopedEnv messages("LC_MESSAGES", std::nullopt);
    ScopedEnv language("LANGUAGE", std::nullopt);
    ScopedEnv lang("LANG", std::nullopt);
    struct Case {
        const char* lc_all;
        const char* later;
        const char* now;
    };
    // Two languages times two styles give four dialogs, each built from scratch.
    for (const Case& c : {Case{"de_DE.UTF-8", "Später", "Jetzt"}, Case{"C", "Later", "Now"}}) {
        for (const char* style : {"dropdown", "radio"}) {
            SCOPED_TRACE(std::string("LC_ALL=") + c.lc_all + ", " + style);
            ScopedEnv all("LC_ALL", c.lc_all);
            // Gives each round a folder of its own for answer.json. It is declared before the
            // dialog and so outlives it.
            InFolder folder;
            Json description = Json::parse(R"({"elements": [
                {"type": "choice", "name": "when", "value": "now", "values": [
                    {"answer": "later", "text": {"en": "Later", "de": "Später"}},
                    {"answer": "now", "text": {"en": "Now", "de": "Jetzt"}}]},
                {"type": "button", "action": "answer_to_server", "name": "b", "value": 1}]})");
            // Element 0 is the choice. Only its style differs between the rounds, so both styles
            // must meet the same expectations.
            description["elements"][0]["options"] = {{"style", style}};
            BuiltDialog dialog = build_dialog(description);
            const std::vector<std::string> children = dialog.grid_children(dialog.app->data_panel);
            ASSERT_EQ(children.size(), 2u);
            const std::string& choice = children[0];
            const Json when("when");
            // "now" is the second entry, so this passes only if the preselection goes by the
            // answer: the first entry would give "later", and in German the shown text is "Jetzt".
            EXPECT_EQ(dialog.app->text_vars.find(when)->get()->answer(), Json("now"));
            if (std::string(style) == "radio") {
                const std::vector<std::string> radios = dialog.grid_children(choice);
                ASSERT_EQ(radios.size(), 2u);
                EXPECT_EQ(dialog.cget(radios[0], "-text"), c.later);
                EXPECT_EQ(dialog.cget(radios[1], "-text"), c.now);
                dialog.text({radios[0], "invoke"});
            } else {
                EXPECT_EQ(dialog.text({choice, "get"}), c.now);
                dialog.text({choice, "current", 0});
                // `current` sets the combobox's value without sending the event that a user's
                // selection sends, so the event is generated by hand.
                dialog.text({"event", "generate", choice, "<<ComboboxSelected>>"});
                EXPECT_EQ(dialog.text({choice, "get"}), c.later);
            }
            // The button has to be pressed before the file is written. Its own answer is "b", and
            // the choice's answer must be in the file beside it, as "later" even where "Später"
            // was shown.
            dialog.text({children[1], "invoke"});
            dialog.app->write_answer_file();
            EXPECT_EQ(Json::parse(folder.dir().read("answer.json")).at("when"), "later");
            EXPECT_EQ(support::errors_besides_icon(dialog.log), std::vector<std::string>{});
        }
    }
}

}  // namespace
