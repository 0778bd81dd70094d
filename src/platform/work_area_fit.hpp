// Where the Windows placement puts the window's visible frame inside a monitor's work area.
// Pure, so that every case can be checked without Windows.
#pragma once

namespace work_area_fit {

struct Rect {
    long long left = 0;
    long long top = 0;
    long long right = 0;
    long long bottom = 0;

    constexpr long long width() const { return right - left; }
    constexpr long long height() const { return bottom - top; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

enum class Anchor {
    bottom_right,  // the frame's bottom-right corner at the area's
    centre,        // the frame centred in the area, halves rounded down
};

// The frame's new rectangle for a frame of `width` by `height`. A frame larger than the area
// is first cut to the area's size, so that it starts at the area's top and left edges: the
// title bar and the left border stay on the screen, where a frame taller than the area put at
// the bottom would push its title bar above the top.
constexpr Rect place(const Rect& area, long long width, long long height, Anchor anchor) {
    if (width > area.width()) width = area.width();
    if (height > area.height()) height = area.height();
    const long long left = anchor == Anchor::bottom_right ? area.right - width
                                                          : area.left + (area.width() - width) / 2;
    const long long top = anchor == Anchor::bottom_right ? area.bottom - height
                                                         : area.top + (area.height() - height) / 2;
    return {left, top, left + width, top + height};
}

}  // namespace work_area_fit
