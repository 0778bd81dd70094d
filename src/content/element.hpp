// A built element: one object per element of the description, of its kind's class (one file
// each in content/), holding what it placed, its part of the answer, its checks, its
// accessible nodes and how it takes an update. The Builder is what the kinds build with: the
// window's services and the state of the list being built.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "a11y/tree.hpp"
#include "content/input_value.hpp"
#include "core/json.hpp"

class App;
// The grid rules of a kind (content/grid.hpp).
enum class Kind;

namespace content {

class Element;
using Elements = std::vector<std::unique_ptr<Element>>;

// Where an element sits: its panel, its index in its list (its grid row, or its column in a
// row frame) and whether the list is a row frame's.
struct Slot {
    std::string panel;
    int index = 0;
    bool horizontal = false;
};

// An element's value in the answer, under its name.
struct Input {
    Json name;
    std::shared_ptr<InputValue> value;
};

// What an answering press checks of one element, and what it shows when the check fails.
struct Check {
    Json name;
    std::string focus;  // the widget that takes the focus
    std::function<bool()> valid;
    std::optional<std::string> message;
    // Whether the message shows once messages do; where empty, while the check fails.
    std::function<bool()> shows_message;
};

// The element part of an update command: each value as the command gives it, null where
// absent.
struct Update {
    const Json* text = nullptr;
    const Json* value = nullptr;
    const Json* enabled = nullptr;
    const Json* visible = nullptr;
};

// A problem with a part of an update, a short message; nothing when it was applied.
using Problem = std::optional<std::string>;

class Element {
  public:
    Element(std::string_view type, Slot slot) : type(type), slot(std::move(slot)) {}
    virtual ~Element() = default;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // Builds the element's widgets from its description; throws tk::Error when the toolkit
    // refuses what no option check caught.
    virtual void build(class Builder& builder, const Json& element, const Json& options) = 0;

    // Applies the parts of `part` that the kind takes and returns the problems of the others
    // (a part the kind takes no update of, or a value of the wrong type), joined by "; ".
    virtual Problem update(App& app, const Update& part);

    // The text that a text element shows, which names the field right after it.
    virtual std::shared_ptr<const std::string> shown_text() const { return nullptr; }

    const std::string_view type;  // the description's word, "failure" for a failure label
    Slot slot;
    Kind kind{};         // its grid rules, once placed
    std::string widget;  // what it placed on its panel's grid (its holder frame, if any)
    std::optional<std::string> id;
    Element* parent = nullptr;  // the row that holds it, or null in the content panel
    bool hidden = false;        // taken off the layout by an update
    // Disabled by an update: its nodes say so, and an answering press passes its checks by,
    // since the user can't change its value.
    std::shared_ptr<bool> disabled = std::make_shared<bool>(false);
    std::vector<Input> inputs;
    std::vector<Check> checks;
    std::vector<a11y::Node*> nodes;  // its own nodes at the top of its accessible subtree
    Elements children;

    // Buttons that Return may press: one with `"default": true`, an "answer_to_server" one.
    bool default_target = false;
    bool answer_target = false;

  protected:
    // The parts of an update, one by one: each kind overrides those it takes.
    virtual Problem set_text(App& app, const Json& text);
    virtual Problem set_value(App& app, const Json& value);
    virtual Problem set_enabled(App& app, bool enabled);
    // Takes the element off the layout, its grid place kept, or shows it again.
    void set_visible(App& app, bool visible);
    // An element of type "text" takes no "value".
    Problem refuse(std::string_view part) const;
    // A label's or button's shown text, `text` an update's part; `shown` is what reads it.
    Problem relabel(App& app, const std::string& widget, std::string& shown, const Json& text);
    // A themed widget's disabled state.
    static Problem enable(App& app, const std::string& widget, bool enabled);
};

// Calls `visit` for `element` and its children, or for each element of `elements` and their
// children, in building order.
void visit_one(Element& element, const std::function<void(Element&)>& visit);
void visit(const Elements& elements, const std::function<void(Element&)>& visit);
// The same for the elements that the user can change: neither hidden nor inside a hidden row,
// nor disabled.
void visit_usable(const Elements& elements, const std::function<void(Element&)>& visit);

// "must be {expected}, not {value}" for a part of the wrong type.
std::string wrong_type(std::string_view part, const Json& value, std::string_view expected);

// Where a built list goes: its panel and grid rules, the row that holds it, and the list of
// elements it joins.
struct ListPlace {
    std::string panel;
    bool horizontal = false;
    Element* parent = nullptr;
    Elements* list = nullptr;
};

class Builder {
  public:
    explicit Builder(App& app) : app(app) {}
    App& app;

