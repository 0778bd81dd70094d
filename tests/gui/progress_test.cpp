// The progress element: its bar filled to its value's share as the screen shows it, a bar that
// moves, the values it refuses, its updates and what screen readers are told of it.
#include "content/progress.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "a11y/tree.hpp"
#include "core/default_colours.hpp"
#include "core/json.hpp"
#include "gui/gui_fixture.hpp"
#include "support/files.hpp"
#include "support/pictures.hpp"
#include "support/wait.hpp"
#include "support/x_tools.hpp"

namespace {

using namespace std::chrono_literals;

// Pixels are compared with this value exactly. If BUTTON_BACKGROUND changes, change it here too,
// or no pixel matches and the waits below run out.
const support::Rgb BAR_COLOUR = {0x02, 0x71, 0xb9};  // BUTTON_BACKGROUND

// Works on its own copy of the keys and adds the type, so a case lists just what it is about;
// progress({}) is an element with nothing but its type.
Json progress(Json keys) {
    keys["type"] = "progress";
    return keys;
}

// Handles the pending events before returning, so that the sizes and places the tests ask Tk for
// are those of the finished layout.
BuiltDialog build_bars(const Json& bars) {
    BuiltDialog dialog = build_dialog({{"window_height", 400}, {"elements", bars}});
    dialog.app->process_pending_events();
    return dialog;
}

// The bar's middle row as the screen shows it.
std::vector<support::Rgb> bar_row(BuiltDialog& dialog, const std::string& bar,
                                  const support::TempDir& dir) {
    // Lets Tk carry out waiting redraws first, or the picture could show the state before them.
    dialog.app->process_pending_events();
    const std::optional<support::Picture> picture = support::screen_picture(dir / "row.ppm");
    // An empty row stands for "no picture", which filled_pixels turns into nothing, so callers can
    // try again.
    if (!picture) return {};
    // winfo rootx and rooty count from the screen's corner, as the picture does. Half the height
    // down keeps the row away from the bar's top and bottom edges.
    const int x = static_cast<int>(dialog.integer({"winfo", "rootx", bar}));
    const int y = static_cast<int>(dialog.integer({"winfo", "rooty", bar}) +
                                   dialog.integer({"winfo", "height", bar}) / 2);
    std::vector<support::Rgb> row;
    for (int i = 0; i < dialog.integer({"winfo", "width", bar}); ++i)
        row.push_back(picture->at(x + i, y));
    return row;
}

// The pixels of the bar's colour along its middle row; nothing without a screenshot.
std::optional<int> filled_pixels(BuiltDialog& dialog, const std::string& bar,
                                 const support::TempDir& dir) {
    const std::vector<support::Rgb> row = bar_row(dialog, bar, dir);
    // Kept apart from a count of 0, which is the right answer for an empty bar.
    if (row.empty()) return std::nullopt;
    return static_cast<int>(std::count(row.begin(), row.end(), BAR_COLOUR));
}

// Shows bars at 0 of 100, 40 of 100 and 50 of 50. The middle one is measured against the full
// bar's count rather than the widget's width, so pixels lost to the edges don't distort the share:
// with 614 pixels in the full bar, 245.6 are expected, give or take 6.
TEST(Progress, FillsItsValuesShareOfTheBarOnScreen) {
    support::TempDir dir;
    BuiltDialog dialog =
        build_bars(Json::array({progress({{"value", 0}}), progress({{"value", 40}}),
                                progress({{"value", 50}, {"maximum", 50}})}));
    ASSERT_EQ(progress_bars(*dialog.app).size(), 3u);
    const std::string empty = progress_bars(*dialog.app)[0]->bar();
    const std::string part = progress_bars(*dialog.app)[1]->bar();
    const std::string full = progress_bars(*dialog.app)[2]->bar();
    // The trough's edge takes a few pixels at either end.
    const long long inner = dialog.integer({"winfo", "width", full}) - 4;
    // On a very narrow bar the tolerances of a few pixels below would prove little.
    ASSERT_GT(inner, 100);
    // Declared outside the lambda, so the last try's counts remain for the message and the checks
    // that follow.
    std::optional<int> at0, at40, at100;
    // The full bar tells when drawing is done: until it has nearly all its pixels, low counts may
    // just mean an unfinished screen. For a bar 620 pixels wide, inner is 616 and 614 coloured
    // pixels end the wait.
    const bool drawn = support::wait_until(
        [&] {
            at0 = filled_pixels(dialog, empty, dir);
            at40 = filled_pixels(dialog, part, dir);
            at100 = filled_pixels(dialog, full, dir);
            return at0 && at40 && at100 && *at100 >= inner - 2;
        },
        10s, 100ms);
    ASSERT_TRUE(drawn) << "full bar: " << at100.value_or(-1) << " of " << inner;
    EXPECT_EQ(*at0, 0);
    // The bar's own edge, in the trough's colour, takes a pixel or two at either end.
    EXPECT_NEAR(*at40, 0.4 * static_cast<double>(*at100), 6);
    // The fill must not run over the trough's edge either.
    EXPECT_LE(*at100, inner);
}

TEST(Progress, StretchesAcrossThePanelAndStandsInItsCellInARow) {
    BuiltDialog dialog = build_bars(Json::array(
        {progress({{"value", 10}}),
         {{"type", "horizontal_layout"},
          {"elements", Json::array({{{"type", "text"}, {"text", "a"}}, progress({})})}}}));
    ASSERT_EQ(progress_bars(*dialog.app).size(), 2u);
    // The bar sits in a frame, and it is the frame that the grid places, so the grid options are
    // read from the bar's parent.
    const std::string frame =
        dialog.text({"winfo", "parent", progress_bars(*dialog.app)[0]->bar()});
    const GridPlace across = dialog.grid_place(frame);
    EXPECT_EQ(across.columnspan, 3);
    EXPECT_EQ(across.sticky, "ew");
    // The span and stickiness concern the frame alone; comparing widths shows that the bar inside
    // fills it as well.
    EXPECT_EQ(dialog.integer({"winfo", "width", progress_bars(*dialog.app)[0]->bar()}),
              dialog.integer({"winfo", "width", dialog.app->data_panel}));
    const std::string in_row =
        dialog.text({"winfo", "parent", progress_bars(*dialog.app)[1]->bar()});
    const GridPlace cell = dialog.grid_place(in_row);
    EXPECT_EQ(cell.row, 0);
    // The text "a" comes first in the row and takes column 0.
    EXPECT_EQ(cell.column, 1);
    EXPECT_EQ(cell.columnspan, 1);
}

TEST(Progress, AnIndeterminateBarMoves) {
    support::TempDir dir;
    BuiltDialog dialog = build_bars(Json::array({progress({{"indeterminate", true}})}));
    const content::ProgressBar& bar = *progress_bars(*dialog.app).at(0);
    EXPECT_EQ(bar.value(), std::nullopt);
    EXPECT_EQ(dialog.cget(bar.bar(), "-mode"), "indeterminate");
    std::vector<support::Rgb> first;
    // Waits for a row that really shows the moving block. Without this, first could be an empty
    // row from a missing picture, and the next picture would differ from it with no movement at
    // all.
    ASSERT_TRUE(support::wait_until(
        [&] {
            first = bar_row(dialog, bar.bar(), dir);
            return std::count(first.begin(), first.end(), BAR_COLOUR) > 0;
        },
        10s, 50ms));
    EXPECT_TRUE(
        support::wait_until([&] { return bar_row(dialog, bar.bar(), dir) != first; }, 10s, 50ms));
}

TEST(Progress, IsStyledLikeTheDialog) {
    BuiltDialog dialog = build_bars(Json::array({progress({{"value", 1}})}));
    const std::string bar = progress_bars(*dialog.app).at(0)->bar();
    EXPECT_EQ(dialog.cget(bar, "-style"), content::ProgressBar::STYLE);
    EXPECT_EQ(dialog.style_value(content::ProgressBar::STYLE, "-background"), BUTTON_BACKGROUND);
    EXPECT_EQ(dialog.style_value(content::ProgressBar::STYLE, "-troughcolor"), PROGRESS_TROUGH);
    // Border and trough share a colour, so no separate outline shows; under high contrast the two
    // differ.
    EXPECT_EQ(dialog.style_value(content::ProgressBar::STYLE, "-bordercolor"), PROGRESS_TROUGH);
    EXPECT_EQ(dialog.style_value(content::ProgressBar::STYLE, "-darkcolor"), BUTTON_BACKGROUND);
    // This option sets the bar's thickness, in pixels at 96 DPI; it grows with the screen's scale.
    EXPECT_EQ(dialog.style_value(content::ProgressBar::STYLE, "-arrowsize"), "16");
}

// One reading of an element: the keys it is given, then the value, maximum and log line expected.
// what becomes part of the test's name, so it may hold only letters, digits and underscores.
struct ReadCase {
    const char* what;
    Json keys;
    std::optional<double> value;  // nothing: moving
    double maximum;
    const char* error;  // empty: none logged
};

class ProgressRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ProgressRead, TakesItsValuesOrLogsThemAndTakesTheDefault) {
    const ReadCase& c = GetParam();
    BuiltDialog dialog = build_bars(Json::array({progress(c.keys)}));
    const content::ProgressBar& bar = *progress_bars(*dialog.app).at(0);
    EXPECT_EQ(bar.value(), c.value);
    EXPECT_EQ(bar.maximum(), c.maximum);
    // Tk returns the option as text, which may be written "100" or "100.0", so it is compared as a
    // number.
    EXPECT_EQ(std::stod(dialog.cget(bar.bar(), "-maximum")), c.maximum);
    bool any_error = false;  // of the values read
    // Looks for the prefix of refused values only, so other lines in the log don't fail a valid
    // case.
    for (const std::string& line : dialog.log)
        any_error = any_error || line.starts_with("ERROR:root:Invalid");
    if (*c.error) {
        EXPECT_TRUE(dialog.logged(c.error)) << c.error;
    } else {
        EXPECT_FALSE(any_error) << testing::PrintToString(dialog.log);
    }
}

