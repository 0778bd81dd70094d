// Checkboxes and choices: their states reach the answer record as true or false, and as the
// chosen entry or null.
#include <memory>
#include <string>
#include <vector>

#include "content/grid.hpp"
#include "core/input_readings.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

namespace {

// A choice's variable holds the chosen entry's index in decimal, empty while none is chosen.
std::optional<std::size_t> chosen_index(const std::string& text, std::size_t count) {
    // A length of at most nine digits keeps std::stoul within its range, and the digit test keeps
    // it from throwing or from accepting a sign. Text that fails either test counts as nothing
    // chosen.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    const std::size_t index = std::stoul(text);
    // An index past the last entry is treated as no choice: with 3 entries "2" gives 2, while "3"
    // gives nothing.
    return index < count ? std::optional(index) : std::nullopt;
}

}  // namespace

void App::build_checkbox(const std::string& panel, const Json& element, const Json& options,
                         int index, bool horizontal) {
    configure_field_styles();
    // The variable holds "1" or "0", the same two values that the widget writes through -onvalue
    // and -offvalue below. The reading compares with "1", so the three places must change
    // together.
    auto state =
        std::make_shared<InputValue>(*interp, read_checkbox_value(element) ? "1" : "0",
                                     [](const std::string& text) { return Json(text == "1"); });
    const Json name = read_input_name(element);
    register_input(name, state);
    const std::optional<std::string> text = read_shown_text(element, "text", Default::where_unset);
    const std::string box = interp->child_path(panel);
    tcl({"ttk::checkbutton", box, "-text", text.value_or(""), "-variable", state->name(),
         "-onvalue", 1, "-offvalue", 0});
    place(box, Kind::input, index, horizontal);
    // A box without visible text, absent or empty, takes its accessible name from the options and
    // the input's name, so that it is still announced as something.
    add_access_node(
        {.role = a11y::Role::check_box,
         .widget = box,
         .name = a11y::fixed(text && !text->empty() ? *text : accessible_name(options, name)),
         .states = [state] { return state->get() == "1" ? unsigned(a11y::State::checked) : 0u; },
         .focusable = true,
         .action_name = "toggle",
         .action = invoke_action(box),
         .variable = state->name()});
}

void App::build_choice(const std::string& panel, const Json& element, const Json& options,
                       int index, bool horizontal) {
    const std::vector<ChoiceValue> values = read_choice_values(element);
    const std::optional<std::size_t> selected = read_choice_selection(element, values);
    const ChoiceStyle style = read_choice_style(options);
    const bool required = read_required(options);

    // The two lists run in parallel: entry i is displayed as shown[i] and answered as answers[i].
    // The variable stores i rather than a text, so entries that look the same still give their own
    // answers.
    std::vector<Json> answers;
    std::vector<std::string> shown;
    for (const ChoiceValue& value : values) {
        answers.push_back(value.answer);
        shown.push_back(value.shown);
    }
    // The reading holds its own copy of the answers, so it doesn't depend on `values`, which ends
    // with this call. An index that chosen_index rejects is answered as null.
    auto choice = std::make_shared<InputValue>(
        *interp, selected ? std::to_string(*selected) : "", [answers](const std::string& text) {
            const std::optional<std::size_t> index = chosen_index(text, answers.size());
            return index ? answers[*index] : Json(nullptr);
        });
    const Json name = read_input_name(element);
    register_input(name, choice);

    // The field comes before the widget because field.parent decides where the widget is created:
    // in the panel itself, or in a frame that it shares with its message.
    const Field field = open_field(panel, options, required);
    const std::size_t count = answers.size();
    auto valid = [choice, count] { return chosen_index(choice->get(), count).has_value(); };
    a11y::Node node{.name = a11y::fixed(accessible_name(options, name)),
                    .states = field_states(required, valid),
                    .variable = choice->name()};
    if (field.message_text) node.description = a11y::fixed(*field.message_text);
    std::vector<a11y::Node> radios;
    std::string widget;
    std::string focus;
    if (style == ChoiceStyle::radio) {
        configure_field_styles();
        widget = interp->child_path(field.parent);
        tcl({"ttk::frame", widget});
        focus = widget;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::string radio = interp->child_path(widget);
            // Each radio button's -value is its index in decimal, the same form as the variable's
            // first value, so Tk marks the preselected one without a further call.
            tcl({"ttk::radiobutton", radio, "-text", shown[i], "-variable", choice->name(),
                 "-value", std::to_string(i)});
            tcl({"grid", radio, "-row", static_cast<long long>(i), "-column", 0, "-sticky", "w"});
            // `focus` is where a refused press sends the user. It starts as the frame, becomes the
            // first radio button and then moves to the preselected one: with entry 2 selected it
            // is set at i = 0 and again at i = 2. Without entries it stays on the frame.
            if (i == 0 || (selected && *selected == i)) focus = radio;
            const std::string mine = std::to_string(i);
            radios.push_back({.role = a11y::Role::radio_button,
                              .widget = radio,
                              .name = a11y::fixed(shown[i]),
                              .states =
                                  [choice, mine] {
                                      return choice->get() == mine ? unsigned(a11y::State::checked)
                                                                   : 0u;
                                  },
                              .focusable = true,
                              .action_name = "select",
                              .action = invoke_action(radio),
                              .variable = choice->name()});
        }
        node.role = a11y::Role::radio_group;
    } else {
        widget = interp->child_path(field.parent);
        tcl({"ttk::combobox", widget, "-state", "readonly", "-values", tk::Obj::text_list(shown)});
        // The dropdown displays texts while the variable holds an index, so the two aren't linked
        // by Tk. The preselected entry is set here to match the variable's first value, and the
        // binding below carries the user's later selections over.
        if (selected) tcl({widget, "current", static_cast<long long>(*selected)});
        tcl({"bind", widget, "<<ComboboxSelected>>", interp->command([this, widget, choice] {
                 // Tk reports -1 when the displayed text is not one of the entries; the variable
                 // is then emptied, which means nothing chosen.
                 const long long current = interp->integer({widget, "current"});
                 choice->set(current < 0 ? "" : std::to_string(current));
             })});
        focus = widget;
        node.role = a11y::Role::combo_box;
        node.focusable = true;
        node.value = [choice, shown] {
            const std::optional<std::size_t> index = chosen_index(choice->get(), shown.size());
            return std::optional(index ? shown[*index] : std::string());
        };
    }
    node.widget = widget;
    close_field(field, widget, index, horizontal);
    // The null last member means that the message shows whenever valid() fails, thus while no
    // entry is chosen.
    if (required) add_input_check({name, focus, valid, field.message, nullptr}, *choice);
    // The group goes in first, since the radio nodes are added under it. For a dropdown `radios`
    // is empty and the loop adds nothing.
    a11y::Node& group = add_access_node(std::move(node));
    for (a11y::Node& radio : radios) add_access_node(std::move(radio), &group);
}
