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
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    const std::size_t index = std::stoul(text);
    return index < count ? std::optional(index) : std::nullopt;
}

}  // namespace

void App::build_checkbox(const std::string& panel, const Json& element, const Json&, int index,
                         bool horizontal) {
    configure_field_styles();
    auto state =
        std::make_shared<InputValue>(*interp, read_checkbox_value(element) ? "1" : "0",
                                     [](const std::string& text) { return Json(text == "1"); });
    register_input(read_input_name(element), state);
    const std::string box = interp->child_path(panel);
    tcl({"ttk::checkbutton", box, "-text", read_shown_text(element, "text").value_or(""),
         "-variable", state->name(), "-onvalue", 1, "-offvalue", 0});
    place(box, Kind::input, index, horizontal);
}

void App::build_choice(const std::string& panel, const Json& element, const Json& options,
                       int index, bool horizontal) {
    const std::vector<ChoiceValue> values = read_choice_values(element);
    const std::optional<std::size_t> selected = read_choice_selection(element, values);
    const ChoiceStyle style = read_choice_style(options);
    const bool required = read_required(options);

    std::vector<Json> answers;
    std::vector<std::string> shown;
    for (const ChoiceValue& value : values) {
        answers.push_back(value.answer);
        shown.push_back(value.shown);
    }
    auto choice = std::make_shared<InputValue>(
        *interp, selected ? std::to_string(*selected) : "", [answers](const std::string& text) {
            const std::optional<std::size_t> index = chosen_index(text, answers.size());
            return index ? answers[*index] : Json(nullptr);
        });
    const Json name = read_input_name(element);
    register_input(name, choice);

    const Field field = open_field(panel, options);
    std::string widget;
    std::string focus;
    if (style == ChoiceStyle::radio) {
        configure_field_styles();
        widget = interp->child_path(field.parent);
        tcl({"ttk::frame", widget});
        focus = widget;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::string radio = interp->child_path(widget);
            tcl({"ttk::radiobutton", radio, "-text", shown[i], "-variable", choice->name(),
                 "-value", std::to_string(i)});
            tcl({"grid", radio, "-row", static_cast<long long>(i), "-column", 0, "-sticky", "w"});
            if (i == 0 || (selected && *selected == i)) focus = radio;
        }
    } else {
        widget = interp->child_path(field.parent);
        tcl({"ttk::combobox", widget, "-state", "readonly", "-values", tk::Obj::text_list(shown)});
        if (selected) tcl({widget, "current", static_cast<long long>(*selected)});
        tcl({"bind", widget, "<<ComboboxSelected>>", interp->command([this, widget, choice] {
                 const long long current = interp->integer({widget, "current"});
                 choice->set(current < 0 ? "" : std::to_string(current));
             })});
        focus = widget;
    }
    close_field(field, widget, index, horizontal);
    if (required) {
        const std::size_t count = answers.size();
        add_input_check({name, focus,
                         [choice, count] { return chosen_index(choice->get(), count).has_value(); },
                         field.message},
                        *choice);
    }
}
