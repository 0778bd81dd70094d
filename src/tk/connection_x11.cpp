#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tcl.h>
#include <tk.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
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

// The folder of the Compose cache: $XDG_CACHE_HOME (or ~/.cache) /user_context_ui/compose.
std::string compose_cache_folder() {
    const char* cache_home = std::getenv("XDG_CACHE_HOME");
    if (cache_home != nullptr && cache_home[0] == '/') {
        return std::string(cache_home) + "/user_context_ui/compose";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/user_context_ui/compose";
    return {};
}

// Makes each missing folder of `path` below the first that exists, each only for its owner.
bool make_private_folders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// libX11 uses a cache folder only when the user owns it and no one else may write into it;
// nothing else would be handed to it.
bool usable_cache_folder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 022) == 0;
}

bool compose_cache_set = false;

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

// Every input method that Xlib opens parses the locale's Compose table, thousands of lines (a
// good part of the start in a UTF-8 locale), unless a cache of the parsed table is at hand:
// XCOMPOSECACHE names a folder where the first run of a user writes it and later runs map it.
// libX11 takes no cache for root, nor for a program whose real and effective users differ, and
// a variable that the user set is the user's choice; where the folder can't be made, the table
// is parsed as before. Typing is the same either way: the cache holds the parsed table.
void connection::prepare() {
    if (std::getenv("XCOMPOSECACHE") != nullptr) return;
    if (::geteuid() == 0 || ::getuid() != ::geteuid() || ::getgid() != ::getegid()) return;
    const std::string folder = compose_cache_folder();
    if (folder.empty() || !make_private_folders(folder) || !usable_cache_folder(folder)) return;
    compose_cache_set = ::setenv("XCOMPOSECACHE", folder.c_str(), 1) == 0;
}

// The input method is open: the programs that the dialog starts get the environment it had.
void connection::opened() {
    if (compose_cache_set) ::unsetenv("XCOMPOSECACHE");
    compose_cache_set = false;
}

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
