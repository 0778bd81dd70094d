// An agent changes the shown dialog's elements through the update channel, and each change is
// seen as a person would see it: on the screen (texts, buttons and bars drawn in colours of
// their own, found by those colours), under the pointer (a disabled button that a click does
// not press) and in the answer that the dialog writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/log_lines.hpp"
#include "support/pictures.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"
#include "support/x_tools.hpp"

namespace {

using namespace std::chrono_literals;
using support::Program;
using support::Rgb;
using support::TempDir;

constexpr const char* FILE_NAME = "commands.jsonl";

// Colours that nothing else of the dialog has, one per element that the tests look for.
constexpr Rgb NOTE = {0xff, 0xff, 0x00};          // a text's background
constexpr Rgb ADDED = {0xff, 0x80, 0x00};         // the background of a text added after it
constexpr Rgb ADDED_LAST = {0x80, 0x00, 0xff};    // ... and of one added at the end
constexpr Rgb GO = {0x00, 0xa0, 0x00};            // a button's face
constexpr Rgb GO_ACTIVE = {0x00, 0xff, 0x00};     // ... under the pointer
constexpr Rgb GO_DISABLED = {0xc0, 0x00, 0xc0};   // ... disabled
constexpr Rgb PROBE = {0x00, 0x00, 0xa0};         // another button's face
constexpr Rgb PROBE_ACTIVE = {0x00, 0xff, 0xff};  // ... under the pointer
constexpr Rgb BAR = {0x02, 0x71, 0xb9};           // the progress bar's fill

using Box = support::ColourBox;

// How an agent reaches the dialog: a pipe to its standard input, or a file it appends to.
enum class Channel { standard_input, file };

std::string channel_name(const testing::TestParamInfo<Channel>& info) {
    return info.param == Channel::standard_input ? "StandardInput" : "File";
}

class ElementUpdates : public support::Desktop<testing::TestWithParam<Channel>> {
  protected:
    // Starts the dialog titled `title` on `elements` with the channel of the test's parameter
    // (standard input for the tests that take none) and waits until it reads the channel.
    Program start(const std::string& title, const std::string& elements,
                  const std::string& more_keys = "") {
        channel_ = testing::WithParamInterface<Channel>::GetParam();
        title_ = title;
        const bool pipe = channel_ == Channel::standard_input;
        const std::string channel = pipe ? "stdin" : FILE_NAME;
        std::string description = R"({"title": ")";
        description.append(title).append(R"(", "updates": ")").append(channel).append("\"");
        description.append(more_keys).append(R"(, "elements": )").append(elements).append("}");
        dir_.write("user_context_data.json", description);
        Program program(support::ProgramOptions{
            .working_dir = dir_.path(), .display = server_->display(), .hold_input = pipe});
        EXPECT_TRUE(program.wait_for_log_line(pipe ? "INFO:root:updates: reading standard input"
                                                   : "INFO:root:updates: reading commands.jsonl "
                                                     "from byte 0"));
        EXPECT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
        window_ = support::wait_for_window(title, server_->display()).value_or("");
        EXPECT_FALSE(window_.empty());
        // The pointer away from the window, whose buttons it would light. Without --sync, which
        // waits for ever for a pointer that is already there.
        EXPECT_TRUE(support::xdotool({"mousemove", "0", "0"}, server_->display()).ok());
        return program;
    }

    // Sends one command line and waits until the dialog has logged it as line `number`, applied
    // (`applied`, the keys it names) or refused.
    ::testing::AssertionResult send(Program& program, const std::string& line,
                                    const std::string& applied) {
        ++lines_;
        if (channel_ == Channel::standard_input) {
            if (!program.write_input(line + "\n"))
                return ::testing::AssertionFailure() << "the input took no " << line;
        } else {
            std::ofstream(dir_ / FILE_NAME, std::ios::app | std::ios::binary) << line << "\n";
        }
        return program.wait_for_log_line("update " + std::to_string(lines_) + ": " + applied);
    }

