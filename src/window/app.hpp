// The dialog window: one object that holds the main window, every widget and all dialog state.
// Its operations live in the file of the part of the program that owns them: construction,
// run, quit and write_answer_file in window/app.cpp (the file itself is written by
// core/answer_file.cpp), create_style in window/style.cpp, the content in content/.
#pragma once

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "a11y/tree.hpp"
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

    // What the update channel's commands do to the built elements (window/updates.cpp reads
    // the lines). Each gives the problem, or nothing when the command was applied; `command`
    // is the line's object with the keys that belong to the command.
    std::optional<std::string> update_element(const std::string& id, const Json& command);
    std::optional<std::string> update_progress(const std::string& id, const Json& command);
    // Builds `elements` at the end of the content panel, or after the element `after` in its
    // list.
    std::optional<std::string> add_elements_after(const Json& elements,
                                                  const std::optional<std::string>& after);
    // Presses the button `id` as the user would.
    std::optional<std::string> press(const std::string& id);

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

  private:
    friend class UpdateChannel;
    // The top-level `updates`: read when the window is made, started with the event loop.
    std::shared_ptr<UpdateChannel> updates_;
    void open_updates();
    void start_updates();

    using Builder = void (App::*)(const std::string& panel, const Json& element,
                                  const Json& options, int index, bool horizontal);
    struct KindBuilder {
        std::string_view type;
        Builder build;
    };
    static const KindBuilder BUILDERS[];

    void build_element(const std::string& panel, const Json& element, int index, bool horizontal);
    void build_text(const std::string& panel, const Json& element, const Json& options, int index,
                    bool horizontal);
    void build_unknown(const std::string& panel, const Json& element, const Json& options,
                       int index, bool horizontal);
    void build_button(const std::string& panel, const Json& element, const Json& options, int index,
                      bool horizontal);
    // Configures "Custom{index}.TButton" from a button's options and returns its name.
    std::string build_custom_button_style(const Json& options, int index);
    void build_image(const std::string& panel, const Json& element, const Json& options, int index,
                     bool horizontal);
    void build_horizontal(const std::string& panel, const Json& element, const Json& options,
                          int index, bool horizontal);
    void build_vertical(const std::string& panel, const Json& element, const Json& options,
                        int index, bool horizontal);
    void build_horizontal_layout(const std::string& panel, const Json& element, const Json& options,
                                 int index, bool horizontal);
    void build_input(const std::string& panel, const Json& element, const Json& options, int index,
                     bool horizontal);
    void build_checkbox(const std::string& panel, const Json& element, const Json& options,
                        int index, bool horizontal);
    void build_choice(const std::string& panel, const Json& element, const Json& options, int index,
                      bool horizontal);
    void build_textarea(const std::string& panel, const Json& element, const Json& options,
                        int index, bool horizontal);

    // Where an input-like element's widget goes: on the panel, or, when the element has a
    // message to show under it, in a frame of its own with the message's label below.
    struct Field {
        std::string parent;                  // the widget's parent
        std::optional<std::string> holder;   // the frame, placed instead of the widget
        std::optional<std::string> message;  // the message's label, hidden at first
        std::optional<std::string> message_text;
        bool message_for_empty_only = false;  // the built-in message of a required field
    };
    // `required`: the element's check refuses an empty value, for which a field without a
    // message of its own shows the built-in one.
    Field open_field(const std::string& panel, const Json& options, bool required);
    // Places the field's widget by the grid rules of inputs.
    void close_field(const Field& field, const std::string& widget, int index, bool horizontal);
    // What an answering press checks of one element, and what it shows when the check fails.
    struct InputCheck {
        Json name;
        std::string focus;  // the widget that takes the focus
        std::function<bool()> valid;
        std::optional<std::string> message;
        // Whether the message shows once messages do; where empty, while the check fails.
        std::function<bool()> shows_message;
    };
    // Registers a check; its message follows the value's changes once messages show.
    void add_input_check(InputCheck check, const InputValue& value);
    // Registers an element's value in text_vars. Registrations and checks wait until the
    // outermost element being built is done, and those of an element that fails are dropped.
    void register_input(const Json& name, std::shared_ptr<InputValue> value);
    void commit_registrations();
    std::vector<std::pair<Json, std::shared_ptr<InputValue>>> staged_inputs_;
    std::vector<InputCheck> staged_checks_;
    int building_ = 0;  // elements being built, one inside the other
    void update_messages();
    // The styles of checkboxes, radio buttons and messages, made when the first is built.
    void configure_field_styles();

    // A label in "Small.TLabel" that stands where an element can't be shown.
    void add_failure_label(const std::string& panel, std::string_view text, Kind kind, int index,
                           bool horizontal);
    // Places a widget on its panel's grid by the grid rules.
    void place(const std::string& widget, Kind kind, int index, bool horizontal);
    // Sets one widget option from the description; a value Tk refuses is logged and skipped.
    bool configure_option(const std::string& widget, std::string_view option, tk::Word value,
                          std::string_view key, const Json& shown);
    // Whether Tk knows `colour`; an unknown one is logged under `key`.
    bool is_known_colour(const std::string& colour, std::string_view key);

    // The construction's steps after the toolkit has started: the window shown, then filled.
    void build_window(const Json& options);
    // Runs `steps`, which end early once the window has been closed: a toolkit error after the
    // close ends them too, and is no failure.
    void unless_closed(const std::function<void()>& steps);
    bool is_closed() const;

    // Vertical placement correction, window icon and window attributes.
    void correct_vertical_position();
    void set_window_icon();
    void apply_window_attributes(const Json& options);

    // Accessible descriptions (content/accessible.cpp). An input's name: its `label`, else the
    // text element directly before it in the same list, else its answer name.
    std::string accessible_name(const Json& options, const Json& name) const;
    a11y::Node& add_access_node(a11y::Node node, a11y::Node* parent = nullptr);
    void add_status_node();
    // The states that an answering press's check gives a field: required, and invalid while
    // its message shows.
    std::function<unsigned()> field_states(bool required, std::function<bool()> valid) const;
    // The default action of a button, checkbox or radio button: the widget's own invoke, as a
    // click runs it.
    std::function<void()> invoke_action(const std::string& widget);
    std::optional<std::string> preceding_text_;  // of the element being built
    std::optional<std::string> built_text_;      // what the last text element showed
    a11y::Node* status_node_ = nullptr;

    std::vector<InputCheck> input_checks_;
    bool messages_shown_ = false;  // since the first refused press
    bool field_styles_configured_ = false;
    bool quit_requested_ = false;
    bool closed_ = false;  // by close_window
    int row_depth_ = 0;    // row frames around the list being built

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

    // Notes a button that Return may press: the first with `"default": true`, the first
    // "answer_to_server".
    void note_return_target(const std::string& button, const Json& element);
    void focus_first_input(const std::string& target);
    void style_focus_ring(const std::string& style, const std::string& colour);
    // `colour` with each component at two thirds, as "#rrggbb".
    std::string darker(const std::string& colour);
    void scroll_content(const std::string& widget, long long amount, const char* what);
    bool keyboard_ = false;            // the window options' `keyboard`
    std::string default_button_;       // the first button with `"default": true`
    std::string first_answer_button_;  // the first "answer_to_server" button
};
