// What the program needs of the operating system. posix.cpp and windows.cpp implement it, with
// the window placement in posix_placement.cpp and windows_placement.cpp; the build picks one
// pair.
#pragma once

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

// Reads a whole file; on failure returns nothing and sets `error` to the system's reason.
std::optional<std::string> read_file(const std::string& path, std::string& error);
// Creates or truncates `path` and writes `text`; `sync` also flushes it to the disk.
bool write_file(const std::string& path, std::string_view text, bool sync, std::string& error);

// Decodes text in the system's default encoding (the locale's; the ANSI code page on Windows)
// to UTF-8, strictly: a sequence that is invalid in that encoding fails with `error` set.
std::optional<std::string> decode_system_text(std::string_view bytes, std::string& error);

// Starts `program` with `arguments` (no command interpreter) and waits for it to end. Returns
// false with `error` set when it can't be started. On Windows a bare name ("shutdown.exe") is
// taken from the system folder, never searched for in the current one.
bool run_and_wait(const std::string& program, const std::vector<std::string>& arguments,
                  std::string& error);

// Opens an http or https address in the desktop's browser without waiting for it. Returns
// false with `error` set when no browser could be started.
bool open_in_browser(const std::string& address, std::string& error);

// Downloads the resource at an http or https `address` into `file`, synchronously, following
// redirections to http and https only. An error status, a short transfer, a transport error
// and a file that can't be written fail with `error` set. The file is replaced only once the
// response body begins; a transfer that fails part-way leaves what it received. Gives up when
// no connection is made within 15 seconds or less than 1 byte a second arrives for 30 seconds.
bool download(const std::string& address, const std::string& file, std::string& error);

// The Windows placement of the main window, given the native handle of its frame (the HWND
// that Tk's `wm frame` names). Each leaves the window moved: to the bottom-right corner of the
// work area of the monitor that shows it, or centred on the primary monitor's work area. Only
// Windows calls them; elsewhere the window manager places the window.
void bottom_rigth_corner(std::uintptr_t main_window);
void center_at_main_screen(std::uintptr_t main_window);

}  // namespace platform