    std::optional<support::Picture> screen() {
        return support::screen_picture(shots_ / "screen.ppm", server_->display());
    }

    // The rectangle of `colour` on the screen; nothing when it is not there.
    std::optional<Box> box_of(const Rgb& colour) {
        const std::optional<support::Picture> picture = screen();
        if (!picture) return std::nullopt;
        return support::find_colour(*picture, colour);
    }

    // Polls the screen until `done` holds for the rectangle of `colour` (none when absent).
    template <typename Predicate>
    std::optional<Box> wait_for_box(const Rgb& colour, Predicate&& done) {
        std::optional<Box> box;
        const bool seen = support::wait_until(
            [&] {
                box = box_of(colour);
                return done(box);
            },
            10s, 100ms);
        if (!seen) {
            support::save_screenshot(testing::TempDir() + "element_updates_failure.png",
                                     server_->display());
            ADD_FAILURE() << "the screen never showed what was expected of the colour "
                          << int(colour[0]) << "," << int(colour[1]) << "," << int(colour[2]);
        }
        return box;
    }

    bool click(int x, int y) {
        return support::xdotool(
                   {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"},
                   server_->display())
            .ok();
    }

    Channel channel_ = Channel::standard_input;
    std::string title_;
    std::string window_;
    int lines_ = 0;
    TempDir dir_;
    TempDir shots_;
};

const auto present = [](const std::optional<Box>& box) { return box.has_value(); };
const auto absent = [](const std::optional<Box>& box) { return !box.has_value(); };

// The tests that look at the screen take the standard input: the file only differs in how the
// lines come, which the answer's tests cover for both.
class ElementsOnScreen : public ElementUpdates {};

constexpr const char* TEXTS_AND_BUTTON = R"([
    {"type": "text", "id": "note", "text": "Hi", "options": {"background": "#ffff00"}},
    {"type": "button", "id": "go", "text": "Go", "action": "close",
     "options": {"background": "#00a000", "background_active": "#00ff00"}}])";

// A text's and a button's new text are drawn in their places; the old one back draws them as
// at the start. A hidden text leaves the screen, and comes back where it was.
TEST_P(ElementsOnScreen, TextsChangeAndElementsHideAndShow) {
    Program program = start("Texts", TEXTS_AND_BUTTON);
    const std::optional<Box> note = wait_for_box(NOTE, present);
    const std::optional<Box> go = wait_for_box(GO, present);
    ASSERT_TRUE(note && go);
    ASSERT_LT(note->bottom, go->top);

    ASSERT_TRUE(send(program, R"({"element": "note", "text": "Hi there, a longer line of text"})",
                     "element"));
    wait_for_box(NOTE, [&](const auto& box) { return box && box->pixels != note->pixels; });
    ASSERT_TRUE(send(program, R"({"element": "note", "text": "Hi"})", "element"));
    wait_for_box(NOTE, [&](const auto& box) { return box && box->pixels == note->pixels; });

    ASSERT_TRUE(
        send(program, R"({"element": "go", "text": "Go on with the installation"})", "element"));
    wait_for_box(GO, [&](const auto& box) { return box && box->width() > go->width(); });
    ASSERT_TRUE(send(program, R"({"element": "go", "text": "Go"})", "element"));
    wait_for_box(GO, [&](const auto& box) { return box && box->pixels == go->pixels; });

    ASSERT_TRUE(send(program, R"({"element": "note", "visible": false})", "element"));
    wait_for_box(NOTE, absent);
    EXPECT_TRUE(program.running());
    ASSERT_TRUE(send(program, R"({"element": "note", "visible": true})", "element"));
    const std::optional<Box> back =
        wait_for_box(NOTE, [&](const auto& box) { return box && box->pixels == note->pixels; });
    if (back) {
        EXPECT_EQ(back->top, note->top);
    }
    EXPECT_EQ(support::close_window(program, "Texts", server_->display()), 0);
    EXPECT_EQ(support::errors_besides_icon(program.log_lines()), std::vector<std::string>{});
}