// A refused value counts as not given: "40" as a string leaves the choice to indeterminate, so the
// bar moves, while a valid 7 wins over indeterminate. The maximum is settled before the value is
// judged: with maximum 0 refused, 30 is checked against the default 100 and accepted, and with
// maximum 50, 60 is refused and becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressRead,
    testing::Values(
        ReadCase{"defaults", Json::object(), 0, 100, ""},
        ReadCase{"value", {{"value", 40}}, 40, 100, ""},
        ReadCase{"fraction", {{"value", 2.5}, {"maximum", 5}}, 2.5, 5, ""},
        ReadCase{"moving", {{"indeterminate", true}}, std::nullopt, 100, ""},
        ReadCase{
            "null_moving", {{"value", nullptr}, {"indeterminate", true}}, std::nullopt, 100, ""},
        ReadCase{"value_beats_indeterminate", {{"value", 7}, {"indeterminate", true}}, 7, 100, ""},
        ReadCase{"above_maximum",
                 {{"value", 60}, {"maximum", 50}},
                 0,
                 50,
                 "ERROR:root:Invalid value 60: expected a number from 0 to 50"},
        ReadCase{"negative",
                 {{"value", -1}},
                 0,
                 100,
                 "ERROR:root:Invalid value -1: expected a number from 0 to 100"},
        ReadCase{"string_value",
                 {{"value", "40"}, {"indeterminate", true}},
                 std::nullopt,
                 100,
                 "ERROR:root:Invalid value \"40\": expected a number from 0 to 100"},
        ReadCase{"zero_maximum",
                 {{"maximum", 0}, {"value", 30}},
                 30,
                 100,
                 "ERROR:root:Invalid maximum 0: expected a number above 0"},
        ReadCase{"indeterminate_word",
                 {{"indeterminate", "yes"}},
                 0,
                 100,
                 "ERROR:root:Invalid indeterminate \"yes\": expected true or false"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.what); });

