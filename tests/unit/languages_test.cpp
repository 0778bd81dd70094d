// Texts in the user's language: the entry chosen for a user's languages, the user's languages
// read from the POSIX locale variables, and the reads of shown texts and choice values.
#include "core/languages.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "core/readings.hpp"
#include "platform/platform.hpp"
#include "support/scoped_env.hpp"

namespace {

// The locale variables, unset for one test and put back afterwards.
class LocaleVariables {
  public:
    // Each of LC_ALL, LC_MESSAGES, LANG and LANGUAGE: set to the value, unset where null.
    void set(const char* lc_all, const char* lc_messages, const char* lang, const char* language) {
        // The order must match variables_ below, since the two arrays are paired by index.
        const char* values[] = {lc_all, lc_messages, lang, language};
        for (std::size_t i = 0; i < std::size(values); ++i) {
            // Null has to be turned into nullopt before a std::string is built, because building
            // one from a null pointer is undefined. An empty string stays a variable that is set
            // but empty, which the tests treat as a separate case.
            variables_[i].set(values[i] ? std::optional<std::string>(values[i]) : std::nullopt);
        }
    }

  private:
    // All four start unset, so the locale of the machine running the tests can't decide a case.
    support::ScopedEnv variables_[4] = {{"LC_ALL", std::nullopt},
                                        {"LC_MESSAGES", std::nullopt},
                                        {"LANG", std::nullopt},
                                        {"LANGUAGE", std::nullopt}};
};

// choose_translation returns an index into the tags. For each preferred language in turn it tries
// the full tag, then shorter ones, then another region of that language; only after all of them
// come English and the first entry.
TEST(ChooseTranslation, TakesTheBestEntryForTheUsersLanguages) {
    struct Case {
        std::vector<std::string> preferred;
        std::vector<std::string_view> tags;
        std::string_view chosen;
    };
    // For "zh-Hant-TW" the region comes off first, so zh-Hant wins and zh-Hans is never reached.
    // With de and fr preferred, de-CH beats an exact fr, because a near match for an earlier
    // language outranks an exact one for a later language. Among equal regions the first listed
    // wins, as de-AT does over de-DE. An empty preference matches nothing, not even an empty tag.
    const std::vector<Case> cases = {
        {{"fr-CA"}, {"en", "fr", "fr-CA"}, "fr-CA"},
        {{"fr-CA"}, {"en", "fr"}, "fr"},
        {{"fr-CA"}, {"de", "en"}, "en"},
        {{"fr-CA"}, {"de", "it"}, "de"},
        // Letter case and "_" don't count, on either side.
        {{"fr_ca"}, {"en", "FR-CA"}, "FR-CA"},
        {{"DE-de"}, {"en", "de_DE"}, "de_DE"},
        // Another region of the user's language is better than English.
        {{"fr-CA"}, {"en", "fr-FR"}, "fr-FR"},
        {{"de"}, {"en", "de-AT", "de-DE"}, "de-AT"},
        // Each preferred language is tried in turn before English.
        {{"es", "de"}, {"en", "de"}, "de"},
        {{"de", "fr"}, {"fr", "de-CH"}, "de-CH"},
        // Several subtags come off one at a time.
        {{"zh-Hant-TW"}, {"zh-Hans", "zh-Hant", "en"}, "zh-Hant"},
        // No preference: English, of whatever region, else the first entry.
        {{}, {"de", "en"}, "en"},
        {{}, {"de", "en-GB"}, "en-GB"},
        {{}, {"de", "fr"}, "de"},
        {{""}, {"", "en"}, "en"},
        // "e" is no prefix of "en", nor "f" of "fr".
        {{"e"}, {"f", "en", "e-x"}, "e-x"},
        {{"f"}, {"fr", "en"}, "en"},
    };
    for (const Case& c : cases) {
        // Every row fails at the same line, so the trace names the row.
        SCOPED_TRACE(
            testing::PrintToString(c.preferred) + " " +
            testing::PrintToString(std::vector<std::string>(c.tags.begin(), c.tags.end())));
        // The result is used as an index without a check, so each row has at least one tag.
        // Comparing the text also shows that the entry's own spelling, such as FR-CA, is what gets
        // picked.
        EXPECT_EQ(c.tags[choose_translation(c.preferred, c.tags)], c.chosen);
    }
}

TEST(UserLanguages, FollowTheLocaleVariablesInPosixOrder) {
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* language;
        std::vector<std::string> expected;
    };
    // The first non-empty variable of LC_ALL, LC_MESSAGES and LANG decides, even if it names no
    // language: C in LC_ALL gives an empty list although LANG is German. The encoding after "."
    // and the modifier after "@" are cut, but the underscore stays. LANGUAGE only counts once the
    // locale names a language; empty parts and C are dropped from it, and if nothing is left, as
    // with ":C:", the locale's own language is used.
    const std::vector<Case> cases = {
        {nullptr, nullptr, nullptr, nullptr, {}},
        {nullptr, nullptr, "de_DE.UTF-8", nullptr, {"de_DE"}},
        {nullptr, "fr_CA.UTF-8", "de_DE.UTF-8", nullptr, {"fr_CA"}},
        {"it_IT", "fr_CA.UTF-8", "de_DE.UTF-8", nullptr, {"it_IT"}},
        // An empty variable counts as unset.
        {"", "", "de_DE.UTF-8", nullptr, {"de_DE"}},
        {"de_DE.ISO-8859-15@euro", nullptr, nullptr, nullptr, {"de_DE"}},
        {"sr_RS@latin", nullptr, nullptr, nullptr, {"sr_RS"}},
        // The C locale prefers nothing, whatever comes after it.
        {"C", nullptr, "de_DE.UTF-8", nullptr, {}},
        {"C.UTF-8", nullptr, nullptr, nullptr, {}},
        {nullptr, "POSIX", "de_DE.UTF-8", nullptr, {}},
        // LANGUAGE lists the user's languages where the locale names one, as for gettext.
        {nullptr, nullptr, "de_DE.UTF-8", "fr_CA:fr:en", {"fr_CA", "fr", "en"}},
        {nullptr, nullptr, "de_DE.UTF-8", "::pt_BR::", {"pt_BR"}},
        {nullptr, nullptr, "de_DE.UTF-8", "", {"de_DE"}},
        {nullptr, nullptr, "de_DE.UTF-8", ":C:", {"de_DE"}},
        {nullptr, nullptr, "C", "fr", {}},
        {nullptr, nullptr, nullptr, "fr", {}},
    };
    // One object serves all rows because set() rewrites all four variables each time, so nothing
    // carries over from the row before.
    LocaleVariables variables;
    for (const Case& c : cases) {
        // Null is replaced by a word because appending a null pointer to a string is undefined;
        // the word also tells an unset variable from an empty one.
        SCOPED_TRACE(std::string("LC_ALL=") + (c.lc_all ? c.lc_all : "(unset)") +
                     " LC_MESSAGES=" + (c.lc_messages ? c.lc_messages : "(unset)") +
                     " LANG=" + (c.lang ? c.lang : "(unset)") +
                     " LANGUAGE=" + (c.language ? c.language : "(unset)"));
        variables.set(c.lc_all, c.lc_messages, c.lang, c.language);
        EXPECT_EQ(platform::user_languages(), c.expected);
    }
}

