// The dialog window: the main window, the scroll area, the status line, the loop, the answer
// record and the list of built elements, each an object of its kind (content/element.hpp).
// Its operations live in the file of the part of the program that owns them: construction,
// run, quit and write_answer_file in window/app.cpp (the file itself is written by
// core/answer_file.cpp), create_style in window/style.cpp, the content in content/.
#pragma once

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "a11y/tree.hpp"
#include "content/element.hpp"
#include "content/input_value.hpp"
#include "core/answer_record.hpp"
#include "core/json.hpp"
#include "core/readings.hpp"
#include "platform/platform.hpp"
#include "tk/tk.hpp"

enum class Kind;
class UpdateChannel;

class App {
  public:
    // Pixels at 96 DPI, as the description's sizes are; `px` turns them into the display's.
    static constexpr long long DEFAULT_WINDOW_WIDTH = 720;
    static constexpr long long DEFAULT_WINDOW_HEIGHT = 850;
    static constexpr long long SPACE_LEFT = 50;

    // Builds the window on screen, with an empty content frame. Throws tk::Error when the
    // display can't be opened.
    explicit App(Json description);

    void run();
    void quit();
    // The window manager's close (and Escape): the window leaves the screen and the event loop
    // ends, the widgets staying as they are until the process ends.
    void close_window();
    // The user's session ends (Windows logs off or shuts down): the answer is written at once
    // and the event loop ends.
    void end_session();
    void hide_scrollbar_if_not_required();
    void update_status_label(std::string_view s);

    void create_style(const Json& options);

    void init_data_panel();
    void add_elements(const std::string& panel, const Json& elements, bool horizontal = false);

    // The countdown (window/countdown.cpp): `run` reads it and shows its text before the
    // content is built, and starts its timer when the event loop starts.
    void show_countdown();
    void start_countdown();
    // With the keyboard option (window/keyboard.cpp), `run` binds Return, Escape, the wheel
    // and Page Up/Down, and puts the focus on the first input, once the content is built.
    void bind_keyboard();
    // Whether every checked input holds a value that may be answered. When one doesn't, the
    // inputs' messages show, the focus moves to the first such input and the result is false:
    // a button whose action answers calls it before acting; closing the dialog never does.
    bool inputs_valid();

    void help_connection_test();
    // Records the reboot, writes the answer and starts the tool; false, with nothing done, when
    // the delay is refused (read_reboot_delay).
    bool reboot_now_action(const Json& timeout);

    void write_answer_file();
    // Notes how the dialog ended (ENDING_BUTTON, ...), for the answer's `answer_ending` key:
    // the first ending counts. Plain C++, so that the lost display's handler may call it.
    void record_ending(std::string_view how);

    // The answer record and the input values exist before the window and outlive its widgets.
    AnswerRecord answer_dict;
    OrderedRecord<std::shared_ptr<InputValue>> text_vars;

    Json data;
    std::vector<std::string> row_images;  // names of the Tk images that image elements show
    std::unique_ptr<tk::Interp> interp;
    // What screen readers are told (a11y/tree.hpp): filled by the builders, told to the
    // system once the content is built. Destroyed before the interpreter that it asks.
    std::unique_ptr<a11y::Tree> access_tree;
    std::string root;
    long long window_height = DEFAULT_WINDOW_HEIGHT;
    long long window_width = DEFAULT_WINDOW_WIDTH;
    // The display's pixels per pixel of the description and of the constants above
    // (window/display_scale.hpp): 1 at 96 DPI, 1.5 at 144 DPI. The sizes are kept as given and
    // scaled where they go to the toolkit.
    double scale = 1.0;
    std::string canvas;
    std::optional<std::string> vertical_scrollbar;
    std::optional<std::string> horizontal_scrollbar;
    std::string topframe;
    std::unique_ptr<tk::TextVar> status_label_text;
    std::string status_label;
    std::string data_panel;

    // `amount` pixels at 96 DPI in the display's pixels, unrounded and rounded to whole pixels.
    double scaled(double amount) const { return amount * scale; }
    long long px(double amount) const { return std::llround(scaled(amount)); }
    // A configured window size in the display's pixels, no more than X carries.
    long long window_pixels(long long size) const;
    // A wrap length worked out from the window's width, in the display's pixels, within what
    // Tk takes.
    long long wrap_pixels(double amount) const;

