// Choices: the chosen entry reaches the answer record, or null while none is chosen.
#include <memory>
#include <string>
#include <vector>

#include "content/element.hpp"
#include "content/grid.hpp"
#include "core/input_readings.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

namespace content {

namespace {

// A choice's variable holds the chosen entry's index in decimal, empty while none is chosen.
std::optional<std::size_t> chosen_index(const std::string& text, std::size_t count) {
    // Nine digits at most keep std::stoul within range, as 999999999 fits an unsigned long of 32
    // bits. With a count of 3, "2" gives 2, while "3", "-1" and the empty text give nothing.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    const std::size_t index = std::stoul(text);
    return index < count ? std::optional(index) : std::nullopt;
}

// The entry's index, not its text or answer, is what the variable holds, so entries with equal
// texts stay distinct. Radio buttons are bound to that variable; a dropdown isn't, and has to be
// kept in step by hand in both directions.
class Choice : public Element {
  public:
    using Element::Element;
    void build(Builder& builder, const Json& element, const Json& options) override;

  protected:
    // One of the entries' answers, or null for none chosen.
    Problem set_value(App& app, const Json& value) override {
        std::string chosen;
        if (!value.is_null()) {
            // The first equal answer wins: with the answers "a", "b", "b", the value "b" chooses
            // index 1. An unknown value returns before the variable or the widget is touched.
            std::size_t at = 0;
            while (at < answers_.size() && !equal_values(answers_[at], value)) ++at;
            if (at == answers_.size()) {
                return wrong_type("value", value, "one of the choice's answers or null");
            }
            chosen = std::to_string(at);
        }
        // Radio buttons need no more than this, since each compares the variable with its own
        // -value.
        choice_->set(chosen);
        // A dropdown shows the entry it is told, which its variable doesn't hold.
        if (radios_.empty()) {
            if (chosen.empty()) {
                app.tcl({widget_, "set", ""});
            } else {
                app.tcl({widget_, "current", chosen});
            }
        }
        return std::nullopt;
    }
    Problem set_enabled(App& app, bool enabled) override {
        if (radios_.empty()) return enable(app, widget_, enabled);
        // A ttk frame doesn't pass its state on to its children, so each button is set by itself.
        // The results can be dropped because enable() returns no problem.
        for (const std::string& radio : radios_) enable(app, radio, enabled);
        return std::nullopt;
    }

  private:
    std::shared_ptr<InputValue> choice_;
    std::vector<Json> answers_;
    std::string widget_;               // the dropdown, or the radio buttons' frame
    std::vector<std::string> radios_;  // the radio buttons
};

void Choice::build(Builder& builder, const Json& element, const Json& options) {
    App& app = builder.app;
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
    // The conversion keeps its own copy of the answers and so doesn't depend on this element. With
    // the answers 10, 20 and 30, the text "1" becomes 20, and a text that is no valid index
    // becomes null.
    auto choice = std::make_shared<InputValue>(
        *app.interp, selected ? std::to_string(*selected) : "", [answers](const std::string& text) {
            const std::optional<std::size_t> index = chosen_index(text, answers.size());
            return index ? answers[*index] : Json(nullptr);
        });
    const Json name = read_input_name(element);
    builder.add_input(*this, name, choice);
    choice_ = choice;
    answers_ = answers;

    const Builder::Field field = builder.open_field(slot.panel, options, required);
    const std::size_t count = answers.size();
    // Validity asks whether an entry is chosen, not what it answers: a chosen entry whose answer
    // is null passes a required check.
    auto valid = [choice, count] { return chosen_index(choice->get(), count).has_value(); };
    // Only what both styles share is filled in here; the role and the widget follow once the
    // style's branch has built them.
    a11y::Node node{.name = builder.accessible_name(options, name),
                    .states = builder.field_states(required, valid),
                    .variable = choice->name()};
    if (field.message_text) node.description = a11y::fixed(*field.message_text);
    std::vector<a11y::Node> radios;
    std::string widget;
    std::string focus;
    if (style == ChoiceStyle::radio) {
        app.configure_field_styles();
        widget = app.interp->child_path(field.parent);
        app.tcl({"ttk::frame", widget});
        focus = widget;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::string radio = app.interp->child_path(widget);
            radios_.push_back(radio);
            app.tcl({"ttk::radiobutton", radio, "-text", shown[i], "-variable", choice->name(),
                     "-value", std::to_string(i)});
            app.tcl(
                {"grid", radio, "-row", static_cast<long long>(i), "-column", 0, "-sticky", "w"});
            // The first button takes the focus unless a later one is selected: with index 2
            // selected, the pass for 0 sets it and the pass for 2 replaces it. Without entries it
            // stays on the frame.
            if (i == 0 || (selected && *selected == i)) focus = radio;
            const std::string mine = std::to_string(i);
            // The radio nodes are only collected here, because the group node that they go under
            // is added after the loop.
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
                              .action = builder.invoke_action(radio),
                              .variable = choice->name()});
        }
        node.role = a11y::Role::radio_group;
    } else {
        widget = app.interp->child_path(field.parent);
        app.tcl(
            {"ttk::combobox", widget, "-state", "readonly", "-values", tk::Obj::text_list(shown)});
        // The dropdown has no -variable, so the initial selection that the variable already holds
        // has to be given to it as well.
        if (selected) app.tcl({widget, "current", static_cast<long long>(*selected)});
        // Carries the user's pick into the variable. The event comes from a pick in the list and
        // not from `set` or `current`, which is why set_value writes both sides itself. An index
        // of -1, for a text that isn't among the values, is stored as none chosen.
        app.tcl({"bind", widget, "<<ComboboxSelected>>",
                 app.interp->command([&app = app, widget, choice] {
                     const long long current = app.interp->integer({widget, "current"});
                     choice->set(current < 0 ? "" : std::to_string(current));
                 })});
        focus = widget;
        node.role = a11y::Role::combo_box;
        node.focusable = true;
        // Read through the variable at each call, so the node reports the current entry's text
        // after a pick or an update, and an empty text while none is chosen.
        node.value = [choice, shown] {
            const std::optional<std::size_t> index = chosen_index(choice->get(), shown.size());
            return std::optional(index ? shown[*index] : std::string());
        };
    }
    node.widget = widget;
    widget_ = widget;
    builder.close_field(*this, field, widget);
    // An optional choice gets no check, so it can be answered with null. The empty last member
    // makes the message show while the check fails.
    if (required) builder.add_check(*this, {name, focus, valid, field.message, nullptr}, *choice);
    // The group goes in first because its radio nodes need it as their parent. A dropdown
    // collected none, so the loop does nothing for it.
    a11y::Node& group = builder.add_access_node(*this, std::move(node));
    for (a11y::Node& radio : radios) builder.add_access_node(*this, std::move(radio), &group);
}

}  // namespace

std::unique_ptr<Element> make_choice(Slot slot) {
    return std::make_unique<Choice>("choice", std::move(slot));
}

}  // namespace content
