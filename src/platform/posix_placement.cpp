// The X side of the main window's placement and decorations. Outside Windows the window
// manager places the window and the program never calls bottom_rigth_corner or
// center_at_main_screen; they exist so that the caller needs no system test of its own at
// build time.
//
// The calls go through connections of their own to the display that Tk opened: the server
// holds the windows and their properties, whichever client asks, and an X error here (a
// window that went away while it was read) stays here instead of reaching Tk's handlers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

#include "platform/platform.hpp"

namespace platform {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// A connection for one request: the placement asks twice in a run at most.
using Connection = std::unique_ptr<Display, DisplayCloser>;

Connection connect(const std::string& screen) {
    return Connection(XOpenDisplay(screen.c_str()));
}

bool error_seen = false;

int note_error(Display*, XErrorEvent*) {
    error_seen = true;
    return 0;
}

// Runs `requests` on `display` and waits for the server's answer; false when any of them
// failed. The process's error handler is Tk's, which knows nothing of this connection and
// would hand its errors to Xlib's default handler, which ends the process; it is set aside
// meanwhile.
template <typename Requests>
bool without_errors(Display* display, Requests requests) {
    error_seen = false;
    auto* previous = XSetErrorHandler(note_error);
    const bool done = requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return done && !error_seen;
}

// Tk puts each toplevel inside a wrapper window of its own; the wrapper is the window that the
// window manager manages and whose properties it reads.
Window wrapper_of(Display* display, Window toplevel) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, toplevel, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent == root ? toplevel : parent;
}

// The Motif window manager hints: flags, functions, decorations, input mode, status. Only the
// decorations field is given (flag 2), and it asks for none.
constexpr long MWM_HINTS_DECORATIONS = 1L << 1;
constexpr int MWM_HINTS_FIELDS = 5;

}  // namespace

void bottom_rigth_corner(std::uintptr_t) {}

void center_at_main_screen(std::uintptr_t) {}

std::optional<ScreenPoint> frame_origin(const std::string& screen, std::uintptr_t frame) {
    const Connection connection = connect(screen);
    Display* display = connection.get();
    if (!display) return std::nullopt;
    ScreenPoint origin;
    const bool read = without_errors(display, [&] {
        Window root = 0, child = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(display, frame, &root, &x, &y, &width, &height, &border, &depth))
            return false;
        // The translation names the corner inside the frame's own X border; Tk's position is
        // the corner outside it.
        if (!XTranslateCoordinates(display, frame, root, 0, 0, &x, &y, &child)) return false;
        origin = {static_cast<long long>(x) - border, static_cast<long long>(y) - border};
        return true;
    });
    if (!read) return std::nullopt;
    return origin;
}

bool hide_decorations(const std::string& screen, std::uintptr_t window) {
    const Connection connection = connect(screen);
    Display* display = connection.get();
    if (!display) return false;
    return without_errors(display, [&] {
        const Window wrapper = wrapper_of(display, window);
        if (!wrapper) return false;
        const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        long values[MWM_HINTS_FIELDS] = {MWM_HINTS_DECORATIONS, 0, 0, 0, 0};
        XChangeProperty(display, wrapper, hints, hints, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(values), MWM_HINTS_FIELDS);
        return true;
    });
}

}  // namespace platform
