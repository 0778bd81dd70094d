// The elements' accessible descriptions: the names that screen readers give the fields, and
// the status line's node. The kinds add the rest of the nodes beside their widgets.
#include <string>

#include "content/element.hpp"
#include "core/keys.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

namespace content {

a11y::Text Builder::accessible_name(const Json& options, const Json& name) const {
    if (auto label = read_shown_text(options, "label", Default::where_unset)) {
        return a11y::fixed(*label);
    }
    // The text's own, which follows its updates.
    if (std::shared_ptr<const std::string> text = preceding_text_) return [text] { return *text; };
    // A field without a name has only the answer's "null" key, which is no name for a person.
    return a11y::fixed(name.is_null() ? std::string() : display_text(&name));
}

a11y::Node& Builder::add_access_node(Element& element, a11y::Node node, a11y::Node* parent) {
    // An element that an update disabled is unavailable, whatever its own states say: the
    // nodes that a person operates.
    if (node.focusable) {
        node.states = [states = std::move(node.states), disabled = element.disabled] {
            const unsigned own = states ? states() : 0u;
            return *disabled ? own | unsigned(a11y::State::unavailable) : own;
        };
    }
    if (parent) return app.access_tree->add(std::move(node), parent);
    a11y::Node& added = app.access_tree->add(std::move(node), nullptr, nodes_before);
    element.nodes.push_back(&added);
    return added;
}

std::function<void()> Builder::invoke_action(const std::string& widget) {
    App* dialog = &app;
    return [dialog, widget] { dialog->tcl({widget, "invoke"}); };
}

std::function<unsigned()> Builder::field_states(bool required, std::function<bool()> valid) const {
    const bool* shown = &app.messages_shown_;
    return [required, valid = std::move(valid), shown] {
        unsigned states = required ? a11y::State::required : 0u;
        if (*shown && valid && !valid()) states |= a11y::State::invalid;
        return states;
    };
}

}  // namespace content

void App::add_status_node() {
    tk::TextVar* text = status_label_text.get();
    status_node_ =
        &access_tree->add({.role = a11y::Role::status_bar, .widget = status_label, .name = [text] {
                               return text->get();
                           }});
}
