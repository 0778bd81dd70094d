// Translated texts in runs of the built program: the window's title, a text and a button in the
// user's language, the language logged, and an answer that is the same in every language.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/log_lines.hpp"
#include "support/program.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

using support::lines_starting;
using support::Program;
using support::TempDir;

const char* const TRANSLATED = R"({
    "title": {"en": "Restart", "de": "Neustart"},
    "status_label": {"en": "Your IT department", "de-DE": "Ihre IT-Abteilung"},
    "elements": [
        {"type": "text", "text": {"en": "Please restart.", "de": "Bitte neu starten."}},
        {"type": "button", "text": {"en": "Later", "de": "Sp\u00e4ter"},
         "action": "answer_to_server", "name": "choice", "value": "later"}]})";

class Languages : public support::Desktop<> {
  protected:
    // A German UTF-8 locale, made for the test: the machine may have none installed.
    static void SetUpTestSuite() {
        support::Desktop<>::SetUpTestSuite();
        locales_ = new TempDir();
        german_made_ = support::run_tool({"localedef", "-i", "de_DE", "-f", "UTF-8",
                                          (*locales_ / "de_DE.UTF-8").string()},
                                         {}, std::chrono::seconds(60))
                           .ok();
    }
    static void TearDownTestSuite() {
        delete locales_;
        locales_ = nullptr;
        support::Desktop<>::TearDownTestSuite();
    }

    // Runs the dialog on `description` with the locale variables `locale` (the others empty,
    // whatever the test's own are) until its window, titled `title`, is ready for keys.
    Program start(const char* description, std::map<std::string, std::string> locale,
                  const std::string& title) {
        std::map<std::string, std::string> env = {{"LC_ALL", ""},
                                                  {"LC_MESSAGES", ""},
                                                  {"LANG", ""},
                                                  {"LANGUAGE", ""},
                                                  {"LOCPATH", locales_->path().string()}};
        for (auto& [name, value] : locale) env[name] = value;
        dir_.write("user_context_data.json", description);
        Program program(support::ProgramOptions{
            .working_dir = dir_.path(), .display = server_->display(), .env = std::move(env)});
        EXPECT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
        auto window = support::wait_for_window(title, server_->display());
        EXPECT_TRUE(window) << "no window titled " << title << "\n" << program.log_text();
        if (window) {
            EXPECT_TRUE(
                support::xdotool({"windowactivate", "--sync", *window}, server_->display()).ok());
        }
        return program;
    }

    // Presses the dialog's one button with the keyboard, as a person would.
    void press_button() {
        EXPECT_TRUE(support::xdotool({"key", "Tab", "space"}, server_->display()).ok());
    }

    static inline TempDir* locales_ = nullptr;
    static inline bool german_made_ = false;
    TempDir dir_;
};

TEST_F(Languages, GermanUserSeesGermanAndAnswersAsEveryone) {
    if (!german_made_) GTEST_SKIP() << "localedef could not make de_DE.UTF-8";
    Program program = start(TRANSLATED, {{"LC_ALL", "de_DE.UTF-8"}}, "Neustart");
    press_button();
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(dir_.read("answer.json"), R"({"choice": "later"})");
    const std::string languages = support::on_windows_launcher() ? "de-DE" : "de_DE";
    EXPECT_EQ(lines_starting(program.log_lines(), "INFO:root:Texts shown"),
              std::vector<std::string>{"INFO:root:Texts shown in de (user languages: " + languages +
                                       ")"});
}

TEST_F(Languages, CLocaleShowsEnglish) {
    Program program = start(TRANSLATED, {{"LANG", "C"}}, "Restart");
    press_button();
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(dir_.read("answer.json"), R"({"choice": "later"})");
    // Wine gives the C locale's user the UI language en-US; Windows always names one.
    const std::string languages = support::on_windows_launcher() ? "en-US" : "none";
    EXPECT_EQ(lines_starting(program.log_lines(), "INFO:root:Texts shown"),
              std::vector<std::string>{"INFO:root:Texts shown in en (user languages: " + languages +
                                       ")"});
}

TEST_F(Languages, UntranslatedDescriptionLogsNoLanguage) {
    if (!german_made_) GTEST_SKIP() << "localedef could not make de_DE.UTF-8";
    Program program = start(R"({"title": "Restart", "elements": [{"type": "button",
        "text": "Later", "action": "answer_to_server", "name": "choice", "value": "later"}]})",
                            {{"LC_ALL", "de_DE.UTF-8"}}, "Restart");
    press_button();
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(dir_.read("answer.json"), R"({"choice": "later"})");
    EXPECT_EQ(lines_starting(program.log_lines(), "INFO:root:Texts"), std::vector<std::string>{});
}

}  // namespace
