// What an update of the shown dialog does to its elements: an element's parts changed, new
// elements built among the others, a button pressed.
#include <algorithm>
#include <string>

#include "content/element.hpp"
#include "content/grid.hpp"
#include "core/keys.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

namespace {

// Once the window is gone, nothing of it can change.
constexpr const char* CLOSED = "the dialog's window is closed";

std::string no_element(const std::string& id) {
    return "no element with id " + quoted_text(id);
}

// The first accessible node of `elements` from `from` on, or null.
a11y::Node* first_node(const content::Elements& elements, std::size_t from) {
    a11y::Node* found = nullptr;
    for (std::size_t at = from; at < elements.size() && !found; ++at) {
        content::visit_one(*elements[at], [&found](content::Element& element) {
            if (!found && !element.nodes.empty()) found = element.nodes.front();
        });
    }
    return found;
}

}  // namespace

std::optional<std::string> App::update_element(const std::string& id, const Json& command) {
    if (is_closed()) return CLOSED;
    content::Element* element = find_element(id);
    if (element == nullptr) return no_element(id);
    const content::Update part{find_key(command, "text"), find_key(command, "value"),
                               find_key(command, "enabled"), find_key(command, "visible")};
    std::optional<std::string> problem = element->update(*this, part);
    // An element enabled or disabled, or an input's message shown, changes states that no
    // variable's write tells.
    access_tree->refresh();
    if (part.visible) {
        interp->call({"update", "idletasks"});
        fit_scrollbars();
    }
    return problem;
}

std::optional<std::string> App::add_elements_after(const Json& elements,
                                                   const std::optional<std::string>& after) {
    if (is_closed()) return CLOSED;
    if (!elements.is_array()) return content::wrong_type("add", elements, "an array of elements");
    content::ListPlace at{data_panel, false, nullptr, &elements_};
    std::size_t position = elements_.size();
    int first_index = elements_.empty() ? 0 : elements_.back()->slot.index + 1;
    if (after) {
        content::Element* before = find_element(*after);
        if (before == nullptr) return no_element(*after);
        at = {before->slot.panel, before->slot.horizontal, before->parent,
              before->parent ? &before->parent->children : &elements_};
        const auto found = std::find_if(at.list->begin(), at.list->end(),
                                        [before](const auto& one) { return one.get() == before; });
        position = std::size_t(found - at.list->begin()) + 1;
        first_index = before->slot.index + 1;
    }
    content::Elements& list = *at.list;
    const std::size_t count = elements.size();
    if (list.size() + count > std::size_t(GRID_SLOTS))
        return grid_limit_message(list.size() + count);

    // The later elements of the list make room, by the same grid rules.
    for (std::size_t later = position; later < list.size(); ++later) {
        content::Element& element = *list[later];
        element.slot.index += int(count);
        if (element.widget.empty()) continue;
        place(element.widget, element.kind, element.slot.index, element.slot.horizontal);
        if (element.hidden) tcl({"grid", "remove", element.widget});
    }
    content::Builder builder(*this);
    for (const content::Element* row = at.parent; row; row = row->parent) ++builder.row_depth;
    builder.nodes_before = first_node(list, position);
    if (builder.nodes_before == nullptr && at.parent == nullptr)
        builder.nodes_before = status_node_;
    builder.build_list(at, elements, position, first_index,
                       position > 0 ? list[position - 1]->shown_text() : nullptr);
    interp->call({"update", "idletasks"});
    fit_scrollbars();
    access_tree->refresh();
    return std::nullopt;
}

std::optional<std::string> App::press(const std::string& id) {
    if (is_closed()) return CLOSED;
    content::Element* element = find_element(id);
    if (element == nullptr) return no_element(id);
    const std::string quoted = quoted_text(id);
    if (element->type != "button") return "the element " + quoted + " is no button";
    if (interp->integer({element->widget, "instate", "disabled"})) {
        return "the button " + quoted + " is disabled";
    }
    tcl({element->widget, "invoke"});
    return std::nullopt;
}

// A scrollbar that the content no longer needs leaves, by the rule of the first layout; one
// that it needs again comes back, in its place beside the canvas. Silent: the log's lines of
// the first layout are not repeated at every update.
void App::fit_scrollbars() {
    if (is_closed()) return;
    auto size = [this](const std::string& widget, const char* which) {
        return interp->integer({"winfo", which, widget});
    };
    auto packed = [this](const std::string& scrollbar) {
        return !interp->text({"winfo", "manager", scrollbar}).empty();
    };
    if (vertical_scrollbar) {
        const bool needed = size(topframe, "height") >= size(canvas, "height");
        if (needed && !packed(*vertical_scrollbar)) {
            const bool below = horizontal_scrollbar && packed(*horizontal_scrollbar);
            tcl({"pack", *vertical_scrollbar, "-side", "right", "-fill", "y", "-before",
                 below ? *horizontal_scrollbar : canvas});
        } else if (!needed && packed(*vertical_scrollbar)) {
            tcl({"pack", "forget", *vertical_scrollbar});
        }
        interp->call({"update", "idletasks"});
    }
    if (horizontal_scrollbar) {
        const bool needed = size(topframe, "width") >= size(canvas, "width");
        if (needed && !packed(*horizontal_scrollbar)) {
            tcl({"pack", *horizontal_scrollbar, "-side", "bottom", "-fill", "x", "-before",
                 canvas});
        } else if (!needed && packed(*horizontal_scrollbar)) {
            tcl({"pack", "forget", *horizontal_scrollbar});
        }
    }
}
