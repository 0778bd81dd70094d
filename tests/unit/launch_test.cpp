// The launcher's decisions that need no system: its command line, the session it takes from
// what the system says of each (recorded answers, for what a test machine can't show: session
// 0, a second remote session, a locked screen), and which answers it hands back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/arguments.hpp"
#include "launch/hand_back.hpp"
#include "launch/session_choice.hpp"
#include "launch/wts_answers.hpp"

namespace {

using launch::ChoiceFailure;
using launch::SessionInfo;

// As WTSEnumerateSessionsW and WTSQuerySessionInformationW answer on a terminal server: the
// services' session 0, the console, remote sessions, a disconnected one.
SessionInfo session(std::string id, std::string user, bool console, bool active, bool locked,
                    std::optional<std::uint64_t> idle_ms) {
    // The strings are taken by value and moved in, so each constant below owns its text.
    return SessionInfo{.id = std::move(id),
                       .user = std::move(user),
                       .console = console,
                       .active = active,
                       .locked = locked,
                       .idle_ms = idle_ms};
}

// Session 0 has no user and is not active, so no request may choose it, not even one for its id.
const SessionInfo SERVICES = session("0", "", false, false, false, std::nullopt);
const SessionInfo CONSOLE_NOBODY = session("1", "", true, false, false, std::nullopt);
// Anna has been idle for ten minutes, far longer than Carl's two seconds, so when the console wins
// it can't be because of idle time.
const SessionInfo CONSOLE_ANNA = session("1", "anna", true, true, false, 600000);
const SessionInfo CONSOLE_ANNA_LOCKED = session("1", "anna", true, true, true, 5000);
const SessionInfo REMOTE_BEN_IDLE = session("2", "ben", false, true, false, 90000);
const SessionInfo REMOTE_CARL_BUSY = session("3", "carl", false, true, false, 2000);
// Dora's idle time of 0 is the lowest here, so passing her over shows that a disconnected session
// is ruled out before idle times are compared.
const SessionInfo REMOTE_DORA_GONE = session("4", "dora", false, false, false, 0);
const SessionInfo REMOTE_EMIL_LOCKED = session("5", "emil", false, true, true, 1000);
// An unknown idle time must rank behind a known one, not count as zero.
const SessionInfo REMOTE_FAY_UNKNOWN = session("6", "fay", false, true, false, std::nullopt);

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique in the suite. The failure has a default because only one row expects another
// reason.
struct ChoiceCase {
    const char* name;
    std::vector<SessionInfo> sessions;
    std::string request;
    std::optional<std::string> chosen;  // the session's id; nothing: the failure below
    ChoiceFailure failure = ChoiceFailure::nobody_signed_in;
};

class SessionChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SessionChoice, TakesTheSessionOfTheRule) {
    const ChoiceCase& c = GetParam();
    launch::Choice choice = launch::choose_session(c.sessions, c.request);
    if (c.chosen) {
        // Stops here when nothing was chosen, since the next line dereferences the index.
        ASSERT_TRUE(choice.index);
        EXPECT_EQ(c.sessions[*choice.index].id, *c.chosen);
    } else {
        // The streamed part is evaluated only if the check fails, which is exactly when an index
        // exists to dereference.
        EXPECT_FALSE(choice.index) << c.sessions[*choice.index].id;
        EXPECT_EQ(choice.failure, c.failure);
    }
}

