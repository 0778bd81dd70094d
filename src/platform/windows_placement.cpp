// The Windows placement of the main window. Positions are those of the window's visible frame,
// and the target is a monitor's work area, the part that the taskbar and docked bars leave free.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

// dwmapi.h needs the types of windows.h.
#include <dwmapi.h>

#include "platform/platform.hpp"
#include "platform/work_area_fit.hpp"

namespace platform {

namespace {

HWND window_of(std::uintptr_t handle) {
    return reinterpret_cast<HWND>(handle);
}

// The window's outer rectangle also holds invisible resize borders; the desktop window
// manager knows the frame that the user sees, which is what has to touch the work area's edge.
RECT visible_frame(HWND window) {
    RECT frame{};
    if (DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame) != S_OK)
        GetWindowRect(window, &frame);
    return frame;
}

RECT work_area(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    return info.rcWork;
}

work_area_fit::Rect rect_of(const RECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// Moves the window, keeping its stacking order, so that its visible frame takes the place that
// `anchor` gives it in the work area: a frame larger than the area is made smaller, the client
// area shrinking with it, so that it fits. Tk takes the new size as one that the user chose.
void place_visible_frame(HWND window, const RECT& area, work_area_fit::Anchor anchor) {
    const RECT frame = visible_frame(window);
    RECT outer{};
    GetWindowRect(window, &outer);
    const work_area_fit::Rect shown = rect_of(frame);
    const work_area_fit::Rect target =
        work_area_fit::place(rect_of(area), shown.width(), shown.height(), anchor);
    // The invisible borders around the visible frame keep their widths.
    const LONG left = static_cast<LONG>(target.left) - (frame.left - outer.left);
    const LONG top = static_cast<LONG>(target.top) - (frame.top - outer.top);
    const LONG width =
        static_cast<LONG>(target.width()) + (outer.right - outer.left) - (frame.right - frame.left);
    const LONG height = static_cast<LONG>(target.height()) + (outer.bottom - outer.top) -
                        (frame.bottom - frame.top);
    const bool same_size = target.width() == shown.width() && target.height() == shown.height();
    SetWindowPos(window, nullptr, left, top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | (same_size ? SWP_NOSIZE : 0));
}

}  // namespace

void bottom_rigth_corner(std::uintptr_t main_window) {
    HWND window = window_of(main_window);
    place_visible_frame(window, work_area(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)),
                        work_area_fit::Anchor::bottom_right);
}

void center_at_main_screen(std::uintptr_t main_window) {
    // The primary monitor is the one that holds the desktop's origin.
    place_visible_frame(window_of(main_window),
                        work_area(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)),
                        work_area_fit::Anchor::centre);
}

std::optional<ScreenPoint> frame_origin(const std::string&, std::uintptr_t frame) {
    RECT outer{};
    if (!GetWindowRect(window_of(frame), &outer)) return std::nullopt;
    return ScreenPoint{outer.left, outer.top};
}

// Tk's `wm overrideredirect` gives a window without caption and border that still takes the
// focus when it is activated: there is nothing to ask of the system here.
bool hide_decorations(const std::string&, std::uintptr_t) {
    return false;
}

}  // namespace platform