// problem is what update_progress should return, nothing if the whole command is valid; value and
// text are the bar's state afterwards, including parts the command left alone.
struct UpdateCase {
    const char* what;
    Json command;
    std::optional<std::string> problem;
    std::optional<double> value;  // after the command; nothing: moving
    std::string text;
};

class ProgressUpdate : public testing::TestWithParam<UpdateCase> {};

// Each case starts from value 10 and text "Downloading", so an untouched part is recognised by
// these. Both the ProgressBar object and its Tk widgets are checked, as an update has to reach the
// two. winfo manager gives an empty string for a label that isn't placed.
TEST_P(ProgressUpdate, AppliesWhatIsValidAndNamesWhatIsNot) {
    const UpdateCase& c = GetParam();
    BuiltDialog dialog =
        build_bars(Json::array({progress({{"id", "p"}, {"value", 10}, {"text", "Downloading"}})}));
    EXPECT_EQ(dialog.app->update_progress("p", c.command), c.problem);
    const content::ProgressBar& bar = *progress_bars(*dialog.app).at(0);
    EXPECT_EQ(bar.value(), c.value);
    EXPECT_EQ(bar.text(), c.text);
    EXPECT_EQ(dialog.cget(bar.label(), "-text"), c.text);
    EXPECT_EQ(dialog.cget(bar.bar(), "-mode"), c.value ? "determinate" : "indeterminate");
    // A moving bar has no value to compare.
    if (c.value) {
        EXPECT_EQ(std::stod(dialog.cget(bar.bar(), "-value")), *c.value);
    }
    // The text's line shows only while there is a text.
    EXPECT_EQ(dialog.text({"winfo", "manager", bar.label()}).empty(), c.text.empty());
}