// With "auto", an active, unlocked console wins; otherwise the active, unlocked remote session
// with the least idle time does, so Carl's 2000 ms beats Ben's 90000. If active users exist but
// all are locked, the failure is only_locked instead of nobody_signed_in. A request for the
// console or an id accepts a locked session, but not a disconnected one or one without a user, and
// it never falls back to another: asking for an empty console fails although Carl is active.
INSTANTIATE_TEST_SUITE_P(
    Launch, SessionChoice,
    testing::Values(
        ChoiceCase{"nobody", {SERVICES, CONSOLE_NOBODY}, "auto", std::nullopt},
        ChoiceCase{"no_session_at_all", {}, "auto", std::nullopt},
        // The console wins over a remote session that was used more lately.
        ChoiceCase{"console_first", {SERVICES, REMOTE_CARL_BUSY, CONSOLE_ANNA}, "auto", "1"},
        ChoiceCase{"least_idle_remote",
                   {SERVICES, CONSOLE_NOBODY, REMOTE_BEN_IDLE, REMOTE_CARL_BUSY},
                   "auto",
                   "3"},
        ChoiceCase{"unknown_idle_last", {REMOTE_FAY_UNKNOWN, REMOTE_BEN_IDLE}, "auto", "2"},
        ChoiceCase{"unknown_idle_alone", {SERVICES, REMOTE_FAY_UNKNOWN}, "auto", "6"},
        ChoiceCase{"disconnected_is_nobody", {SERVICES, REMOTE_DORA_GONE}, "auto", std::nullopt},
        ChoiceCase{"locked_console_gives_way", {CONSOLE_ANNA_LOCKED, REMOTE_BEN_IDLE}, "auto", "2"},
        ChoiceCase{"only_locked",
                   {SERVICES, CONSOLE_ANNA_LOCKED, REMOTE_EMIL_LOCKED, REMOTE_DORA_GONE},
                   "auto",
                   std::nullopt,
                   ChoiceFailure::only_locked},
        ChoiceCase{"console_asked", {REMOTE_CARL_BUSY, CONSOLE_ANNA}, "console", "1"},
        ChoiceCase{"console_asked_locked", {REMOTE_CARL_BUSY, CONSOLE_ANNA_LOCKED}, "console", "1"},
        ChoiceCase{
            "console_asked_nobody", {CONSOLE_NOBODY, REMOTE_CARL_BUSY}, "console", std::nullopt},
        ChoiceCase{"id_asked", {CONSOLE_ANNA, REMOTE_BEN_IDLE}, "2", "2"},
        ChoiceCase{"id_asked_locked", {CONSOLE_ANNA, REMOTE_EMIL_LOCKED}, "5", "5"},
        ChoiceCase{"id_asked_disconnected", {CONSOLE_ANNA, REMOTE_DORA_GONE}, "4", std::nullopt},
        ChoiceCase{"id_asked_services", {SERVICES, CONSOLE_ANNA}, "0", std::nullopt},
        ChoiceCase{"id_unknown", {CONSOLE_ANNA}, "9", std::nullopt}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Recorded answers of a terminal server with the console's user locked out and two remote
// users: WTSEnumerateSessionsW's ids and states (0 active, 4 disconnected) and
// WTSSessionInfoEx's SessionFlags and times (100 ns units).
TEST(WtsSessions, RecordedAnswersGiveTheSessionsThatTheRuleChoosesFrom) {
    constexpr std::int64_t NOW = 133000000000000000;
    // Ten million units of 100 ns make one second.
    constexpr std::int64_t SECOND = 10000000;
    // The ids run from 0 in order, so each answer's position equals its id and the checks below
    // can index by it. Only the distance between the two times matters for idle time, not the
    // value of NOW.
    const std::vector<launch::WtsAnswer> answers{
        {.id = 0, .state = 4, .user = ""},
        {.id = 1, .state = 0, .user = "anna", .session_flags = 0,
         .last_input_time = NOW - 5 * SECOND, .current_time = NOW},
        {.id = 2, .state = 0, .user = "ben", .session_flags = 1,
         .last_input_time = NOW - 90 * SECOND, .current_time = NOW},
        {.id = 3, .state = 0, .user = "carl", .session_flags = 1,
         .last_input_time = NOW - 2 * SECOND, .current_time = NOW},
        {.id = 4, .state = 4, .user = "dora", .session_flags = 1,
         .last_input_time = NOW - SECOND, .current_time = NOW},
        {.id = 5, .state = 0, .user = "emil", .session_flags = -1,
         .last_input_time = 0, .current_time = NOW}};
    std::vector<SessionInfo> sessions;
    for (const launch::WtsAnswer& answer : answers) {
        // The 1 is the id of the console's session, which makes Anna's the console. The false says
        // that the lock flags are not reversed, so 0 means locked and 1 unlocked.
        sessions.push_back(launch::session_from_wts(answer, 1, false));
    }
    EXPECT_EQ(sessions[1].id, "1");
    EXPECT_TRUE(sessions[1].console && sessions[1].locked && sessions[1].active);
    // Five seconds are 50,000,000 units, and 10,000 units make a millisecond, which gives 5000.
    EXPECT_EQ(sessions[1].idle_ms, 5000u);
    EXPECT_FALSE(sessions[2].console || sessions[2].locked);
    EXPECT_EQ(sessions[2].idle_ms, 90000u);
    // State 4 makes Dora inactive although her last input is only one second old, so she can't win
    // the choice below.
    EXPECT_FALSE(sessions[4].active);
    // An unknown lock state is no lock; no last input is no idle time.
    EXPECT_FALSE(sessions[5].locked);
    EXPECT_EQ(sessions[5].idle_ms, std::nullopt);
    // The console is locked: the remote user who used the machine last gets the dialog.
    EXPECT_EQ(sessions[*launch::choose_session(sessions, "auto").index].user, "carl");
    // Naming the console reaches Anna despite her lock.
    EXPECT_EQ(sessions[*launch::choose_session(sessions, "console").index].user, "anna");
}

// Windows 7 and Server 2008 R2 report the lock flags the other way round.
TEST(WtsSessions, LockFlagsAreReadReversedWhereWindowsReversesThem) {
    // One answer is read both ways, so only the last argument can account for the difference: flag
    // 0 is unlocked when reversed and locked otherwise.
    const launch::WtsAnswer unlocked_on_7{.id = 1, .state = 0, .user = "anna", .session_flags = 0};
    EXPECT_FALSE(launch::session_from_wts(unlocked_on_7, 1, true).locked);
    EXPECT_TRUE(launch::session_from_wts(unlocked_on_7, 1, false).locked);
}

struct ArgumentsCase {
    const char* name;
    std::vector<std::string> words;
    std::optional<launch::Arguments> parsed;  // nothing: refused
};

class LaunchArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(LaunchArguments, AreReadOrRefused) {
    const ArgumentsCase& c = GetParam();
    std::string error;
    std::optional<launch::Arguments> parsed = launch::parse_arguments(c.words, error);
    // Both optionals must agree before the fields are compared, as only the parsed one is tested
    // below. The parser's message is printed if they differ.
    ASSERT_EQ(parsed.has_value(), c.parsed.has_value()) << error;
    if (!parsed) {
        // A refusal must come with a message saying why.
        EXPECT_FALSE(error.empty());
        return;
    }
    // Fields that a row leaves out hold the defaults of Arguments, so folder_only also checks that
    // parsing leaves those defaults alone.
    EXPECT_EQ(parsed->session, c.parsed->session);
    EXPECT_EQ(parsed->timeout_seconds, c.parsed->timeout_seconds);
    EXPECT_EQ(parsed->log_file, c.parsed->log_file);
    EXPECT_EQ(parsed->folder, c.parsed->folder);
}

// Options may stand before or after the folder, but there must be exactly one folder. An unknown
// option such as --wait is refused and not taken for a folder, and an option at the end has no
// value to read. The timeout must be a whole number above zero, and 99999999999 is refused because
// it is too large.
INSTANTIATE_TEST_SUITE_P(
    Launch, LaunchArguments,
    testing::Values(
        ArgumentsCase{"folder_only", {"/work"}, launch::Arguments{.folder = "/work"}},
        ArgumentsCase{"everything",
                      {"--session", "console", "--timeout", "30", "--log", "l.txt", "/work"},
                      launch::Arguments{.session = "console",
                                        .timeout_seconds = 30,
                                        .log_file = "l.txt",
                                        .folder = "/work"}},
        ArgumentsCase{"folder_first",
                      {"/work", "--session", "7"},
                      launch::Arguments{.session = "7", .folder = "/work"}},
        ArgumentsCase{"no_folder", {"--timeout", "5"}, std::nullopt},
        ArgumentsCase{"two_folders", {"/a", "/b"}, std::nullopt},
        ArgumentsCase{"unknown_option", {"--wait", "/a"}, std::nullopt},
        ArgumentsCase{"option_without_value", {"/a", "--log"}, std::nullopt},
        ArgumentsCase{"zero_timeout", {"--timeout", "0", "/a"}, std::nullopt},
        ArgumentsCase{"negative_timeout", {"--timeout", "-3", "/a"}, std::nullopt},
        ArgumentsCase{"fraction_timeout", {"--timeout", "1.5", "/a"}, std::nullopt},
        ArgumentsCase{"huge_timeout", {"--timeout", "99999999999", "/a"}, std::nullopt}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

// handed_back says whether check_answer accepts the text; when it does, the result must equal the
// text itself.
struct AnswerCase {
    const char* name;
    std::string text;
    bool handed_back;
};

class HandedBackAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(HandedBackAnswer, IsOneLineOfOneJsonObject) {
    std::string error;
    std::optional<std::string> answer = launch::check_answer(GetParam().text, error);
    EXPECT_EQ(answer.has_value(), GetParam().handed_back) << error;
    if (answer) {
        // The answer comes back byte for byte, with its spacing and key order kept, and is not
        // written anew from the parsed JSON.
        EXPECT_EQ(*answer, GetParam().text);
    }
}

// Being valid JSON is not enough: two_lines and line_feed_after would both parse, but a line break
// is refused even at the very end, and so is a lone carriage return. An array is valid JSON too
// but no object. "{} {}" starts with a complete object, so the check has to read to the end of the
// text to refuse it. Empty text is no answer, whereas an empty object is one.
INSTANTIATE_TEST_SUITE_P(
    Launch, HandedBackAnswer,
    testing::Values(AnswerCase{"empty_object", "{}", true},
                    AnswerCase{"answer", R"({"submit": "click", "office": "Room 4"})", true},
                    AnswerCase{"two_lines", "{\"a\": 1,\n\"b\": 2}", false},
                    AnswerCase{"line_feed_after", "{}\n", false},
                    AnswerCase{"carriage_return", "{\"a\": 1}\r", false},
                    AnswerCase{"array", "[1, 2]", false},
                    AnswerCase{"cut_short", R"({"submit": "cl)", false},
                    AnswerCase{"two_texts", "{} {}", false}, AnswerCase{"nothing", "", false}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
