// The content panel and the lists of elements: each element of a list built by its kind, in
// order, into the list of built elements that the dialog keeps.
#include <algorithm>
#include <string>

#include "content/element.hpp"
#include "content/grid.hpp"
#include "core/keys.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

namespace content {

namespace {

using Make = std::unique_ptr<Element> (*)(Slot slot);

struct KindMaker {
    std::string_view type;
    Make make;
};

// The kinds by their type word, matched exactly and in this order.
constexpr KindMaker KINDS[] = {
    {"text", make_text},         {"button", make_button},
    {"image", make_image},       {"horizontal", make_horizontal},
    {"vertical", make_vertical}, {"horizontal_layout", make_row},
    {"input", make_input},       {"checkbox", make_checkbox},
    {"choice", make_choice},     {"textarea", make_textarea},
    {"progress", make_progress},
};

std::unique_ptr<Element> make_element(const Json& element, Slot slot) {
    const Json* type = find_key(element, "type");
    if (type && type->is_string()) {
        for (const KindMaker& kind : KINDS) {
            if (kind.type == type->get_ref<const std::string&>()) return kind.make(std::move(slot));
        }
    }
    return make_failure(std::move(slot), std::string());
}

}  // namespace

void Builder::build_list(const ListPlace& at, const Json& elements, std::size_t position,
                         int first_index, std::shared_ptr<const std::string> text_before) {
    int index = first_index;
    for (const Json& element : elements) {
        if (index == GRID_SLOTS) {
            logger::error(grid_limit_message(elements.size()));
            return;
        }
        preceding_text_ = text_before;
        Element& built = build_element(at, element, position++, index++);
        text_before = built.shown_text();
    }
}

Element& Builder::build_element(const ListPlace& at, const Json& json, std::size_t position,
                                int index) {
    static const Json no_options = Json::object();
    const Json& options =
        json.is_object() ? read_object(json, "options", Default::where_absent) : no_options;
    const Slot slot{at.panel, index, at.horizontal};
    std::optional<std::string> id = read_id(json);
    Elements& list = *at.list;
    auto joined = list.insert(list.begin() + std::ptrdiff_t(position), make_element(json, slot));
    Element& element = **joined;
    element.parent = at.parent;
    element.id = id;
    ++building_;
    try {
        element.build(*this, json, options);
        --building_;
    } catch (const tk::Error& error) {
        --building_;
        if (app.is_closed()) {
            if (building_ == 0) commit(element);
            throw;
        }
        // A value that the toolkit refused where no option check caught it (a radio choice
        // whose entries go beyond the grid's rows among them): the element is replaced by its
        // failure label and the rest of the dialog is built. What the user never sees answers
        // nothing.
        std::string message = "Unable to show element " + std::to_string(index);
        logger::error(message, {error.what()});
        *joined = make_failure(slot, message);
        (*joined)->parent = at.parent;
        (*joined)->id = id;
        (*joined)->build(*this, json, options);
    } catch (...) {
        // The dialog fails: what was built until then still answers.
        if (--building_ == 0) commit(element);
        throw;
    }
    if (building_ == 0) commit(**joined);
    return **joined;
}

std::optional<std::string> Builder::read_id(const Json& element) {
    std::optional<std::string> id = read_element_id(element, [this](const std::string& word) {
        return app.find_element(word) != nullptr ||
               std::find(pending_ids_.begin(), pending_ids_.end(), word) != pending_ids_.end();
    });
    if (id) pending_ids_.push_back(*id);
    return id;
}

void Builder::commit(Element& element) {
    pending_ids_.clear();
    visit_one(element, [this](Element& built) {
        for (Input& input : built.inputs) app.text_vars.store(input.name, input.value);
        if (built.id) app.elements_by_id_.emplace(*built.id, &built);
    });
}

void Builder::place(Element& element, const std::string& widget, Kind kind) {
    element.widget = widget;
    element.kind = kind;
    app.place(widget, kind, element.slot.index, element.slot.horizontal);
}

void Builder::add_failure_label(Element& element, std::string_view text, Kind kind) {
    std::string label = app.interp->child_path(element.slot.panel);
    app.tcl({"ttk::label", label, "-text", text, "-style", "Small.TLabel", "-wraplength",
             app.wrap_pixels(static_cast<double>(app.window_width - 2 * App::SPACE_LEFT))});
    place(element, label, kind);
    add_access_node(
        element,
        {.role = a11y::Role::label, .widget = label, .name = a11y::fixed(std::string(text))});
}

void Builder::add_input(Element& element, const Json& name, std::shared_ptr<InputValue> value) {
    element.inputs.push_back({deep_copy(name), std::move(value)});
}

void visit_one(Element& element, const std::function<void(Element&)>& visit) {
    visit(element);
    for (const auto& child : element.children) visit_one(*child, visit);
}

void visit(const Elements& elements, const std::function<void(Element&)>& visit) {
    for (const auto& element : elements) visit_one(*element, visit);
}

void visit_usable(const Elements& elements, const std::function<void(Element&)>& visit) {
    for (const auto& element : elements) {
        if (element->hidden) continue;
        if (!*element->disabled) visit(*element);
        visit_usable(element->children, visit);
    }
}

}  // namespace content

void App::init_data_panel() {
    tcl({"ttk::style", "configure", "Custom.TFrame"});
    data_panel = interp->child_path(topframe);
    tcl({"ttk::frame", data_panel, "-style", "Custom.TFrame"});
    add_elements(data_panel, read_array(data, "elements", Default::where_absent));
    tcl({"pack", data_panel, "-side", "top", "-fill", "x", "-padx",
         tk::Obj::list({tk::Obj::integer(px(SPACE_LEFT)), tk::Obj::integer(px(SPACE_LEFT))}),
         "-pady", 0});
    process_pending_events();
    if (is_closed()) return;  // closed while it was laid out
    logger::info("topframe: " + interp->text({"winfo", "height", topframe}) + ", " +
                 interp->text({"winfo", "width", topframe}));
}

void App::add_elements(const std::string& panel, const Json& elements, bool horizontal) {
    content::Builder builder(*this);
    builder.build_list({panel, horizontal, nullptr, &elements_}, elements, elements_.size(), 0);
}

content::Element* App::find_element(std::string_view id) const {
    auto found = elements_by_id_.find(id);
    return found == elements_by_id_.end() ? nullptr : found->second;
}

void App::place(const std::string& widget, Kind kind, int index, bool horizontal) {
    const GridPlace at = grid_place(kind, index, horizontal);
    tcl({"grid", widget, "-row", at.row, "-column", at.column, "-columnspan", at.column_span,
         "-sticky", at.sticky, "-padx", px(at.padx), "-pady", px(at.pady)});
}
