/*
 * Runs command-line X11 programs as child processes and turns their exit status and output into
 * values that tests can compare. The calls all go through run_tool, which sets DISPLAY, limits the
 * time and gathers both output streams. Above it, the window functions parse the text that xdotool
 * and xwininfo print, and the screenshot functions have import save a file that is then read back.
 * No state is kept between calls, so an answer holds for the moment at which it was asked.
 */
#include "support/x_tools.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "support/files.hpp"
#include "support/pictures.hpp"
#include "support/process.hpp"
#include "support/wait.hpp"

namespace support {

namespace {

constexpr const char* LATIN_ONE = "fr_FR.ISO-8859-1";

}  // namespace

// The result is an error text, so an empty optional means success. The empty braces stand for the
// display, which localedef does not need.
std::optional<std::string> make_latin_one_locale(const std::filesystem::path& folder) {
    ToolResult made =
        run_tool({"localedef", "-i", "fr_FR", "-f", "ISO-8859-1", (folder / LATIN_ONE).string()},
                 {}, std::chrono::seconds(60));
    if (made.ok()) return std::nullopt;
    return made.err;
}

ToolResult run_tool(const std::vector<std::string>& argv, const std::string& display,
                    std::chrono::milliseconds timeout) {
    // Both streams go to files rather than pipes, so a tool that prints a lot cannot block on a
    // full pipe while this function waits for its end.
    UniqueFd out = make_memory_file("tool-stdout");
    UniqueFd err = make_memory_file("tool-stderr");
    SpawnOptions options{.argv = argv, .stdout_fd = out.get(), .stderr_fd = err.get()};
    if (!display.empty()) options.env["DISPLAY"] = display;
    Process process(options);

    ToolResult result;
    if (auto status = process.wait_for(timeout)) {
        result.status = *status;
    } else {
        // result.status keeps its -1 on this path, so ok() is false. ADD_FAILURE marks the test as
        // failed but does not return: the output written before the kill still reaches the caller.
        process.stop(SIGKILL);
        ADD_FAILURE() << argv.front() << " did not end within " << describe_limit(timeout);
    }
    result.out = read_all(out.get());
    result.err = read_all(err.get());
    return result;
}

namespace {

std::vector<std::string> command(const char* tool, const std::vector<std::string>& args) {
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// xdotool matches names as POSIX extended regular expressions; this makes a title match itself
// and nothing longer.
std::string exact_pattern(const std::string& title) {
    // The title "Save (1)?" becomes "^Save \(1\)\?$". Without the anchors, "Save" would also find
    // "Save as".
    std::string pattern = "^";
    for (char c : title) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

}  // namespace

ToolResult xdotool(const std::vector<std::string>& args, const std::string& display) {
    return run_tool(command("xdotool", args), display);
}

ToolResult wmctrl(const std::vector<std::string>& args, const std::string& display) {
    return run_tool(command("wmctrl", args), display);
}

ToolResult xprop(const std::vector<std::string>& args, const std::string& display) {
    return run_tool(command("xprop", args), display);
}

std::optional<std::string> find_window(const std::string& title, const std::string& display) {
    const ToolResult found =
        xdotool({"search", "--onlyvisible", "--name", exact_pattern(title)}, display);
    std::istringstream lines(found.out);
    std::string first;
    // When several windows share the title, the first line that xdotool prints wins.
    if (!found.ok() || !std::getline(lines, first) || first.empty()) return std::nullopt;
    return first;
}

std::optional<std::string> wait_for_window(const std::string& title, const std::string& display,
                                           std::chrono::milliseconds timeout) {
    std::optional<std::string> window;
    // Each poll overwrites window, so after a timeout it is empty and after a success it holds the
    // id just found. A poll starts a process, hence the pause of 50 ms.
    if (!wait_until([&] { return (window = find_window(title, display)).has_value(); }, timeout,
                    std::chrono::milliseconds(50))) {
        // For the failure that follows: every window on the display, by name and parent.
        std::cerr << "no viewable window titled \"" << title << "\" within "
                  << describe_limit(timeout) << "; the windows:\n"
                  << run_tool({"xwininfo", "-root", "-tree"}, display).out;
    }
    return window;
}

std::optional<Geometry> window_geometry(const std::string& window, const std::string& display) {
    const ToolResult shown = run_tool({"xwininfo", "-id", window}, display);
    if (!shown.ok()) return std::nullopt;
    std::map<std::string, int> values;
    std::istringstream lines(shown.out);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto name_start = line.find_first_not_of(' ');
        try {
            // A line such as "  Width: 300" gives the key "Width" and the value 300.
            // std::logic_error covers both exceptions of std::stoi, no number and a number out of
            // range.
            values[line.substr(name_start, colon - name_start)] = std::stoi(line.substr(colon + 1));
        } catch (const std::logic_error&) {
            // a line that holds no number, such as the window's name
        }
    }
    for (const char* name : {"Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"})
        if (!values.contains(name)) return std::nullopt;
    return Geometry{values["Absolute upper-left X"], values["Absolute upper-left Y"],
                    values["Width"], values["Height"]};
}

bool save_screenshot(const std::filesystem::path& path, const std::string& display) {
    return run_tool({"import", "-window", "root", path.string()}, display, std::chrono::seconds(30))
        .ok();
}

std::optional<Picture> screen_picture(const std::filesystem::path& shot,
                                      const std::string& display) {
    if (!save_screenshot(shot, display)) return std::nullopt;
    return read_ppm(read_file(shot));
}

std::map<std::array<unsigned char, 3>, int> count_screen_pixels(
    const std::vector<std::array<unsigned char, 3>>& colours, const std::filesystem::path& shot,
    const std::string& display) {
    std::map<std::array<unsigned char, 3>, int> counted;
    // Enters the colours with zero first, so a caller finds each one in the map, and the loop
    // below counts just the pixels whose colour is already a key.
    for (const auto& colour : colours) counted[colour] = 0;
    if (!save_screenshot(shot, display)) return counted;
    const std::optional<Picture> picture = read_ppm(read_file(shot));
    if (!picture) {
        ADD_FAILURE() << "unexpected screenshot format";
        return counted;
    }
    for (const auto& pixel : picture->pixels) {
        if (auto found = counted.find(pixel); found != counted.end()) ++found->second;
    }
    return counted;
}

}  // namespace support
