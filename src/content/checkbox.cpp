// Checkboxes: their state reaches the answer record as true or false.
#include <memory>
#include <string>

#include "content/element.hpp"
#include "content/grid.hpp"
#include "core/input_readings.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

namespace content {

namespace {

// The variable's text, "1" or "0", is the box's one state: the widget, the answer, the accessible
// node and an update meet there, so none of them needs telling when another changes it.
class Checkbox : public Element {
  public:
    using Element::Element;

    void build(Builder& builder, const Json& element, const Json& options) override {
        App& app = builder.app;
        app.configure_field_styles();
        // The local copy lets the node's closure below share ownership of the value instead of
        // holding this element. Any text but "1" converts to false.
        auto state = state_ =
            std::make_shared<InputValue>(*app.interp, read_checkbox_value(element) ? "1" : "0",
                                         [](const std::string& text) { return Json(text == "1"); });
        const Json name = read_input_name(element);
        builder.add_input(*this, name, state);
        const std::optional<std::string> text =
            read_shown_text(element, "text", Default::where_unset);
        const std::string box = app.interp->child_path(slot.panel);
        app.tcl({"ttk::checkbutton", box, "-text", text.value_or(""), "-variable", state->name(),
                 "-onvalue", 1, "-offvalue", 0});
        builder.place(*this, box, Kind::input);
        // Visible text names the box even when the options give a label; a missing or empty text
        // falls back to the name that other fields get.
        builder.add_access_node(
            *this,
            {.role = a11y::Role::check_box,
             .widget = box,
             .name = text && !text->empty() ? a11y::fixed(*text)
                                            : builder.accessible_name(options, name),
             .states =
                 [state] { return state->get() == "1" ? unsigned(a11y::State::checked) : 0u; },
             .focusable = true,
             .action_name = "toggle",
             .action = builder.invoke_action(box),
             .variable = state->name()});
    }

  protected:
    // Setting the variable is enough to redraw the box, as long as the two texts match its
    // -onvalue and -offvalue. A number such as 1 is refused and leaves the state as it was.
    Problem set_value(App&, const Json& value) override {
        if (!value.is_boolean()) return wrong_type("value", value, "true or false");
        state_->set(value.get<bool>() ? "1" : "0");
        return std::nullopt;
    }
    Problem set_enabled(App& app, bool enabled) override { return enable(app, widget, enabled); }

  private:
    std::shared_ptr<InputValue> state_;
};

}  // namespace

std::unique_ptr<Element> make_checkbox(Slot slot) {
    return std::make_unique<Checkbox>("checkbox", std::move(slot));
}

}  // namespace content