    // Builds `elements` into `at.list` from `position` on, the first at `first_index`: the
    // list's elements after them are left to the caller. `text_before` is the text element
    // directly before them, if any.
    void build_list(const ListPlace& at, const Json& elements, std::size_t position,
                    int first_index, std::shared_ptr<const std::string> text_before = nullptr);

    // Places the element's widget on its panel's grid by the grid rules of `kind`.
    void place(Element& element, const std::string& widget, Kind kind);
    // A label in "Small.TLabel" that stands where an element can't be shown, placed as the
    // element's widget.
    void add_failure_label(Element& element, std::string_view text, Kind kind);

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
    void close_field(Element& element, const Field& field, const std::string& widget);

    // The element's value joins the answer once the outermost element being built is done;
    // that of an element that fails is dropped with it.
    void add_input(Element& element, const Json& name, std::shared_ptr<InputValue> value);
    // Adds a check; its message follows the value's changes once messages show.
    void add_check(Element& element, Check check, const InputValue& value);

    // Accessible descriptions. An input's name: its `label`, else the text element directly
    // before it in the same list, else its answer name.
    a11y::Text accessible_name(const Json& options, const Json& name) const;
    // Adds a node, under `parent` or, where null, as one of the element's own nodes.
    a11y::Node& add_access_node(Element& element, a11y::Node node, a11y::Node* parent = nullptr);
    // The states that an answering press's check gives a field: required, and invalid while
    // its message shows.
    std::function<unsigned()> field_states(bool required, std::function<bool()> valid) const;
    // The default action of a button, checkbox or radio button: the widget's own invoke, as a
    // click runs it.
    std::function<void()> invoke_action(const std::string& widget);

    // Row frames around the list being built.
    int row_depth = 0;
    // The element's nodes go before this one of the root's children (at the end where null).
    a11y::Node* nodes_before = nullptr;

  private:
    Element& build_element(const ListPlace& at, const Json& element, std::size_t position,
                           int index);
    // The element's `id`, where it is a string that no other element has.
    std::optional<std::string> read_id(const Json& element);
    // The answer's values and the ids of `element` and its children join the dialog's.
    void commit(Element& element);

    std::shared_ptr<const std::string> preceding_text_;  // of the element being built
    std::vector<std::string> pending_ids_;               // of the outermost element being built
    int building_ = 0;  // elements being built, one inside the other
};

// The kinds, one file each: a new element of the kind at `slot`, to be built.
std::unique_ptr<Element> make_text(Slot slot);
std::unique_ptr<Element> make_button(Slot slot);
std::unique_ptr<Element> make_image(Slot slot);
std::unique_ptr<Element> make_horizontal(Slot slot);
std::unique_ptr<Element> make_vertical(Slot slot);
std::unique_ptr<Element> make_row(Slot slot);
std::unique_ptr<Element> make_input(Slot slot);
std::unique_ptr<Element> make_textarea(Slot slot);
std::unique_ptr<Element> make_checkbox(Slot slot);
std::unique_ptr<Element> make_choice(Slot slot);
std::unique_ptr<Element> make_progress(Slot slot);
// The label that stands where an element can't be shown, saying why.
std::unique_ptr<Element> make_failure(Slot slot, std::string message);

}  // namespace content
