// The Windows placement of the main window. Positions are those of the window's visible frame,
// and the target is a monitor's work area, the part that the taskbar and docked bars leave free.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

// dwmapi.h needs the types of windows.h.
#include <dwmapi.h>

#include "platform/platform.hpp"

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

// Moves the window, keeping its size and stacking order, so that the visible frame's top-left
// corner lies at (left, top).
void move_visible_frame(HWND window, const RECT& frame, LONG left, LONG top) {
    RECT outer{};
    GetWindowRect(window, &outer);
    SetWindowPos(window, nullptr, left - (frame.left - outer.left), top - (frame.top - outer.top),
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void bottom_rigth_corner(std::uintptr_t main_window) {
    HWND window = window_of(main_window);
    const RECT frame = visible_frame(window);
    const RECT area = work_area(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    move_visible_frame(window, frame, area.right - (frame.right - frame.left),
                       area.bottom - (frame.bottom - frame.top));
}

void center_at_main_screen(std::uintptr_t main_window) {
    HWND window = window_of(main_window);
    const RECT frame = visible_frame(window);
    // The primary monitor is the one that holds the desktop's origin.
    const RECT area = work_area(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
    const LONG width = frame.right - frame.left;
    const LONG height = frame.bottom - frame.top;
    move_visible_frame(window, frame, area.left + (area.right - area.left - width) / 2,
                       area.top + (area.bottom - area.top - height) / 2);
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
