#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "tk/connection.hpp"
#include "tk/tk.hpp"

namespace tk {

namespace {

DisplayLost& display_lost() {
    static DisplayLost handler;
    return handler;
}

// Xlib calls this when the connection to the X server fails, from deep inside Tk's event
// handling, and ends the process once it returns. Nothing here may send a request: the reason
// is made from errno and the display's name, which Xlib holds in memory.
int connection_lost(Display* display) {
    const int error = errno;
    std::string reason = "the connection to the X server ";
    reason += DisplayString(display);
    reason += " broke";
    // At the server's end of the stream errno still holds the last read's EAGAIN: no reason.
    if (error != 0 && error != EAGAIN && error != EWOULDBLOCK) {
        reason += ": ";
        reason += std::strerror(error);
    }
    if (display_lost()) display_lost()(reason);
    return 0;
}

}  // namespace

void on_display_lost(DisplayLost handler) {
    display_lost() = std::move(handler);
}

void connection::watch() {
    XSetIOErrorHandler(connection_lost);
}

double connection::dots_per_inch(Interp& interp) {
    const std::string text = interp.text({"winfo", "fpixels", ".", "1i"});
    double dpi = 0;
    std::from_chars(text.data(), text.data() + text.size(), dpi);
    return dpi;
}

bool connection::accessibility_bus_announced(Interp& interp) {
    Display* display = Tk_Display(Tk_MainWindow(interp.raw()));
    // Only an atom that some client has made can name the property.
    const Atom bus = XInternAtom(display, "AT_SPI_BUS", True);
    if (bus == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), bus, 0, 0, False,
                                          AnyPropertyType, &type, &format, &items, &after, &data);
    if (data) XFree(data);
    return status == Success && type != None;
}

}  // namespace tk
