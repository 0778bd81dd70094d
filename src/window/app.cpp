#include "window/app.hpp"

#include <algorithm>

#include "core/answer_file.hpp"
#include "core/keys.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "tk/connection.hpp"
#include "window/display_scale.hpp"

namespace {

struct ScrollbarKind {
    const char* orient;
    const char* view;            // the canvas's view command that the scrollbar moves
    const char* canvas_command;  // the canvas option that reports the view to the scrollbar
    const char* side;
    const char* fill;
};

// A plain scrollbar linked both ways with the canvas's view and packed against its edge.
std::string add_scrollbar(App& app, const ScrollbarKind& kind) {
    std::string scrollbar = app.interp->child_path(app.root);
    app.tcl({"scrollbar", scrollbar, "-orient", kind.orient, "-command",
             tk::Obj::text_list({app.canvas, kind.view})});
    app.tcl({app.canvas, "configure", kind.canvas_command, tk::Obj::text_list({scrollbar, "set"})});
    app.tcl({"pack", scrollbar, "-side", kind.side, "-fill", kind.fill});
    return scrollbar;
}

}  // namespace

App::App(Json description) : data(std::move(description)), root(".") {
    row_images.clear();
    interp = std::make_unique<tk::Interp>();
    access_tree = std::make_unique<a11y::Tree>(*interp);
    access_tree->root().name = [this] { return interp->text({"wm", "title", root}); };
    scale = display_scale::from_dpi(tk::connection::dots_per_inch(*interp));
    window_height = read_window_size(data, "window_height", DEFAULT_WINDOW_HEIGHT);
    window_width = read_window_size(data, "window_width", DEFAULT_WINDOW_WIDTH);
    answer_ending_key_ = read_answer_ending(data);
    // A followed file is measured before the window is built, so that what an agent appends
    // from then on is read.
    open_updates();
    unless_closed([this] { build_window(read_object(data, "options", Default::where_absent)); });
}

void App::unless_closed(const std::function<void()>& steps) {
    try {
        steps();
    } catch (const tk::Error&) {
        // Once the main window is gone every toolkit call fails; that is no failure of the run.
        if (!is_closed()) throw;
    }
}

bool App::is_closed() const {
    return closed_ || !interp->main_window_exists();
}

// Tk's own answer to the window manager's close destroys every widget before the event loop
// sees the end, and the destruction of a radio choice's buttons costs the square of their
// number or more (each removes its trace on the shared variable by a search from the start of
// the list): with thousands of entries the answer would be written only minutes later, or
// never. The window is taken off the screen instead; the loop ends, the answer is written and
// the process ends with the window.
void App::close_window() {
    record_ending(ENDING_WINDOW_CLOSED);
    closed_ = true;
    tcl({"wm", "withdraw", root});
}

// The limit is the display's: 30000 at 1.5 times is cut to 32767 pixels.
long long App::window_pixels(long long size) const {
    return std::llround(std::min(scaled(static_cast<double>(size)), double(LARGEST_WINDOW_SIZE)));
}

long long App::wrap_pixels(double amount) const {
    return std::llround(
        std::clamp(scaled(amount), -double(LARGEST_PIXELS), double(LARGEST_PIXELS)));
}

void App::build_window(const Json& options) {
    tcl({"wm", "protocol", root, "WM_DELETE_WINDOW", interp->command([this] { close_window(); })});
    // Tk on Windows hands the session's end (WM_QUERYENDSESSION) to this protocol. Under X the
    // session's end takes the X server with it, or logind's SIGTERM comes first; there a session
    // manager's WM_SAVE_YOURSELF only asks for a checkpoint, which is no reason to end the
    // dialog.
    if (interp->text({"tk", "windowingsystem"}) == "win32") {
        tcl({"wm", "protocol", root, "WM_SAVE_YOURSELF",
             interp->command([this] { end_session(); })});
    } else {
        tk::on_termination_request([this] { end_session(); });
    }
    high_contrast = ask_high_contrast();
    tcl({"wm", "geometry", root,
         std::to_string(window_pixels(window_width)) + "x" +
             std::to_string(window_pixels(window_height))});
    tcl({root, "configure", "-background", window_colour()});
    process_pending_events();
    // The window is on screen from here on, and the user may close it whenever events are
    // processed: each such step is followed by a check that ends the construction there.
    if (is_closed()) return;

    correct_vertical_position();
    if (is_closed()) return;
    set_window_icon();

    tcl({"wm", "title", root,
         read_shown_text(data, "title", Default::where_absent).value_or("VORQ")});
    create_style(options);
    keyboard_ = read_keyboard_option(options);
    if (keyboard_)
        style_focus_ring("TButton", high_contrast ? high_contrast->button_text : "white");

    canvas = interp->child_path(root);
    // No highlight ring (Tk's default is 1 pixel of #d9d9d9 under X, 2 of the button face on
    // Windows): the canvas never takes the focus, so the ring would only frame the dialog in
    // grey, and it would take its width off every side of the visible area, which the
    // scrollbar check doesn't see: it compares the content with the canvas's whole height, and
    // content up to twice the ring's width taller than what shows would lose its scrollbar
    // with its last rows hidden.
    tcl({"canvas", canvas, "-background", window_colour(), "-highlightthickness", 0});
    if (is_set(find_key(options, "v_scrollbar"))) {
        vertical_scrollbar =
            add_scrollbar(*this, {"vertical", "yview", "-yscrollcommand", "right", "y"});
    }
    // Packed after the vertical one, it runs along the bottom up to the vertical one.
    if (is_set(find_key(options, "h_scrollbar"))) {
        horizontal_scrollbar =
            add_scrollbar(*this, {"horizontal", "xview", "-xscrollcommand", "bottom", "x"});
    }
    tcl({"pack", canvas, "-side", "left", "-fill", "both", "-expand", 1});

    topframe = interp->child_path(canvas);
    tcl({"ttk::frame", topframe});
    tcl({canvas, "create", "window", 0, 0, "-window", topframe, "-anchor", "nw"});
    std::string on_resize = interp->command([this] {
        // Also called while a closed window's widgets are destroyed.
        unless_closed([this] {
            tcl({canvas, "configure", "-scrollregion", tcl({canvas, "bbox", "all"})});
        });
    });
    tcl({"bind", topframe, "<Configure>", on_resize});

    status_label_text = std::make_unique<tk::TextVar>(
        *interp,
        read_shown_text(data, "status_label", Default::where_absent).value_or("VORQ UI Dialog"));
    status_label = interp->child_path(canvas);
    tcl({"ttk::label", status_label, "-textvariable", status_label_text->name(), "-style",
         "Small.TLabel"});
    tcl({"pack", status_label, "-in", canvas, "-side", "bottom", "-anchor", "w", "-padx", px(20),
         "-ipady", px(5)});
    process_pending_events();
    if (is_closed()) return;

    apply_window_attributes(options);
}

