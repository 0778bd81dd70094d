// The content's background on screen, for content many times the size of the window: filled
// wherever the window shows it, at the start, scrolled down and across, and once the window is
// made bigger.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "gui/gui_fixture.hpp"
#include "support/files.hpp"
#include "support/pictures.hpp"
#include "support/wait.hpp"
#include "support/x_tools.hpp"

namespace {

using namespace std::chrono_literals;

constexpr support::Rgb BACKGROUND = {0xfa, 0xfa, 0xd2};  // the description's "#fafad2"
constexpr support::Rgb CANVAS = {0xff, 0xff, 0xff};      // around the content frame

// Texts that show nothing but their background, wide in rows of ten and many rows down: the
// content frame is several times the window's size both ways.
Json blank_content() {
    Json blank = {{"type", "text"}, {"text", " "}, {"options", {{"padding", 60}}}};
    Json row = {{"type", "horizontal_layout"}, {"elements", Json::array()}};
    for (int i = 0; i < 10; ++i) row["elements"].push_back(blank);
    Json elements = Json::array();
    for (int i = 0; i < 12; ++i) elements.push_back(row);
    return {{"window_width", 400},
            {"window_height", 400},
            {"options", {{"background", "#fafad2"}}},
            {"elements", elements}};
}

struct Screen {
    long long background = 0;
    long long canvas = 0;
    long long other = 0;
    std::optional<std::array<int, 2>> first_other;  // a wrong pixel, to name in a failure
};

// The canvas's area on screen, without the status line that lies over its foot, counted by
// colour; nothing without a screenshot.
std::optional<Screen> canvas_pixels(BuiltDialog& dialog, const support::TempDir& dir) {
    App& app = *dialog.app;
    app.process_pending_events();
    const std::optional<support::Picture> picture = support::screen_picture(dir / "canvas.ppm");
    if (!picture) return std::nullopt;
    const auto at = [&](const std::string& widget, const char* what) {
        return static_cast<int>(dialog.integer({"winfo", what, widget}));
    };
    const int left = at(app.canvas, "rootx");
    const int top = at(app.canvas, "rooty");
    const int bottom = at(app.status_label, "rooty");
    Screen screen;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < left + at(app.canvas, "width"); ++x) {
            const support::Rgb pixel = picture->at(x, y);
            if (pixel == BACKGROUND) {
                ++screen.background;
            } else if (pixel == CANVAS) {
                ++screen.canvas;
            } else {
                ++screen.other;
                if (!screen.first_other) screen.first_other = {{x - left, y - top}};
            }
        }
    }
    return screen;
}

// Waits until the canvas shows only the two colours, with at least `background_share` of it in
// the content's.
::testing::AssertionResult shows_only_background(BuiltDialog& dialog, const support::TempDir& dir,
                                                 double background_share) {
    std::optional<Screen> screen;
    const bool settled = support::wait_until(
        [&] {
            screen = canvas_pixels(dialog, dir);
            if (!screen || screen->other != 0) return false;
            const auto all = static_cast<double>(screen->background + screen->canvas);
            return static_cast<double>(screen->background) >= background_share * all;
        },
        10s, 100ms);
    if (settled) return ::testing::AssertionSuccess();
    if (!screen) return ::testing::AssertionFailure() << "no screenshot";
    auto failure = ::testing::AssertionFailure()
                   << screen->background << " pixels of the background, " << screen->canvas
                   << " of the canvas, " << screen->other << " of other colours";
    if (screen->first_other)
        failure << ", the first at " << (*screen->first_other)[0] << ", "
                << (*screen->first_other)[1];
    return failure;
}

TEST(Backgrounds, ContentFarBiggerThanTheWindowShowsItsBackgroundWherever) {
    support::TempDir dir;
    BuiltDialog dialog = build_dialog(blank_content());
    App& app = *dialog.app;
    ASSERT_GT(dialog.integer({"winfo", "height", app.topframe}),
              3 * dialog.integer({"winfo", "height", app.canvas}));
    ASSERT_GT(dialog.integer({"winfo", "width", app.topframe}),
              3 * dialog.integer({"winfo", "width", app.canvas}));

    // At the start the panel's padding and the canvas's white beside it both show.
    EXPECT_TRUE(shows_only_background(dialog, dir, 0.5)) << "at the start";
    for (const char* place : {"0.37", "0.71"}) {
        dialog.text({app.canvas, "yview", "moveto", place});
        dialog.text({app.canvas, "xview", "moveto", place});
        EXPECT_TRUE(shows_only_background(dialog, dir, 1.0)) << "scrolled to " << place;
    }
    // Made bigger, the window shows more of the content than was ever drawn of it.
    dialog.text({"wm", "geometry", ".", "700x650"});
    EXPECT_TRUE(shows_only_background(dialog, dir, 1.0)) << "made bigger";
    dialog.text({app.canvas, "yview", "moveto", "0.2"});
    EXPECT_TRUE(shows_only_background(dialog, dir, 1.0)) << "made bigger and scrolled";
}

}  // namespace
