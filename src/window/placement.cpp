// The main window's place on the screen, its icon and its attributes: the vertical placement
// correction right after the window is first shown, the icon next, and the attributes as the
// last step of the construction.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "driver/keys.hpp"
#include "driver/log.hpp"
#include "platform/platform.hpp"
#include "window/app.hpp"
#include "window/vertical_placement.hpp"

namespace {

constexpr const char* ICON_FILE_NAME = "vorq.ico";

// How long the window manager gets to let go of the window before it is shown without
// decorations.
constexpr auto RELEASE_TIMEOUT = std::chrono::seconds(2);
constexpr auto RELEASE_POLL = std::chrono::milliseconds(10);

bool is_windows() {
    return platform::family() == "nt";
}

// Moves the window to `top`, keeping the horizontal position that Tk reports: on Windows the
// frame's, which is what a move sets; under an X window manager the window's own, which lies
// inside the frame's border. The size is the one shown: given a position alone, Tk would ask
// again for the configured size that the window manager has cut down.
void move_to_top(App& app, long long top) {
    auto read = [&](const char* which) {
        return std::to_string(app.interp->integer({"winfo", which, app.root}));
    };
    std::string geometry = read("width");
    geometry += 'x';
    geometry += read("height");
    geometry += '+';
    geometry += read("x");
    geometry += '+';
    geometry += std::to_string(top);
    app.tcl({"wm", "geometry", app.root, geometry});
}

std::uintptr_t native_handle(const std::string& hex) {
    return static_cast<std::uintptr_t>(std::stoull(hex, nullptr, 16));
}

// The window's frame handle, for the Windows placement.
std::uintptr_t frame_handle(App& app) {
    return native_handle(app.interp->text({"wm", "frame", app.root}));
}

// An X window manager wraps a managed window in a frame of its own: `wm frame` then names
// that frame instead of the window.
bool is_framed_by_window_manager(App& app) {
    return frame_handle(app) != native_handle(app.interp->text({"winfo", "id", app.root}));
}

void place_by_component(App& app, const Json& options) {
    const std::uintptr_t window = frame_handle(app);
    const std::optional<std::string> position =
        read_string(options, "position", Default::where_unset);
    if (position == "bottom_right") {
        platform::bottom_rigth_corner(window);
    } else if (position == "center") {
        platform::center_at_main_screen(window);
    }
}

// An X window manager reads override-redirect only when the window is mapped, so a window
// that it already manages is withdrawn, released by the window manager, and mapped again.
// Elsewhere Tk rebuilds the frame itself.
void remove_decorations(App& app) {
    app.tcl({"wm", "overrideredirect", app.root, 1});
    if (app.interp->text({"tk", "windowingsystem"}) != "x11" || !is_framed_by_window_manager(app)) {
        return;
    }
    app.tcl({"wm", "withdraw", app.root});
    const auto deadline = std::chrono::steady_clock::now() + RELEASE_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline) {
        app.process_pending_events();
        if (!app.interp->main_window_exists()) return;
        if (!is_framed_by_window_manager(app)) break;
        std::this_thread::sleep_for(RELEASE_POLL);
    }
    app.tcl({"wm", "deiconify", app.root});
}

}  // namespace

void App::correct_vertical_position() {
    using vertical_placement::Move;
    // The top of the window's own area, below any title bar, so that y + height is its bottom.
    const long long y = interp->integer({"winfo", "rooty", root});
    const long long shown_height = interp->integer({"winfo", "height", root});
    const long long screen_height = interp->integer({"winfo", "screenheight", root});
    const vertical_placement::Plan plan =
        vertical_placement::plan(y, shown_height, screen_height, window_height);
    const std::string new_top = "set to y=" + std::to_string(plan.new_top);
    switch (plan.move) {
        case Move::out_of_screen:
            logger::info("out of screen " + std::to_string(plan.bottom));
            logger::info(new_top);
            move_to_top(*this, plan.new_top);
            process_pending_events();
            break;
        case Move::lower_half:
            logger::info("window in lower half");
            move_to_top(*this, plan.new_top);
            logger::info(new_top);
            process_pending_events();
            break;
        case Move::none:
            logger::info("screenheight " + std::to_string(screen_height) + " window height " +
                         std::to_string(shown_height) + " cury " + std::to_string(y));
            break;
    }
}

void App::set_window_icon() {
    const std::string program_folder = platform::parent_directory(platform::executable_path());
    const std::string path =
        platform::join_path(platform::parent_directory(program_folder), ICON_FILE_NAME);
    logger::debug("vorq_icon_filename " + path);
    if (!platform::file_exists(path)) {
        logger::error("icon file not found " + path);
        return;
    }
    if (!is_windows()) {
        logger::error("icon not supported on your platform " + platform::family());
        return;
    }
    try {
        tcl({"wm", "iconbitmap", root, path});
    } catch (const tk::Error& error) {
        logger::error("Unable to use icon file " + path, {error.what()});
    }
}

void App::apply_window_attributes(const Json& options) {
    if (is_set(find_key(options, "window_topmost"))) {
        logger::info("window_topmost");
        tcl({"wm", "attributes", root, "-topmost", 1});
    }
    if (is_set(find_key(options, "position")) && is_windows()) place_by_component(*this, options);
    if (is_set(find_key(options, "no_window_decorator"))) remove_decorations(*this);
}
