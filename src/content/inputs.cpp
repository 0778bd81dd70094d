// Input elements: single-line entries whose live texts reach the answer record.
#include <memory>
#include <string>

#include "content/grid.hpp"
#include "driver/keys.hpp"
#include "window/app.hpp"

namespace {

// The input's first text: a string as it stands, a number in decimal, empty when unset.
std::string initial_text(const Json& element) {
    const Json* value = value_of(element, "value", Default::where_unset);
    if (value == nullptr) return "";
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number() || is_big_integer(*value)) return display_text(value);
    log_invalid("value", *value, "a string or a number");
    return "";
}

// The key of the input's text: its name, null when it has none. A scalar name of another type
// is kept, since the answer file writes any scalar key; an array or an object can't be a key.
Json name_key(const Json& element) {
    const Json* name = find_key(element, "name");
    if (name == nullptr) return nullptr;
    if (name->is_structured()) {
        log_invalid("name", *name, "a string");
        return nullptr;
    }
    return *name;
}

}  // namespace

void App::build_input(const std::string& panel, const Json& element, const Json&, int index,
                      bool horizontal) {
    auto text = std::make_shared<tk::TextVar>(*interp, initial_text(element));
    text_vars.store(name_key(element), text);
    std::string entry = interp->child_path(panel);
    tcl({"ttk::entry", entry, "-textvariable", text->name()});
    place(entry, Kind::input, index, horizontal);
}
