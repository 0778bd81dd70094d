// The countdown's status line and its end, and the answer's ending key, against a real Tk.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui_fixture.hpp"
#include "support/log_lines.hpp"

namespace {

using support::lines_starting;

// Each pair goes in as a test parameter: the seconds to format and the exact text expected back.
struct TimeCase {
    long long seconds;
    const char* shown;
};

class RemainingTime : public testing::TestWithParam<TimeCase> {};

// Minutes are the total and are not turned into hours, and the seconds are padded to two digits.
// For example, 4500 is 75 * 60 with nothing left over, so it reads 75:00 and not 1:15:00.
TEST_P(RemainingTime, IsMinutesAndTwoDigitSeconds) {
    EXPECT_EQ(remaining_time(GetParam().seconds), GetParam().shown);
}

// The values sit on both sides of the places where the text changes: 9 and 10 for the padding, 59
// and 60 for the carry into minutes, 3599 and 4500 for the missing hour. LONGEST_COUNTDOWN is the
// upper bound that the Invalid seconds lines name: 315360000 / 60 gives 5256000 minutes.
INSTANTIATE_TEST_SUITE_P(Times, RemainingTime,
                         testing::Values(TimeCase{0, "0:00"}, TimeCase{9, "0:09"},
                                         TimeCase{10, "0:10"}, TimeCase{59, "0:59"},
                                         TimeCase{60, "1:00"}, TimeCase{61, "1:01"},
                                         TimeCase{300, "5:00"}, TimeCase{3599, "59:59"},
                                         TimeCase{4500, "75:00"},
                                         TimeCase{LONGEST_COUNTDOWN, "5256000:00"}));

TEST(CountdownText, EveryPlaceholderTakesTheTimeAndOtherBracesStay) {
    EXPECT_EQ(countdown_text("Closing in {remaining}", 300), "Closing in 5:00");
    // 65 seconds are one minute and five, and both placeholders take the same time.
    EXPECT_EQ(countdown_text("{remaining} / {remaining}", 65), "1:05 / 1:05");
    // A shorter name is no placeholder. In the doubled braces the inner pair belongs to the
    // placeholder and is replaced, while the outer pair is plain text and stays, which gives
    // {0:01}.
    EXPECT_EQ(countdown_text("{remain} {x} {{remaining}}", 1), "{remain} {x} {0:01}");
    EXPECT_EQ(countdown_text("", 5), "");
}

struct ReadCase {
    const char* name;
    const char* description;
    const char* status;  // what the status line shows before the loop starts
    // The full list of expected ERROR lines in their order, without those about the window icon.
    // An empty list means that the description must be read without complaint.
    std::vector<std::string> errors;
};

// GoogleTest finds this function by its argument type and uses it to name the parameter in a
// failure. Without it the struct would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class CountdownRead : public testing::TestWithParam<ReadCase> {};

// Wrong types give the Invalid line and the key's default; without seconds there is no timer.
TEST_P(CountdownRead, ShowsItsTextOrTheStatusLabel) {
    const ReadCase& c = GetParam();
    BuiltDialog dialog = build_dialog(Json::parse(c.description));
    // This replaces the log kept from the build, so the comparison below sees just the lines that
    // show_countdown writes. The loop does not run in this test, so the status line still holds
    // the full time.
    dialog.log = captured_log([&] { dialog.app->show_countdown(); });
    EXPECT_EQ(dialog.app->status_label_text->get(), c.status);
    EXPECT_EQ(support::errors_besides_icon(dialog.log), c.errors);
}

// Without `text` the line is the bare time, so 61 gives 1:01, while an empty `text` is kept and
// leaves the line empty. Zero seconds means no countdown and logs nothing, but "300" and 1.5 are
// logged as invalid and also leave the status label. A wrong `text` or `then` is logged and the
// countdown still shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountdownRead,
    testing::Values(
        ReadCase{"text",
                 R"({"countdown": {"seconds": 300, "text": "Closing in {remaining}"}})",
                 "Closing in 5:00",
                 {}},
        ReadCase{"default_text", R"({"countdown": {"seconds": 61}})", "1:01", {}},
        ReadCase{"empty_text", R"({"countdown": {"seconds": 61, "text": ""}})", "", {}},
        ReadCase{"none", R"({"status_label": "Hello"})", "Hello", {}},
        ReadCase{"zero_seconds", R"({"countdown": {"seconds": 0}})", "VORQ UI Dialog", {}},
        ReadCase{"no_seconds", R"({"countdown": {"text": "x"}})", "VORQ UI Dialog", {}},
        ReadCase{"not_an_object",
                 R"({"countdown": 300})",
                 "VORQ UI Dialog",
                 {"ERROR:root:Invalid countdown 300: expected an object"}},
        ReadCase{
            "seconds_as_text",
            R"({"countdown": {"seconds": "300"}})",
            "VORQ UI Dialog",
            {R"(ERROR:root:Invalid seconds "300": expected a whole number from 1 to 315360000)"}},
        ReadCase{"fraction",
                 R"({"countdown": {"seconds": 1.5}})",
                 "VORQ UI Dialog",
                 {"ERROR:root:Invalid seconds 1.5: expected a whole number from 1 to 315360000"}},
        ReadCase{"text_not_a_string",
                 R"({"countdown": {"seconds": 5, "text": 7}})",
                 "0:05",
                 {"ERROR:root:Invalid text 7: expected a string"}},
        ReadCase{"then_not_an_object",
                 R"({"countdown": {"seconds": 5, "then": "close"}})",
                 "0:05",
                 {R"(ERROR:root:Invalid then "close": expected an object)"}},
        ReadCase{"then_options_not_an_object",
                 R"({"countdown": {"seconds": 5, "then": {"action": "reboot", "options": 1}}})",
                 "0:05",
                 {"ERROR:root:Invalid options 1: expected an object"}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Each second only the status line's text variable changes: the same label shows every value,
// and the values count down to 0:00, when the countdown does its `then` and the loop ends. It
// acts no sooner than its seconds after the first value showed (which came before it started):
// a slow machine only makes it later, a countdown a second short fails.
TEST(Countdown, TicksThroughTheTextVariableThenActs) {
    using Clock = std::chrono::steady_clock;
    // Declared before the app, so it is destroyed after it, and the folder is still there when the
    // answer file is written and read at the end.
    InFolder folder;
    std::unique_ptr<App> app;
    std::vector<std::string> shown;
    // Runs parallel to `shown`: the callback adds one entry to both on every write of the
    // variable.
    std::vector<Clock::time_point> shown_at;
    std::string children;
    std::vector<std::string> log = captured_log([&] {
        app = std::make_unique<App>(Json::parse(R"({"answer_ending": "ended",
            "countdown": {"seconds": 2, "text": "Closing in {remaining}",
                          "then": {"action": "answer_to_server", "name": "choice",
                                   "value": "later"}}})"));
        // Taken before the loop starts, to prove afterwards that the ticks neither added nor
        // replaced a widget on the canvas.
        children = app->interp->text({"winfo", "children", app->canvas});
        // Wraps the callback as a Tcl command and gives back its name. Tcl appends the variable's
        // name, index and operation to a trace command, and the callback ignores these words.
        const std::string record =
            app->interp->command_with_words([&](const std::vector<std::string>&) {
                shown.push_back(app->status_label_text->get());
                shown_at.push_back(Clock::now());
            });
        // The trace sees just the writes made after this line, so it must be set before run().
        // That the first recorded value is 0:02 means that the full time is written once more
        // inside the loop.
        app->tcl({"trace", "add", "variable", app->status_label_text->name(), "write", record});
        app->run();
    });
    // front() and back() below are undefined on an empty vector, so the test has to stop here if
    // no write was seen.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Closing in 0:02");
    EXPECT_EQ(shown.back(), "Closing in 0:00");
    // The texts are compared as strings, which gives the order of the times because they differ in
    // their last digit alone. Equal neighbours are allowed, a rising value is not.
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i], shown[i - 1]);
    EXPECT_GE(shown_at.back() - shown_at.front(), std::chrono::seconds(2));
    EXPECT_EQ(app->interp->text({app->status_label, "cget", "-textvariable"}),
              app->status_label_text->name());
    // init_data_panel adds the content panel to the content frame, not to the canvas.
    EXPECT_EQ(app->interp->text({"winfo", "children", app->canvas}), children);
    // The last five lines fix the order of the end: the countdown elapses, its action asks for the
    // quit, and the main loop finishes last.
    std::vector<std::string> tail(log.end() - 5, log.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{
                  "INFO:root:countdown elapsed", "INFO:root:calling quit", "INFO:root:Quit called",
                  "INFO:root:quit from thread finished", "INFO:root:mainloop finished"}));
    // The name and value from `then` give the first entry. The second has the key set by
    // `answer_ending` and says that the countdown ended the dialog, not a press.
    app->write_answer_file();
    EXPECT_EQ(folder.dir().read("answer.json"), R"({"choice": "later", "ended": "countdown"})");
}

