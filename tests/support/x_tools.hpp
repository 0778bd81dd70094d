#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/pictures.hpp"

namespace support {

struct ToolResult {
    int status = -1;  // exit code, 128 + signal, or -1 when it was stopped for taking too long
    std::string out;
    std::string err;
    bool ok() const { return status == 0; }
};

// Runs `argv` (argv[0] looked up in PATH, no shell) against `display` and collects its output. An
// empty display leaves the test's own DISPLAY in place. A tool that outlives `timeout` is killed
// and fails the test.
ToolResult run_tool(const std::vector<std::string>& argv, const std::string& display = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Makes the single-byte locale fr_FR.ISO-8859-1 in `folder`, for a program started with
// LOCPATH=folder and LC_ALL=fr_FR.ISO-8859-1. On failure, the error output of localedef.
std::optional<std::string> make_latin_one_locale(const std::filesystem::path& folder);
ToolResult xdotool(const std::vector<std::string>& args, const std::string& display = {});
ToolResult wmctrl(const std::vector<std::string>& args, const std::string& display = {});
ToolResult xprop(const std::vector<std::string>& args, const std::string& display = {});

// The id (decimal, as xdotool, wmctrl -i and xprop -id take it) of a viewable window whose title
// is exactly `title` (letter case aside, as xdotool matches).
std::optional<std::string> find_window(const std::string& title, const std::string& display = {});
std::optional<std::string> wait_for_window(
    const std::string& title, const std::string& display = {},
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Position of the window's own area on the screen (without the window manager's frame) and
// its size.
struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
std::optional<Geometry> window_geometry(const std::string& window, const std::string& display = {});

// Saves the whole screen as an image (the format from the file name), for looking at a failure.
bool save_screenshot(const std::filesystem::path& path, const std::string& display = {});

// The whole screen as a picture, from a screenshot saved at `shot` (a ".ppm" path); nothing
// when none could be taken or read.
std::optional<Picture> screen_picture(const std::filesystem::path& shot,
                                      const std::string& display = {});

// The pixels of each of `colours` on the whole screen, from a screenshot saved at `shot` (a
// ".ppm" path); all zero when none could be taken.
std::map<std::array<unsigned char, 3>, int> count_screen_pixels(
    const std::vector<std::array<unsigned char, 3>>& colours, const std::filesystem::path& shot,
    const std::string& display = {});

}  // namespace support