// Texts added after an element stand between it and the next one; those added without `after`
// at the end of the content.
TEST_P(ElementsOnScreen, AddedTextsAreDrawnInTheirPlaces) {
    Program program = start("Added", TEXTS_AND_BUTTON);
    const std::optional<Box> note = wait_for_box(NOTE, present);
    ASSERT_TRUE(note);
    ASSERT_TRUE(send(program,
                     R"({"add": [{"type": "text", "text": "After the note",)"
                     R"( "options": {"background": "#ff8000"}}], "after": "note"})",
                     "add"));
    ASSERT_TRUE(send(program,
                     R"({"add": [{"type": "text", "text": "At the end",)"
                     R"( "options": {"background": "#8000ff"}}]})",
                     "add"));
    const std::optional<Box> added = wait_for_box(ADDED, present);
    const std::optional<Box> last = wait_for_box(ADDED_LAST, present);
    const std::optional<Box> go = wait_for_box(GO, present);
    ASSERT_TRUE(added && last && go);
    EXPECT_GT(added->top, note->bottom);
    EXPECT_LT(added->bottom, go->top);
    EXPECT_GT(last->top, go->bottom);
    EXPECT_EQ(support::close_window(program, "Added", server_->display()), 0);
    EXPECT_EQ(support::errors_besides_icon(program.log_lines()), std::vector<std::string>{});
}

// A disabled button takes no click: a click on it, then the pointer over another button, whose
// lit face shows that the dialog has taken the click before it; enabled again, the same click
// presses it.
TEST_P(ElementsOnScreen, ADisabledButtonTakesNoClickUntilEnabled) {
    Program program = start("Enabled", R"([
        {"type": "button", "id": "go", "text": "Install now", "action": "answer_to_server",
         "name": "install", "value": "now", "options": {"background": "#00a000",
         "background_active": "#00ff00", "background_disabled": "#c000c0"}},
        {"type": "button", "text": "Later", "action": "close",
         "options": {"background": "#0000a0", "background_active": "#00ffff"}}])");
    ASSERT_TRUE(send(program, R"({"element": "go", "enabled": false})", "element"));
    const std::optional<Box> go = wait_for_box(GO_DISABLED, present);
    ASSERT_TRUE(go);
    EXPECT_FALSE(box_of(GO).has_value());
    ASSERT_TRUE(click(go->centre_x(), go->centre_y()));
    const std::optional<Box> probe = wait_for_box(PROBE, present);
    ASSERT_TRUE(probe);
    support::xdotool({"mousemove", "--sync", std::to_string(probe->centre_x()),
                      std::to_string(probe->centre_y())},
                     server_->display());
    wait_for_box(PROBE_ACTIVE, present);
    program.wait_until_idle();
    EXPECT_TRUE(program.running());
    EXPECT_FALSE(dir_.exists("answer.json"));

    ASSERT_TRUE(send(program, R"({"element": "go", "enabled": true})", "element"));
    wait_for_box(GO, present);
    ASSERT_TRUE(click(go->centre_x(), go->centre_y()));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(dir_.read("answer.json"), R"({"install": "now"})");
    EXPECT_EQ(support::errors_besides_icon(program.log_lines()), std::vector<std::string>{});
}

