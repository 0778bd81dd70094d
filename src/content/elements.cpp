#include <string>

#include "content/grid.hpp"
#include "core/keys.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

// The builders by element kind, matched exactly and in this order.
const App::KindBuilder App::BUILDERS[] = {
    {"text", &App::build_text},         {"button", &App::build_button},
    {"image", &App::build_image},       {"horizontal", &App::build_horizontal},
    {"vertical", &App::build_vertical}, {"horizontal_layout", &App::build_horizontal_layout},
    {"input", &App::build_input},       {"checkbox", &App::build_checkbox},
    {"choice", &App::build_choice},     {"textarea", &App::build_textarea},
};

void App::init_data_panel() {
    tcl({"ttk::style", "configure", "Custom.TFrame"});
    data_panel = interp->child_path(topframe);
    make_content_frame(data_panel, "Custom.TFrame");
    add_elements(data_panel, read_array(data, "elements", Default::where_absent));
    tcl({"pack", data_panel, "-side", "top", "-fill", "x", "-padx",
         tk::Obj::list({tk::Obj::integer(px(SPACE_LEFT)), tk::Obj::integer(px(SPACE_LEFT))}),
         "-pady", 0});
    process_pending_events();
    if (is_closed()) return;  // closed while it was laid out
    logger::info("topframe: " + interp->text({"winfo", "height", topframe}) + ", " +
                 interp->text({"winfo", "width", topframe}));
}

// The index counts within this list and starts at 0 for every call. The text before an element is
// kept in a local variable, so a nested call can't disturb it.
void App::add_elements(const std::string& panel, const Json& elements, bool horizontal) {
    int index = 0;
    std::optional<std::string> text_before;
    for (const Json& element : elements) {
        // The limit is tested only when another element is waiting: a list of exactly GRID_SLOTS
        // elements is built without an error line, and one more logs it and ends the list.
        if (index == GRID_SLOTS) {
            logger::error(grid_limit_message(elements.size()));
            return;
        }
        // Set anew for each element, as a nested list overwrites the member. In the list text,
        // input, button, the input finds the text here and the button finds nothing.
        preceding_text_ = text_before;
        built_text_.reset();
        build_element(panel, element, index++, horizontal);
        const Json* type = find_key(element, "type");
        const bool is_text =
            type && type->is_string() && type->get_ref<const std::string&>() == "text";
        // Only an element of type "text" passes its text on; whatever another kind left in
        // built_text_ is dropped.
        text_before = is_text ? built_text_ : std::nullopt;
    }
}

void App::build_element(const std::string& panel, const Json& element, int index, bool horizontal) {
    // Static because builders may keep a pointer to the options after they return, as build_button
    // does for its press command.
    static const Json no_options = Json::object();
    const Json& options =
        element.is_object() ? read_object(element, "options", Default::where_absent) : no_options;
    const Json* type = find_key(element, "type");
    Builder build = &App::build_unknown;
    if (type && type->is_string()) {
        for (const KindBuilder& kind : BUILDERS) {
            if (kind.type == type->get_ref<const std::string&>()) {
                build = kind.build;
                break;
            }
        }
    }
    // These sizes mark where this element's own registrations begin. On failure everything after
    // the marks is erased, including what nested elements staged, while earlier entries of an
    // enclosing element stay.
    const std::size_t inputs_before = staged_inputs_.size();
    const std::size_t checks_before = staged_checks_.size();
    // Each way out below lowers the depth once. An element nested in another runs at depth 2 and
    // returns to 1, so its registrations wait until the outer one succeeds or fails.
    ++building_;
    try {
        (this->*build)(panel, element, options, index, horizontal);
        --building_;
    } catch (const tk::Error& error) {
        --building_;
        // Once the window is closed no label can be created, so the error goes on to the caller.
        // The staged inputs are kept and committed at the outermost level, so they can still be
        // answered.
        if (is_closed()) {
            if (building_ == 0) commit_registrations();
            throw;
        }
        // A value that the toolkit refused where no option check caught it (a radio choice
        // whose entries go beyond the grid's rows among them): the element is replaced by its
        // failure label and the rest of the dialog is built. What the user never sees answers
        // nothing.
        staged_inputs_.erase(staged_inputs_.begin() + inputs_before, staged_inputs_.end());
        staged_checks_.erase(staged_checks_.begin() + checks_before, staged_checks_.end());
        std::string message = "Unable to show element " + std::to_string(index);
        logger::error(message, {error.what()});
        add_failure_label(panel, message, Kind::failure, index, horizontal);
    } catch (...) {
        // The dialog fails: what was built until then still answers.
        if (--building_ == 0) commit_registrations();
        throw;
    }
    if (building_ == 0) commit_registrations();
}

void App::register_input(const Json& name, std::shared_ptr<InputValue> value) {
    // Only staged here; text_vars changes in commit_registrations.
    staged_inputs_.emplace_back(deep_copy(name), std::move(value));
}

// Checks are appended in the order they were staged, and inputs_valid relies on that order to find
// the first invalid input. Both staging lists end empty, ready for the next outermost element.
void App::commit_registrations() {
    for (auto& [name, value] : staged_inputs_) text_vars.store(name, std::move(value));
    staged_inputs_.clear();
    for (InputCheck& check : staged_checks_) input_checks_.push_back(std::move(check));
    staged_checks_.clear();
}

void App::build_unknown(const std::string& panel, const Json& element, const Json&, int index,
                        bool horizontal) {
    std::string message = unknown_type_message(element);
    logger::error(message);
    add_failure_label(panel, message, Kind::failure, index, horizontal);
}

void App::add_failure_label(const std::string& panel, std::string_view text, Kind kind, int index,
                            bool horizontal) {
    std::string label = interp->child_path(panel);
    // Long messages wrap at the window's width less a margin on both sides: a width of 500 with a
    // margin of 20 would give 460 before wrap_pixels converts it.
    tcl({"ttk::label", label, "-text", text, "-style", "Small.TLabel", "-wraplength",
         wrap_pixels(static_cast<double>(window_width - 2 * SPACE_LEFT))});
    place(label, kind, index, horizontal);
    add_access_node(
        {.role = a11y::Role::label, .widget = label, .name = a11y::fixed(std::string(text))});
}

// An input at index 2 gets row 2, column 0 and a span of 3; a button at index 2 of a horizontal
// list gets row 0, column 2. Paddings are scaled here, so callers pass none.
void App::place(const std::string& widget, Kind kind, int index, bool horizontal) {
    const GridPlace at = grid_place(kind, index, horizontal);
    tcl({"grid", widget, "-row", at.row, "-column", at.column, "-columnspan", at.column_span,
         "-sticky", at.sticky, "-padx", px(at.padx), "-pady", px(at.pady)});
}
