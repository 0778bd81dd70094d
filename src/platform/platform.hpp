// What the program needs of the operating system. posix.cpp and windows.cpp implement it, with
// the window placement in posix_placement.cpp and windows_placement.cpp; the build picks one
// pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "nt" on Windows, "posix" elsewhere.
std::string family();

std::string current_directory();
std::string executable_path();
// Joins with the system's path separator.
std::string join_path(std::string_view directory, std::string_view name);
std::string parent_directory(std::string_view path);
bool file_exists(const std::string& path);

// Reads a whole regular file. Anything else (a FIFO, a device, a folder) fails at once,
// without blocking and without reading from it, as does a file of more than `max_bytes`
// bytes. On failure returns nothing and sets `error` to the reason followed by the quoted
// path: the system's reason, "not a regular file" or "larger than N bytes".
std::optional<std::string> read_file(const std::string& path, std::string& error,
                                     std::size_t max_bytes = SIZE_MAX);
// A regular file's size and up to `most` of its bytes from `offset` (none where the file is
// no longer). Nothing when there is no regular file at `path` or it can't be read. The file is
// open only during the call, shared for writing and (on Windows) deleting, so that the program
// that appends to it may also replace or remove it.
struct FilePart {
    unsigned long long size = 0;
    std::string bytes;
};
std::optional<FilePart> read_file_part(const std::string& path, unsigned long long offset,
                                       std::size_t most);
// Replaces `path` with a file holding `text`, atomically: the text goes to a new file in the
// same folder, which then takes the name in one step. A reader sees the old file or the new
// one, never part of a text; whatever lay at `path` (a file, a symbolic link, a FIFO) is
// replaced, never written through. `sync` also flushes the file, and the folder's entry, to
// the disk before the call returns, so that a crash or power loss right after it leaves the
// new text; an fsync that the file system does not support is no failure. On failure `error`
// is set, and `path` is untouched, with the new file removed (except when the folder's flush
// fails after the rename: the new text is in place, but may not survive a power loss).
// When no new file can be made in the folder (one that the user may not write), the regular
// file at `path` is rewritten in place instead (truncated, written, flushed), without
// following a symbolic link (on Windows any reparse point) and never opening anything but a
// regular file; `error` then names the new file's failure and, after "; in place: ", the
// failure in place.
bool write_file(const std::string& path, std::string_view text, bool sync, std::string& error);

// Decodes text in the system's default encoding (the locale's; the ANSI code page on Windows)
// to UTF-8, strictly: a sequence that is invalid in that encoding fails with `error` set.
std::optional<std::string> decode_system_text(std::string_view bytes, std::string& error);

// The languages that the user wants the dialog's texts in, best first, as language tags ("de-DE"
// or "de_DE"); empty where the user has no preference. On Windows the user's preferred UI
// languages. Elsewhere the locale's messages category as setlocale names it: the first
// non-empty of LC_ALL, LC_MESSAGES and LANG, without its codeset and modifier ("de_DE" for
// "de_DE.UTF-8@euro"), "C" and "POSIX" meaning no preference; where it names a language, the
// colon-separated list in LANGUAGE takes its place when that is set, as gettext does. The
// names are taken as they stand, whether or not the locale is installed.
std::vector<std::string> user_languages();

// The colours that the user chose for the system's high-contrast mode, as "#rrggbb", while it is
// on; nothing while it is off, and nothing where the system has no such mode (outside Windows).
struct HighContrastColours {
    std::string window;       // backgrounds
    std::string window_text;  // texts
    std::string button_face;  // buttons
    std::string button_text;
    std::string highlight;  // the active button and the focus
    std::string highlight_text;
    std::string gray_text;  // what can't be used
};
std::optional<HighContrastColours> high_contrast_colours();

// What tells whether a person can see the windows of a process on Windows: its window station's
// flags and name (when they could be read) and its session (when it could be read).
struct DesktopSigns {
    bool station_known = false;
    bool station_visible = false;  // WSF_VISIBLE: the station shows a desktop on a display
    std::string station_name;
    bool session_known = false;
    unsigned long session = 0;
};

// Why nobody can ever see a window of a process with `signs`: its window station is not a
// visible one (a service's, one made without a display), or it runs in session 0, which holds
// the services and no user's desktop. Empty when it can be seen, or when nothing tells.
inline std::vector<std::string> unseen_desktop_reasons(const DesktopSigns& signs) {
    std::vector<std::string> reasons;
    if (signs.station_known && !signs.station_visible) {
        reasons.push_back("the window station '" + signs.station_name +
                          "' is not interactive: it has no visible desktop");
    }
    if (signs.session_known && signs.session == 0) {
        reasons.push_back(
            "the process runs in session 0, the services' session, where no user "
            "sees a window");
    }
    return reasons;
}

// unseen_desktop_reasons for this process on Windows, read before the toolkit starts; empty
// elsewhere, where a missing display shows when the toolkit opens it.
std::vector<std::string> no_interactive_desktop();