// A null differs from a missing key: a null value sets the bar moving and a null text removes the
// text, while a missing key changes nothing. The two parts are applied independently: 101 is
// refused and 10 stays, yet "Installing" is taken from the same command. When both are wrong, the
// text's problem comes first and "; " joins them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressUpdate,
    testing::Values(
        UpdateCase{"value", {{"value", 75}}, std::nullopt, 75, "Downloading"},
        UpdateCase{"both",
                   {{"value", 100}, {"text", {{"en", "Done"}, {"de", "Fertig"}}}},
                   std::nullopt,
                   100,
                   "Done"},
        UpdateCase{"moving", {{"value", nullptr}}, std::nullopt, std::nullopt, "Downloading"},
        UpdateCase{"no_text", {{"text", nullptr}}, std::nullopt, 10, ""},
        UpdateCase{"out_of_range",
                   {{"value", 101}, {"text", "Installing"}},
                   "Invalid value 101: expected a number from 0 to 100",
                   10,
                   "Installing"},
        UpdateCase{"wrong_text",
                   {{"value", 20}, {"text", 5}},
                   "Invalid text 5: expected a string",
                   20,
                   "Downloading"},
        UpdateCase{"both_wrong",
                   {{"value", true}, {"text", {{"en", 1}}}},
                   "Invalid text {\"en\": 1}: expected a string or an object from language "
                   "tags to strings; Invalid value true: expected a number from 0 to 100",
                   10,
                   "Downloading"}),
    [](const testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.what); });

TEST(Progress, AnUnknownIdIsNamed) {
    // The second bar has no id, so the search also has to pass over an element without one.
    BuiltDialog dialog = build_bars(Json::array({progress({{"id", "p"}}), progress({})}));
    EXPECT_EQ(dialog.app->update_progress("q", {{"value", 5}}),
              "no progress element with id \"q\"");
    // The bar that does have an id must not take the 5 meant for "q".
    EXPECT_EQ(progress_bars(*dialog.app).at(0)->value(), 0);
}

TEST(Progress, TellsScreenReadersItsShareAndText) {
    BuiltDialog dialog =
        build_bars(Json::array({progress({{"id", "p"}, {"value", 40}, {"text", "Installing"}})}));
    const auto& nodes = dialog.app->access_tree->root().children;
    const a11y::Node* node = nullptr;
    for (const a11y::Node* n : nodes)
        if (n->role == a11y::Role::progress_bar) node = n;
    // Stops the test here if the tree has no such node, as everything below dereferences it.
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->widget, progress_bars(*dialog.app).at(0)->bar());
    EXPECT_EQ(node->name_now(), "Installing");
    // value_now is the share as spoken text, while amount and maximum are the plain numbers.
    EXPECT_EQ(node->value_now(), "40%");
    EXPECT_EQ(node->amount(), 40);
    EXPECT_EQ(node->maximum, 100);
    // The states are bits in one number, so busy is tested with a mask and other states don't
    // matter.
    EXPECT_EQ(node->states_now() & a11y::State::busy, 0u);
    // The same node is asked again after each update: its answers follow the bar without the tree
    // being fetched anew. 33.333 of 100 is told as "33%", without the fraction.
    dialog.app->update_progress("p", {{"value", 33.333}, {"text", "Copying"}});
    EXPECT_EQ(node->value_now(), "33%");
    EXPECT_EQ(node->name_now(), "Copying");
    // Once the bar moves there is no share to tell, so value and amount are both absent and the
    // busy state takes their place.
    dialog.app->update_progress("p", {{"value", nullptr}});
    EXPECT_EQ(node->value_now(), std::nullopt);
    EXPECT_EQ(node->amount(), std::nullopt);
    EXPECT_NE(node->states_now() & a11y::State::busy, 0u);
}

}  // namespace