TEST(ReadShownText, ShowsTheUsersEntryAndRefusesWhatIsNoText) {
    struct Case {
        const char* description;
        std::optional<std::string> shown;
        std::vector<std::string> errors;
    };
    // The user's language is de_DE, so the DE_at entry serves as another region of German, and
    // with only French and Italian the first entry is shown. One entry that is no string refuses
    // the whole object: {"de": 5, "en": "Restart"} does not fall back to the English text. A value
    // that is neither string nor object gets the shorter message, an object the longer one.
    const std::vector<Case> cases = {
        {R"({"title": "Restart"})", "Restart", {}},
        {R"({"title": {"en": "Restart", "de": "Neu starten"}})", "Neu starten", {}},
        {R"({"title": {"fr": "Redémarrer", "DE_at": "Neu starten"}})", "Neu starten", {}},
        {R"({"title": {"fr": "Redémarrer", "it": "Riavvia"}})", "Redémarrer", {}},
        {R"({"title": {"en": ""}})", "", {}},
        {R"({})", std::nullopt, {}},
        // The lines of a description with no translated text stay as they were.
        {R"({"title": 5})", std::nullopt, {"Invalid title 5: expected a string"}},
        {R"({"title": null})", std::nullopt, {"Invalid title None: expected a string"}},
        {R"({"title": ["de"]})", std::nullopt, {R"(Invalid title ["de"]: expected a string)"}},
        {R"({"title": {"de": 5, "en": "Restart"}})",
         std::nullopt,
         {R"(Invalid title {"de": 5, "en": "Restart"}: expected a string or an object from )"
          "language tags to strings"}},
        {R"({"title": {}})",
         std::nullopt,
         {"Invalid title {}: expected a string or an object from language tags to strings"}},
    };
    LocaleVariables variables;
    variables.set("de_DE.UTF-8", nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // A new capture for each row keeps one row's messages out of the next row's comparison.
        logger::Capture capture;
        EXPECT_EQ(read_shown_text(Json::parse(c.description), "title", Default::where_absent),
                  c.shown);
        // The messages are compared without the "ERROR:root:" that precedes them on stdout, and a
        // row with no errors checks that nothing was logged.
        EXPECT_EQ(capture.take(), c.errors);
    }
}

