// The vertical placement correction's arithmetic: which of the three moves, the bottom edge it
// reports and the new top position; and where the Windows placement puts the frame in the work
// area.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/work_area_fit.hpp"
#include "window/display_scale.hpp"
#include "window/vertical_placement.hpp"

namespace {

using vertical_placement::Move;

struct PlacementCase {
    const char* name;
    long long screen_height;
    long long y;
    long long shown_height;
    long long configured_height;
    Move move;
    long long bottom;  // the bottom edge that the out-of-screen test reads
    long long new_top;
    double scale = 1;  // the display's factor: the margin and the offset grow with it
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class VerticalPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(VerticalPlacement, ChoosesTheMoveAndTheNewTop) {
    const PlacementCase& c = GetParam();
    const vertical_placement::Plan plan = vertical_placement::plan(
        c.y, c.shown_height, c.screen_height, c.configured_height, c.scale);
    EXPECT_EQ(plan.move, c.move);
    EXPECT_EQ(plan.bottom, c.bottom);
    EXPECT_EQ(plan.new_top, c.new_top);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerticalPlacement,
    testing::Values(
        // The worked examples on a screen 1080 pixels high.
        PlacementCase{"low_window_goes_to_offset", 1080, 300, 850, 850, Move::out_of_screen, 1150,
                      50},
        PlacementCase{"no_room_for_offset_goes_to_top", 1080, 120, 1000, 1040, Move::out_of_screen,
                      1120, 0},
        PlacementCase{"lower_half_is_centred", 1080, 300, 600, 600, Move::lower_half, 900, 240},
        PlacementCase{"upper_window_stays", 1080, 100, 600, 600, Move::none, 700, 100},
        // A bottom edge exactly 100 pixels above the screen's is not out of screen: the middle
        // decides, either way.
        PlacementCase{"margin_exactly_met_in_lower_half", 1080, 380, 600, 600, Move::lower_half,
                      980, 240},
        PlacementCase{"margin_exactly_met_at_top", 1080, 0, 980, 980, Move::none, 980, 0},
        PlacementCase{"one_pixel_into_margin", 1080, 381, 600, 600, Move::out_of_screen, 981, 50},
        // The offset needs the screen to be strictly taller than the configured height + 50.
        PlacementCase{"screen_exactly_height_plus_offset", 1080, 0, 1030, 1030, Move::out_of_screen,
                      1030, 0},
        PlacementCase{"screen_one_above_height_plus_offset", 1080, 0, 1029, 1029,
                      Move::out_of_screen, 1029, 50},
        // A middle exactly on the screen's middle is not below it.
        PlacementCase{"middle_on_middle_stays", 1080, 240, 600, 600, Move::none, 840, 240},
        PlacementCase{"middle_one_below_middle", 1080, 241, 600, 600, Move::lower_half, 841, 240},
        // Odd sizes: each half is rounded down on its own, before comparing and subtracting.
        PlacementCase{"odd_heights_halve_to_540_and_300", 1081, 241, 601, 601, Move::lower_half,
                      842, 240},
        PlacementCase{"odd_height_half_rounded_down_in_test", 1080, 240, 601, 601, Move::none, 841,
                      240},
        PlacementCase{"odd_height_half_rounded_down_in_top", 1080, 300, 601, 601, Move::lower_half,
                      901, 240},
        PlacementCase{"odd_screen_half_rounded_down", 1081, 300, 600, 600, Move::lower_half, 900,
                      240},
        // Shown shorter than configured: the shown height decides whether the window is out
        // of screen, the configured one whether the offset fits.
        PlacementCase{"shown_height_keeps_window_in", 1080, 0, 950, 1100, Move::none, 950, 0},
        PlacementCase{"configured_height_leaves_no_room", 1080, 100, 900, 1040, Move::out_of_screen,
                      1000, 0},
        PlacementCase{"configured_height_leaves_room", 1080, 100, 900, 1000, Move::out_of_screen,
                      1000, 50},
        PlacementCase{"shown_height_centres", 1080, 400, 500, 700, Move::lower_half, 900, 290},
        // At 144 DPI the margin is 150 pixels and the offset 75, of a 1620 pixel screen.
        PlacementCase{"scaled_margin_exactly_met", 1620, 0, 1470, 1470, Move::none, 1470, 0, 1.5},
        PlacementCase{"scaled_margin_one_pixel_in", 1620, 1, 1470, 1470, Move::out_of_screen, 1471,
                      75, 1.5},
        PlacementCase{"scaled_offset", 1620, 300, 1275, 1275, Move::out_of_screen, 1575, 75, 1.5},
        PlacementCase{"scaled_screen_exactly_height_plus_offset", 1620, 100, 1545, 1545,
                      Move::out_of_screen, 1645, 0, 1.5},
        // 1.25 times 50 is 62.5, rounded to 63.
        PlacementCase{"quarter_scale_rounds_the_offset", 1350, 300, 1062, 1062, Move::out_of_screen,
                      1362, 63, 1.25}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

struct FitCase {
    const char* name;
    work_area_fit::Rect area;
    long long width;
    long long height;
    work_area_fit::Anchor anchor;
    work_area_fit::Rect frame;
};

void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.name;
}

class WorkAreaFit : public testing::TestWithParam<FitCase> {};

TEST_P(WorkAreaFit, PutsTheFrameInsideTheWorkArea) {
    const FitCase& c = GetParam();
    EXPECT_EQ(work_area_fit::place(c.area, c.width, c.height, c.anchor), c.frame);
}

using work_area_fit::Anchor;
// A work area of 1920 x 1040 with a taskbar of 40 pixels below it, and one on a second
// monitor left of and above the primary one.
constexpr work_area_fit::Rect TASKBAR_BELOW{0, 0, 1920, 1040};
constexpr work_area_fit::Rect LEFT_MONITOR{-1280, -200, 0, 824};

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkAreaFit,
    testing::Values(
        FitCase{"corner", TASKBAR_BELOW, 736, 889, Anchor::bottom_right, {1184, 151, 1920, 1040}},
        FitCase{"corner_exact_fit",
                TASKBAR_BELOW,
                1920,
                1040,
                Anchor::bottom_right,
                {0, 0, 1920, 1040}},
        // Taller than the work area: cut to its height, the title bar at its top.
        FitCase{"corner_too_tall",
                TASKBAR_BELOW,
                736,
                1100,
                Anchor::bottom_right,
                {1184, 0, 1920, 1040}},
        FitCase{"corner_too_wide_and_tall",
                TASKBAR_BELOW,
                2000,
                1300,
                Anchor::bottom_right,
                {0, 0, 1920, 1040}},
        FitCase{"corner_of_other_monitor",
                LEFT_MONITOR,
                736,
                1100,
                Anchor::bottom_right,
                {-736, -200, 0, 824}},
        // Centred; odd differences are halved rounding down.
        FitCase{"centre", TASKBAR_BELOW, 736, 889, Anchor::centre, {592, 75, 1328, 964}},
        FitCase{"centre_odd", TASKBAR_BELOW, 737, 890, Anchor::centre, {591, 75, 1328, 965}},
        FitCase{"centre_too_tall", TASKBAR_BELOW, 736, 1100, Anchor::centre, {592, 0, 1328, 1040}},
        FitCase{"centre_of_other_monitor",
                LEFT_MONITOR,
                2000,
                500,
                Anchor::centre,
                {-1280, 62, 0, 562}}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

struct ScaleCase {
    double dpi;
    double scale;
};

class DisplayScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(DisplayScale, FollowsTheResolutionInQuarters) {
    EXPECT_EQ(display_scale::from_dpi(GetParam().dpi), GetParam().scale);
}

INSTANTIATE_TEST_SUITE_P(
    Resolutions, DisplayScale,
    testing::Values(
        // Windows' settings: 100, 125, 150, 175, 200 and 300 %.
        ScaleCase{96, 1}, ScaleCase{120, 1.25}, ScaleCase{144, 1.5}, ScaleCase{168, 1.75},
        ScaleCase{192, 2}, ScaleCase{288, 3},
        // X screens as Tk measures them: Xvfb's default, and -dpi 144 and 120.
        ScaleCase{99.934, 1}, ScaleCase{143.858, 1.5}, ScaleCase{120.118, 1.25},
        // An eighth of a step either side of 96 is still 1.
        ScaleCase{107.99, 1}, ScaleCase{108, 1.25}, ScaleCase{84, 1},
        // A screen that claims a low resolution, or none, keeps the sizes as given.
        ScaleCase{72, 1}, ScaleCase{0, 1}));

TEST(DisplayScale, RoundsScaledAmountsToWholePixels) {
    EXPECT_EQ(display_scale::scaled(50, 1.25), 63);
    EXPECT_EQ(display_scale::scaled(100, 1.5), 150);
    EXPECT_EQ(display_scale::scaled(-5, 1.5), -8);
    EXPECT_EQ(display_scale::scaled(7, 1), 7);
}

}  // namespace
