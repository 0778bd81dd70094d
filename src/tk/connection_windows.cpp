#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "tk/connection.hpp"
#include "tk/tk.hpp"

namespace tk {

// Tk on Windows draws through the system: there is no display connection to lose. The end of
// the session reaches the program as a window protocol instead (App::end_session).
void on_display_lost(DisplayLost) {}

// Windows composes typed characters itself: nothing to ready.
void connection::prepare() {}
void connection::opened() {}
void on_termination_request(Callback) {}

void connection::watch() {}
void connection::limit_input_contexts() {}

// Tk's own measure comes from the screen's size in whole millimetres (143.86 at 144 DPI); the
// system's setting is exact. GetDpiForSystem exists from Windows 10 version 1607 on; before,
// the screen's device context has the same number.
double connection::dots_per_inch(Interp&) {
    using GetDpiForSystemFunction = UINT(WINAPI*)();
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
        auto get_dpi = reinterpret_cast<GetDpiForSystemFunction>(
            reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForSystem")));
        if (get_dpi) return get_dpi();
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Windows has no accessibility bus: screen readers ask the window itself (WM_GETOBJECT).
bool connection::accessibility_bus_announced(Interp&) {
    return false;
}

}  // namespace tk