// Starts the system tool `program` with `arguments` (argv[0] being `program`), without a command
// interpreter, and waits for it to end; its exit status is not examined. Returns false with
// `error` set when it can't be started. Where the tool is taken from is the system's business:
// on Windows the system directory, elsewhere PATH, of which only the absolute folders are
// searched (an empty element does not stand for the current directory, nor does "."). Either way a
// program planted in the dialog's working folder, which the agent fills, does not run in the tool's
// place.
bool run_and_wait(const std::string& program, const std::vector<std::string>& arguments,
                  std::string& error);

// Whether `address` may be handed to the browser or downloaded: an http or https address (the
// scheme in any letter case) with a host, holding no control character. The Windows shell's
// open verb would start a local program named by anything else, and a word beginning with "-"
// would reach a launcher as an option. A blank is no harm: the address is one argument, and
// goes out percent-encoded (web_address_to_send).
constexpr bool is_web_address(std::string_view address) {
    auto starts_with_scheme = [address](std::string_view scheme) {
        if (address.size() < scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            char c = address[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != scheme[i]) return false;
        }
        return true;
    };
    std::size_t host = 0;
    if (starts_with_scheme("https://")) {
        host = 8;
    } else if (starts_with_scheme("http://")) {
        host = 7;
    } else {
        return false;
    }
    if (host == address.size() ||
        std::string_view("/?#").find(address[host]) != std::string_view::npos) {
        return false;
    }
    for (char c : address) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Why `address` is no web address, in the words of the HTTP client's own refusals; empty for
// a web address.
inline std::string web_address_fault(std::string_view address) {
    if (is_web_address(address)) return {};
    const std::size_t colon = address.find(':');
    const std::string_view scheme = address.substr(0, colon);
    const bool has_scheme =
        colon != std::string_view::npos && colon > 0 &&
        ((scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z')) &&
        scheme.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") ==
            std::string_view::npos;
    if (!has_scheme) return "The address names no protocol: only http and https are taken";
    std::string lower(scheme);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower != "http" && lower != "https") {
        return "Protocol \"" + std::string(scheme) +
               "\" not supported: only http and https are taken";
    }
    for (char c : address) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "The address holds a control character";
        }
    }
    return "The address names no host";
}

// A web address as it goes to the browser or the HTTP client: blanks percent-encoded, which
// some browsers' command lines would split the address at.
inline std::string web_address_to_send(std::string_view address) {
    std::string sent;
    for (char c : address) {
        if (c == ' ') {
            sent += "%20";
        } else {
            sent += c;
        }
    }
    return sent;
}

// The system's part of open_in_browser: asks the desktop's browser launcher to open `address`
// and returns at once, leaving no process of its own behind. Whether a browser started is not
// known, nor asked.
void start_browser(const std::string& address);

// Asks the desktop's browser to open `address` in a new tab, without waiting for it. Returns
// false, and opens nothing, when `address` is no web address (is_web_address).
inline bool open_in_browser(const std::string& address) {
    if (!is_web_address(address)) return false;
    start_browser(web_address_to_send(address));
    return true;
}

// Downloads the resource at an http or https `address`, synchronously, following redirections
// to http and https only, and returns its body. An error status, a short transfer, a transport
// error and a body of more than `max_bytes` (download_too_large's text) fail with `error` set.
// Gives up when no connection is made within 15 seconds or less than 1 byte a second arrives
// for 30 seconds.
std::optional<std::string> download(const std::string& address, std::size_t max_bytes,
                                    std::string& error);

// The error of a download whose body is larger than `max_bytes`, the same on every system.
inline std::string download_too_large(std::size_t max_bytes) {
    return "the response is larger than " + std::to_string(max_bytes) +
           " bytes, the most that a download may take";
}

// The Windows placement of the main window, given the native handle of its frame (the HWND
// that Tk's `wm frame` names). Each leaves the window moved: to the bottom-right corner of the
// work area of the monitor that shows it, or centred on the primary monitor's work area. Only
// Windows calls them; elsewhere the window manager places the window.
void bottom_rigth_corner(std::uintptr_t main_window);
void center_at_main_screen(std::uintptr_t main_window);

struct ScreenPoint {
    long long x = 0;
    long long y = 0;
};

// Where the outer top-left corner of the main window's frame lies on the screen: the point that
// Tk's `wm geometry +x+y` moves. `frame` is the native window that Tk's `wm frame` names (the
// window manager's decoration on X, the window itself on Windows); `screen` is the display
// that Tk opened (`winfo screen`), unused on Windows. Nothing when the frame can't be read.
std::optional<ScreenPoint> frame_origin(const std::string& screen, std::uintptr_t frame);

// Asks the window manager to draw no title bar and no border around the main window, which
// stays managed and so still takes the keyboard. `window` is the id of the toplevel's own
// window (Tk's `winfo id`). On X the Motif hints ask for it; returns false where the system
// has no such request (Windows), and Tk's own way is left to the caller.
bool hide_decorations(const std::string& screen, std::uintptr_t window);

}  // namespace platform
