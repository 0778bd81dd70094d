// The elements' accessible descriptions: the names that screen readers give the fields, and
// the status line's node. The builders add the rest of the nodes beside their widgets.
#include <string>

#include "core/keys.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

std::string App::accessible_name(const Json& options, const Json& name) const {
    if (auto label = read_shown_text(options, "label", Default::where_unset)) return *label;
    if (preceding_text_) return *preceding_text_;
    // A field without a name has only the answer's "null" key, which is no name for a person.
    return name.is_null() ? std::string() : display_text(&name);
}

a11y::Node& App::add_access_node(a11y::Node node, a11y::Node* parent) {
    return access_tree->add(std::move(node), parent);
}

void App::add_status_node() {
    tk::TextVar* text = status_label_text.get();
    status_node_ =
        &add_access_node({.role = a11y::Role::status_bar, .widget = status_label, .name = [text] {
                              return text->get();
                          }});
}

std::function<void()> App::invoke_action(const std::string& widget) {
    return [this, widget] { tcl({widget, "invoke"}); };
}

std::function<unsigned()> App::field_states(bool required, std::function<bool()> valid) const {
    const bool* shown = &messages_shown_;
    return [required, valid = std::move(valid), shown] {
        unsigned states = required ? a11y::State::required : 0u;
        if (*shown && valid && !valid()) states |= a11y::State::invalid;
        return states;
    };
}
