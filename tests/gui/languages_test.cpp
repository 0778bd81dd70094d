// Translated texts in process: the title, the status line, a text and a button show the entry
// of the user's language, and the button's answer is the same in every language.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/gui_fixture.hpp"
#include "support/log_lines.hpp"
#include "support/scoped_env.hpp"

namespace {

using support::ScopedEnv;

const char* const DESCRIPTION = R"({
    "title": {"en": "Restart", "de": "Neustart", "fr-CA": "Redémarrage"},
    "status_label": {"de-DE": "Ihre IT-Abteilung", "en": "Your IT department"},
    "elements": [
        {"type": "text", "text": {"en": "Please restart.", "de": "Bitte neu starten.",
                                  "fr": "Veuillez redémarrer."}},
        {"type": "button", "text": {"en": "Later", "de": "Später"},
         "action": "answer_to_server", "name": "choice", "value": "later"}]})";

struct Shown {
    const char* lc_all;
    const char* lang;
    const char* title;
    const char* status;
    const char* text;
    const char* button;
};

TEST(TranslatedTexts, ShowTheUsersLanguageAndAnswerTheSame) {
    const std::vector<Shown> cases = {
        {"de_DE.UTF-8", nullptr, "Neustart", "Ihre IT-Abteilung", "Bitte neu starten.", "Später"},
        {nullptr, "C", "Restart", "Your IT department", "Please restart.", "Later"},
        {nullptr, "fr_CA.UTF-8", "Redémarrage", "Your IT department", "Veuillez redémarrer.",
         "Later"},
    };
    ScopedEnv messages("LC_MESSAGES", std::nullopt);
    ScopedEnv language("LANGUAGE", std::nullopt);
    for (const Shown& c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + (c.lc_all ? c.lc_all : "(unset)") +
                     " LANG=" + (c.lang ? c.lang : "(unset)"));
        ScopedEnv all("LC_ALL", c.lc_all ? std::optional<std::string>(c.lc_all) : std::nullopt);
        ScopedEnv lang("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
        BuiltDialog dialog = build_dialog(Json::parse(DESCRIPTION));
        EXPECT_EQ(dialog.text({"wm", "title", "."}), c.title);
        EXPECT_EQ(dialog.text({"set", dialog.app->status_label_text->name()}), c.status);
        std::vector<std::string> children = dialog.grid_children(dialog.app->data_panel);
        ASSERT_EQ(children.size(), 2u);
        EXPECT_EQ(dialog.cget(children[0], "-text"), c.text);
        EXPECT_EQ(dialog.cget(children[1], "-text"), c.button);
        EXPECT_EQ(support::errors_besides_icon(dialog.log), std::vector<std::string>{});
        dialog.text({children[1], "invoke"});
        const Json* answer = dialog.app->answer_dict.find("choice");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(*answer, "later");
        dialog.app->quit();
    }
}

}  // namespace