void App::run() {
    unless_closed([this] {
        if (is_closed() || quit_requested_) return;
        show_countdown();
        init_data_panel();
        if (is_closed()) return;
        hide_scrollbar_if_not_required();
        if (is_closed() || quit_requested_) return;
        if (keyboard_) bind_keyboard();
        add_status_node();
        access_tree->start();
        start_countdown();
        start_updates();
    });
    while (!quit_requested_ && !is_closed()) interp->do_one_event();
    // Only the window manager's close (or Escape, which does the same) ends the loop without
    // asking it to end.
    if (!quit_requested_) record_ending(ENDING_WINDOW_CLOSED);
    logger::info("mainloop finished");
}

void App::hide_scrollbar_if_not_required() {
    // The user may have closed the window while the content was laid out.
    if (is_closed()) return;
    auto size = [this](const std::string& widget, const char* which) {
        return interp->integer({"winfo", which, widget});
    };
    logger::info("topframe: " + std::to_string(size(topframe, "height")) + ", " +
                 std::to_string(size(topframe, "width")));
    logger::info("canvas: " + std::to_string(size(canvas, "height")) + ", " +
                 std::to_string(size(canvas, "width")));
    if (vertical_scrollbar && size(topframe, "height") < size(canvas, "height")) {
        tcl({"pack", "forget", *vertical_scrollbar});
        logger::info("vertical_scrollbar forget");
        process_pending_events();
        if (is_closed()) return;
    }
    if (horizontal_scrollbar && size(topframe, "width") < size(canvas, "width")) {
        tcl({"pack", "forget", *horizontal_scrollbar});
        logger::info("horizontal_scrollbar forget");
        process_pending_events();
    }
}

void App::quit() {
    record_ending(presser_);
    logger::info("calling quit");
    quit_requested_ = true;
    logger::info("Quit called");
    process_pending_events();
    logger::info("quit from thread finished");
}

void App::end_session() {
    logger::info("session end");
    record_ending(ENDING_SESSION_END);
    quit_requested_ = true;
    // Windows may end the process as soon as the session's query is answered, before the event
    // loop has ended: the answer is written now, and again at the run's normal end.
    write_answer_file();
    // The query is a message sent to the window, handled while the event loop waits and no
    // event of Tk's: an idle task ends the loop's wait, so that the loop sees its end.
    tcl({"after", "idle", ""});
}

void App::update_status_label(std::string_view s) {
    status_label_text->set(s);
    process_pending_events();
}

bool App::is_known_colour(const std::string& colour, std::string_view key) {
    try {
        tcl({"winfo", "rgb", root, colour});
        return true;
    } catch (const tk::Error& error) {
        log_invalid(key, Json(colour), "a colour", {error.what()});
        return false;
    }
}

bool App::configure_option(const std::string& widget, std::string_view option, tk::Word value,
                           std::string_view key, const Json& shown) {
    try {
        tcl({widget, "configure", option, std::move(value)});
        return true;
    } catch (const tk::Error& error) {
        log_invalid(key, shown, "a value the toolkit takes", {error.what()});
        return false;
    }
}

// The inputs' values join the record at every write, under their names; the ending, when the
// description asks for it, after them.
void App::write_answer_file() {
    std::vector<Json> hidden;
    for (const auto& [name, value] : text_vars.entries()) {
        answer_dict.store(name, value->answer());
        if (value->secret) hidden.push_back(name);
    }
    if (answer_ending_key_ && ending_) answer_dict.store(Json(*answer_ending_key_), Json(*ending_));
    write_answer_record(answer_dict, hidden);
}

void App::record_ending(std::string_view how) {
    if (!ending_) ending_ = std::string(how);
}
