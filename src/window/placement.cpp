// The main window's place on the screen, its icon and its attributes: the vertical placement
// correction right after the window is first shown, the icon next, and the attributes as the
// last step of the construction.
#include <cstdint>
#include <optional>
#include <string>

#include "core/keys.hpp"
#include "core/log.hpp"
#include "platform/platform.hpp"
#include "window/app.hpp"
#include "window/vertical_placement.hpp"

namespace {

constexpr const char* ICON_FILE_NAME = "vorq.ico";

bool is_windows() {
    return platform::family() == "nt";
}

std::uintptr_t native_handle(const std::string& hex) {
    return static_cast<std::uintptr_t>(std::stoull(hex, nullptr, 16));
}

// The window's frame handle: the window manager's decoration around it on X, the window
// itself on Windows.
std::uintptr_t frame_handle(App& app) {
    return native_handle(app.interp->text({"wm", "frame", app.root}));
}

// Which edge a move puts at the new top position.
enum class Edge {
    frame,   // the frame's top: a title bar stays on the screen
    window,  // the window's own top, below any title bar
};

// Moves the window so that `edge` lies at `top`, keeping the frame's horizontal position. Tk's
// `wm geometry +x+y` places the frame's outer corner, while `winfo rootx` and `winfo rooty`
// give the window's own corner inside it; the frame's corner comes from the system, so that
// the move and the reading name the same edge. The size is the one shown: given a position
// alone, Tk would ask again for the configured size that the window manager has cut down.
void move_to_top(App& app, long long top, Edge edge) {
    auto read = [&](const char* which) { return app.interp->integer({"winfo", which, app.root}); };
    const long long own_x = read("rootx");
    const long long own_y = read("rooty");
    const platform::ScreenPoint frame =
        platform::frame_origin(app.interp->text({"winfo", "screen", app.root}), frame_handle(app))
            .value_or(platform::ScreenPoint{own_x, own_y});
    const long long frame_top = edge == Edge::frame ? top : top - (own_y - frame.y);
    // "+-5" is 5 pixels left of the screen's left edge; "-5" would count from the right edge.
    app.tcl({"wm", "geometry", app.root,
             std::to_string(read("width")) + "x" + std::to_string(read("height")) + "+" +
                 std::to_string(frame.x) + "+" + std::to_string(frame_top)});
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

// The window stays managed, so that it still takes the keyboard: on X the window manager is
// asked to draw no decorations (an override-redirect window, which it would not manage, never
// gets the keyboard focus under a window manager). Windows has no such request, and Tk's
// override-redirect window there is a popup that the system still activates and focuses.
void remove_decorations(App& app) {
    const std::uintptr_t window = native_handle(app.interp->text({"winfo", "id", app.root}));
    if (!platform::hide_decorations(app.interp->text({"winfo", "screen", app.root}), window)) {
        app.tcl({"wm", "overrideredirect", app.root, 1});
    }
}

}  // namespace

void App::correct_vertical_position() {
    using vertical_placement::Move;
    // The top of the window's own area, below any title bar, so that y + height is its bottom.
    const long long y = interp->integer({"winfo", "rooty", root});
    const long long shown_height = interp->integer({"winfo", "height", root});
    const long long screen_height = interp->integer({"winfo", "screenheight", root});
    const vertical_placement::Plan plan = vertical_placement::plan(
        y, shown_height, screen_height, window_pixels(window_height), scale);
    const std::string new_top = "set to y=" + std::to_string(plan.new_top);
    switch (plan.move) {
        case Move::out_of_screen:
            logger::info("out of screen " + std::to_string(plan.bottom));
            logger::info(new_top);
            // The frame's top, so that the title bar stays on the screen even at y=0.
            move_to_top(*this, plan.new_top, Edge::frame);
            process_pending_events();
            break;
        case Move::lower_half:
            logger::info("window in lower half");
            // Centred: the window's own area, whose top and height the plan read.
            move_to_top(*this, plan.new_top, Edge::window);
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
    // The decorations go first: Tk on Windows makes a new frame without them, at the old
    // frame's top-left corner and of the client area's size, so a window placed before would
    // end short of the work area's corner by the width of the frame's borders and title bar.
    if (is_set(find_key(options, "no_window_decorator"))) remove_decorations(*this);
    if (is_set(find_key(options, "position")) && is_windows()) place_by_component(*this, options);
}