// The bar's fill covers the value's share of its length, measured against the full bar; a
// value of null makes it move.
TEST_P(ElementsOnScreen, TheProgressBarFillsAndMoves) {
    Program program = start("Progress", R"([
        {"type": "progress", "id": "p", "value": 100, "text": "Copying"}])");
    std::optional<Box> full = wait_for_box(BAR, present);
    ASSERT_TRUE(full);
    ASSERT_GT(full->width(), 200);
    for (const int value : {40, 75, 0, 10}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(send(program,
                         R"({"progress": "p", "value": )" + std::to_string(value) +
                             R"(, "text": "Step )" + std::to_string(value) + "\"}",
                         "progress"));
        const int expected = full->width() * value / 100;
        const std::optional<Box> fill = wait_for_box(BAR, [&](const auto& box) {
            const int width = box ? box->width() : 0;

            return std::abs(width - expected) <= 8;
        });
        if (fill) {
            EXPECT_EQ(fill->left, full->left);
        }
    }
    ASSERT_TRUE(send(program, R"({"progress": "p", "value": null})", "progress"));
    // Two places of the moving part, one after the other.
    const std::optional<Box> first = wait_for_box(BAR, present);
    ASSERT_TRUE(first);
    wait_for_box(BAR, [&](const auto& box) { return box && box->left != first->left; });
    EXPECT_EQ(support::close_window(program, "Progress", server_->display()), 0);
    EXPECT_EQ(support::errors_besides_icon(program.log_lines()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Pipe, ElementsOnScreen, testing::Values(Channel::standard_input),
                         channel_name);

// The answer's tests, over both channels.
class ElementsAnswer : public ElementUpdates {};

constexpr const char* FORM = R"([
    {"type": "input", "id": "office", "name": "office", "value": "Room 4"},
    {"type": "checkbox", "id": "charger", "name": "charger", "text": "A charger"},
    {"type": "choice", "id": "system", "name": "system", "values": ["Windows", "Ubuntu"],
     "value": "Windows"},
    {"type": "button", "id": "send", "text": "Send", "action": "answer_to_server",
     "name": "form", "value": "sent"}])";

// Values set by the agent, and the values of inputs it added, are what the answer holds when
// it ends the dialog.
TEST_P(ElementsAnswer, ValuesAndAddedInputsReachTheAnswerAtTheEnd) {
    Program program = start("Values", FORM, R"(, "answer_ending": "ending")");
    ASSERT_TRUE(send(program, R"({"element": "office", "value": "Room 9"})", "element"));
    ASSERT_TRUE(send(program, R"({"element": "charger", "value": true})", "element"));
    ASSERT_TRUE(send(program, R"({"element": "system", "value": "Ubuntu"})", "element"));
    ASSERT_TRUE(send(program,
                     R"({"add": [{"type": "input", "name": "desk", "value": "12"}],)"
                     R"( "after": "office"})",
                     "add"));
    ASSERT_TRUE(
        send(program, R"({"add": [{"type": "input", "name": "floor", "value": "3"}]})", "add"));
    ASSERT_TRUE(send(program, R"({"end": true})", "end"));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(dir_.read("answer.json"),
              R"({"office": "Room 9", "charger": true, "system": "Ubuntu", "desk": "12", )"
              R"("floor": "3", "ending": "agent"})");
    EXPECT_EQ(support::errors_besides_icon(program.log_lines()), std::vector<std::string>{});
}

// A press of a disabled button is refused with the line's ERROR and the dialog goes on; once
// enabled, the press answers as a click does.
TEST_P(ElementsAnswer, APressAnswersAsAClickUnlessTheButtonIsDisabled) {
    Program program = start("Press", FORM, R"(, "answer_ending": "ending")");
    ASSERT_TRUE(send(program, R"({"element": "send", "enabled": false})", "element"));
    ASSERT_TRUE(send(program, R"({"press": "send", "status": "Waiting"})", "status"));
    ASSERT_TRUE(send(program, R"({"press": "office"})", ""));
    EXPECT_TRUE(program.running());
    EXPECT_FALSE(dir_.exists("answer.json"));
    ASSERT_TRUE(send(program, R"({"element": "send", "enabled": true})", "element"));
    ASSERT_TRUE(send(program, R"({"press": "send"})", "press"));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(dir_.read("answer.json"),
              R"({"form": "sent", "office": "Room 4", "charger": false, "system": "Windows", )"
              R"("ending": "button"})");
    EXPECT_EQ(support::errors_besides_icon(program.log_lines()),
              (std::vector<std::string>{
                  "ERROR:root:update 2: the button \"send\" is disabled",
                  "ERROR:root:update 3: the element \"office\" is no button",
              }));
}

INSTANTIATE_TEST_SUITE_P(Channels, ElementsAnswer,
                         testing::Values(Channel::standard_input, Channel::file), channel_name);

}  // namespace