struct RefusedCase {
    const char* then;
    const char* reason;
};

// A press that does nothing says so and ends the countdown: no tick follows, and the status line
// shows the status label again instead of a time that has run out.
TEST(Countdown, ARefusedPressIsLoggedAndTheStatusLineComesBack) {
    // These cover an option of the wrong form, an unknown action, a `then` without an action, a
    // missing address and an address with another scheme. Each reason is the text after the fixed
    // start of the logged line.
    const std::vector<RefusedCase> cases = {
        {R"({"action": "reboot", "options": {"timeout": "soon"}})",
         R"(the reboot delay "soon" is invalid)"},
        {R"({"action": "restart"})", "the action restart is unknown"},
        {R"({"button": "timer"})", "it names no action"},
        {R"({"action": "open_url"})", "there is no url to open"},
        {R"({"action": "open_url", "options": {"url": "file:///etc/passwd"}})",
         R"(the url "file:///etc/passwd" is no http or https address)"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.then);
        // A new folder for each case, so an answer file from an earlier round could not disturb
        // the check at the end of this one.
        InFolder folder;
        Json description = Json::parse(R"({"status_label": "Your IT department",
            "countdown": {"seconds": 1, "text": "Restarting in {remaining}"}})");
        description["countdown"]["then"] = Json::parse(c.then);
        std::unique_ptr<App> app;
        std::vector<std::string> shown;
        std::vector<std::string> log = captured_log([&] {
            app = std::make_unique<App>(std::move(description));
            // The window goes once the tick that reached 0:00 has done all it does.
            const std::string record =
                app->interp->command_with_words([&](const std::vector<std::string>&) {
                    shown.push_back(app->status_label_text->get());
                    // A refused action leaves the window open, so run() would not return without
                    // this. The idle handler waits until the current tick is over, so the write
                    // that brings the status label back is still recorded. Destroying the window
                    // right here would cut the tick short in the middle of its write.
                    if (shown.back() == "Restarting in 0:00")
                        app->tcl({"after", "idle", "destroy ."});
                });
            app->tcl({"trace", "add", "variable", app->status_label_text->name(), "write", record});
            app->run();
        });
        // Guards the index below: with fewer than two values, size() - 2 would wrap around to a
        // huge number.
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[shown.size() - 2], "Restarting in 0:00");
        EXPECT_EQ(shown.back(), "Your IT department");
        const std::vector<std::string> errors = support::errors_besides_icon(log);
        ASSERT_FALSE(errors.empty());
        // Just the last error is compared, so lines logged earlier, while the description was
        // read, do not matter here.
        EXPECT_EQ(errors.back(),
                  "ERROR:root:The countdown's action was refused: " + std::string(c.reason));
        // Exactly one such line shows that the countdown did not run out a second time after the
        // refusal.
        EXPECT_EQ(lines_starting(log, "INFO:root:countdown elapsed").size(), 1u);
        EXPECT_FALSE(folder.dir().exists("answer.json"));
    }
}

}  // namespace
