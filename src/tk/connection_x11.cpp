#include <X11/Xlib.h>
#include <fcntl.h>
#include <tcl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <string>

#include "core/log.hpp"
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

Callback& termination_request() {
    static Callback handler;
    return handler;
}

// The signal handler only writes a byte into this pipe; the event loop, which watches its
// other end, then runs the handler where toolkit calls are allowed.
int termination_pipe[2] = {-1, -1};

void note_termination(int) {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] ssize_t written = ::write(termination_pipe[1], &byte, 1);
    errno = saved;
}

void handle_termination(ClientData, int) {
    char bytes[64];
    while (::read(termination_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (!termination_request()) return;
    // Called from Tcl's event handling: nothing may unwind through it.
    try {
        termination_request()();
    } catch (const std::exception& error) {
        logger::error("The dialog failed", {error.what()});
    }
}

}  // namespace

void on_termination_request(Callback handler) {
    termination_request() = std::move(handler);
    if (termination_pipe[0] < 0) {
        if (::pipe2(termination_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        struct sigaction action {};
        action.sa_handler = note_termination;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
    }
    // The handler belongs to the thread's notifier, which outlives an interpreter: set anew
    // for each window.
    Tcl_CreateFileHandler(termination_pipe[0], TCL_READABLE, handle_termination, nullptr);
}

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

}  // namespace tk