    // Runs one toolkit command (a shorthand for interp->call).
    tk::Obj tcl(const tk::Words& words) { return interp->call(words); }
    // Lets the toolkit handle every pending event and idle task.
    void process_pending_events() {
        if (before_processing_events) before_processing_events(*this);
        interp->update();
    }
    // Called before each processing of pending events, where a close can arrive: tests set it
    // to close the window at that moment.
    static inline std::function<void(App&)> before_processing_events;
    // Asks the system for its high-contrast colours when the window is built: tests replace
    // it, where the system has no such mode or it can't be turned on.
    static inline std::function<std::optional<platform::HighContrastColours>()> ask_high_contrast =
        platform::high_contrast_colours;
    // The user's high-contrast colours, which replace the description's and the theme's.
    std::optional<platform::HighContrastColours> high_contrast;
    // The window's background: white, or the high-contrast window colour.
    std::string window_colour() const { return high_contrast ? high_contrast->window : "white"; }

    // Building services of the element kinds (content/).
    // Places a widget on its panel's grid by the grid rules.
    void place(const std::string& widget, Kind kind, int index, bool horizontal);
    // Sets one widget option from the description; a value Tk refuses is logged and skipped.
    bool configure_option(const std::string& widget, std::string_view option, tk::Word value,
                          std::string_view key, const Json& shown);
    // Whether Tk knows `colour`; an unknown one is logged under `key`.
    bool is_known_colour(const std::string& colour, std::string_view key);
    // The styles of checkboxes, radio buttons and messages, made when the first is built.
    void configure_field_styles();
    // A ttk style's focus ring in `colour`, on a darker face (window/keyboard.cpp).
    void style_focus_ring(const std::string& style, const std::string& colour);
    // Shows or hides each input's message by its check, once messages show.
    void update_messages();
    // Whether the keyboard option is on.
    bool keyboard() const { return keyboard_; }
    bool is_closed() const;

    // The built elements (content/element.hpp): the element whose `id` that is, or null.
    content::Element* find_element(std::string_view id) const;
    // The content panel's elements in their order, rows holding theirs.
    const content::Elements& elements() const { return elements_; }

    // What the update channel asks of the built dialog (window/updates_apply.cpp); each returns
    // the problem, a short message, or nothing when it was applied.
    // The element part of `command` ("text", "value", "enabled", "visible") to the element `id`.
    std::optional<std::string> update_element(const std::string& id, const Json& command);
    // Applies a command's "value" and "text" to the progress element of that `id`: nothing
    // when all was applied, else what was refused (the parts that were valid are applied).
    std::optional<std::string> update_progress(const std::string& id, const Json& command);
    // Builds `elements` (an array) at the end of the content panel, or after the element
    // `after` in its own list, the later elements of that list moving on by as many places.
    std::optional<std::string> add_elements_after(const Json& elements,
                                                  const std::optional<std::string>& after);
    // Presses the button `id` as a click would: nothing where it is disabled.
    std::optional<std::string> press(const std::string& id);

  private:
    friend class content::Builder;
    friend class UpdateChannel;
    // The top-level `updates`: read when the window is made, started with the event loop.
    std::shared_ptr<UpdateChannel> updates_;
    void open_updates();
    void start_updates();

    // The construction's steps after the toolkit has started: the window shown, then filled.
    void build_window(const Json& options);
    // Runs `steps`, which end early once the window has been closed: a toolkit error after the
    // close ends them too, and is no failure.
    void unless_closed(const std::function<void()>& steps);

    // Vertical placement correction, window icon and window attributes.
    void correct_vertical_position();
    void set_window_icon();
    void apply_window_attributes(const Json& options);

    // The status line's accessible node (content/accessible.cpp).
    void add_status_node();
    a11y::Node* status_node_ = nullptr;

    // The built elements of the content panel in their order, rows holding theirs, and every
    // element with an id by it.
    content::Elements elements_;
    std::map<std::string, content::Element*, std::less<>> elements_by_id_;
    // The scrollbars follow content that grew or shrank after the run started.
    void fit_scrollbars();

    bool messages_shown_ = false;  // since the first refused press
    bool field_styles_configured_ = false;
    bool quit_requested_ = false;
    bool closed_ = false;  // by close_window

    void countdown_tick();
    void countdown_elapsed();
    std::optional<Countdown> countdown_;
    const Json* countdown_options_ = nullptr;  // the options of the countdown's `then`
    std::string status_before_countdown_;      // shown again when the countdown's press fails
    std::chrono::steady_clock::time_point countdown_end_;
    std::string countdown_command_;

    // The answer's ending key, the ending itself, and who is pressing: a button or the
    // countdown (what quit and a reboot record).
    std::optional<std::string> answer_ending_key_;
    std::optional<std::string> ending_;
    std::string_view presser_ = ENDING_BUTTON;

    void focus_first_input(const std::string& target);
    // `colour` with each component at two thirds, as "#rrggbb".
    std::string darker(const std::string& colour);
    void scroll_content(const std::string& widget, long long amount, const char* what);
    bool keyboard_ = false;  // the window options' `keyboard`
};
