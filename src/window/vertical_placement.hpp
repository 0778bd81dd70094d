// The arithmetic of the vertical placement correction: a window that opens too low on the
// screen is moved up. Pure, so that every boundary can be checked without a display.
#pragma once

#include "window/display_scale.hpp"

namespace vertical_placement {

// A window whose bottom edge comes closer than this to the screen's bottom edge is moved up.
constexpr long long BOTTOM_MARGIN = 100;
// Where such a window goes when the screen has room for it below this offset.
constexpr long long TOP_OFFSET = 50;

enum class Move {
    out_of_screen,  // moved to TOP_OFFSET or to the top of the screen
    lower_half,     // centred vertically on the screen
    none,
};

struct Plan {
    Move move;
    long long bottom;   // y + the shown height: the bottom edge that the out-of-screen test reads
    long long new_top;  // the top position after the move; y when the window stays
};

// Half a height, rounded down (heights are never negative).
constexpr long long half(long long height) {
    return height / 2;
}

// `y` is the window's top on the screen and `shown_height` its height as the window manager
// shows it; `configured_height` is the height the description asked for. The window manager
// may show the window shorter than configured: the tests read the shown height, while the
// room above the window is judged by the configured one. All of them are the display's pixels,
// `configured_height` already scaled; the margins grow by the display's `scale`.
constexpr Plan plan(long long y, long long shown_height, long long screen_height,
                    long long configured_height, double scale = 1.0) {
    const long long bottom_margin = display_scale::scaled(BOTTOM_MARGIN, scale);
    const long long top_offset = display_scale::scaled(TOP_OFFSET, scale);
    const long long bottom = y + shown_height;
    if (bottom > screen_height - bottom_margin) {
        const bool room_for_offset = screen_height > configured_height + top_offset;
        return {Move::out_of_screen, bottom, room_for_offset ? top_offset : 0};
    }
    if (y + half(shown_height) > half(screen_height)) {
        return {Move::lower_half, bottom, half(screen_height) - half(shown_height)};
    }
    return {Move::none, bottom, y};
}

}  // namespace vertical_placement