// An empty object counts as unset, so this rule takes the default silently, while where_absent
// logs the same {} as invalid in the test above.
TEST(ReadShownText, WhereUnsetAnEmptyObjectTakesTheDefault) {
    logger::Capture capture;
    EXPECT_EQ(read_shown_text(Json::parse(R"({"t": {}})"), "t", Default::where_unset),
              std::nullopt);
    EXPECT_TRUE(capture.take().empty());
}

TEST(ReadChoiceValue, KeepsTheAnswerWhateverTheLanguage) {
    struct Case {
        const char* value;
        std::optional<std::pair<std::string, std::string>> read;  // answer, shown text
        std::vector<std::string> errors;
    };
    // A plain string is both answer and shown text. In an object the answer must be a string, and
    // without a usable text the answer itself is shown: a text of 5 logs an error but still gives
    // "later" twice. A bad or missing answer refuses the whole value, however good its text is.
    const std::vector<Case> cases = {
        {R"("later")", std::pair("later", "later"), {}},
        {R"({"answer": "later", "text": {"en": "Later", "de": "Später"}})",
         std::pair("later", "Später"),
         {}},
        {R"({"answer": "later", "text": "Not now"})", std::pair("later", "Not now"), {}},
        {R"({"answer": "later"})", std::pair("later", "later"), {}},
        {R"({"answer": "later", "text": 5})",
         std::pair("later", "later"),
         {"Invalid text 5: expected a string"}},
        {R"({"answer": "later", "text": {"de": 5}})",
         std::pair("later", "later"),
         {R"(Invalid text {"de": 5}: expected a string or an object from language tags to )"
          "strings"}},
        {R"({"answer": 5, "text": "Five"})",
         std::nullopt,
         {R"(Invalid values {"answer": 5, "text": "Five"}: expected a string or an object with )"
          "a string answer"}},
        {R"({"text": "Later"})",
         std::nullopt,
         {R"(Invalid values {"text": "Later"}: expected a string or an object with a string )"
          "answer"}},
        {"5",
         std::nullopt,
         {"Invalid values 5: expected a string or an object with a string answer"}},
    };
    LocaleVariables variables;
    // The region AT has no entry of its own in the rows, so "Später" is found under plain "de".
    variables.set(nullptr, nullptr, "de_AT.UTF-8", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        logger::Capture capture;
        std::optional<ChoiceValue> read = read_choice_value(Json::parse(c.value));
        // This must stop the test on a mismatch, because the branch below dereferences both
        // optionals after checking only one.
        ASSERT_EQ(read.has_value(), c.read.has_value());
        if (read) {
            // The answer is held as JSON, so the expected string is wrapped before comparing.
            EXPECT_EQ(read->answer, Json(c.read->first));
            EXPECT_EQ(read->shown, c.read->second);
        }
        EXPECT_EQ(capture.take(), c.errors);
    }
}

}  // namespace
