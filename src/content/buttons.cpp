#include <string>
#include <string_view>
#include <vector>

#include "content/actions.hpp"
#include "content/element.hpp"
#include "content/grid.hpp"
#include "core/default_colours.hpp"
#include "core/fonts.hpp"
#include "core/keys.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"
#include "window/style.hpp"

namespace content {

namespace {

// Buttons at the same index in different lists share this name, and with it one style.
std::string custom_style_name(int index) {
    return "Custom" + std::to_string(index) + ".TButton";
}

// Configures "Custom{index}.TButton" from a button's options and returns its name.
std::string build_custom_button_style(App& app, const Json& options, int index) {
    const std::string style = custom_style_name(index);
    // The style holds what it is given without checking it, and a value that Tk refuses would
    // fail at every redraw: a refused font is left out, a refused colour takes its default.
    // The custom style may hold another button's font: the base is the one they derive from.
    if (auto font = font_override(options, [&] { return style_font(*app.interp, "TButton"); })) {
        try {
            app.tcl({"font", "actual", tk::Obj::text_list(*font)});
            app.tcl({"ttk::style", "configure", style, "-font", tk::Obj::text_list(*font)});
        } catch (const tk::Error& error) {
            log_invalid("font", Json(*font), "a value the toolkit takes", {error.what()});
        }
    }
    auto colour = [&](const char* key, const char* fallback) {
        std::optional<std::string> value = read_string(options, key, Default::where_absent);
        return value && app.is_known_colour(*value, key) ? *value : std::string(fallback);
    };
    std::string foreground = colour("foreground", BUTTON_FOREGROUND);
    std::string background = colour("background", BUTTON_BACKGROUND);
    std::string active = colour("background_active", BUTTON_ACTIVE_BACKGROUND);
    std::string disabled = colour("background_disabled", BUTTON_DISABLED_BACKGROUND);
    // The user's high-contrast colours take the place of the button's own.
    if (app.high_contrast) {
        foreground = app.high_contrast->button_text;
        background = app.high_contrast->button_face;
        active = app.high_contrast->highlight;
        disabled = app.high_contrast->gray_text;
    }
    // The first state that matches picks the colour; each list replaces the style's earlier one,
    // so the button built last decides the colours of every button that shares the style.
    app.tcl(
        {"ttk::style", "map", style, "-foreground", tk::Obj::text_list({"!disabled", foreground}),
         "-background",
         tk::Obj::text_list({"active", active, "disabled", disabled, "!disabled", background})});
    if (app.keyboard()) app.style_focus_ring(style, foreground);
    return style;
}

class Button : public Element {
  public:
    using Element::Element;

    void build(Builder& builder, const Json& element, const Json& options) override {
        App& app = builder.app;
        // The element and its options live in `data` for the whole run; the action reads them
        // at each press.
        const Press press = action_for(element);
        const Json* own_element = &element;
        const Json* own_options = &options;
        const bool checks = answers(element);
        App* dialog = &app;
        const std::string command =
            app.interp->command([dialog, press, checks, own_element, own_options] {
                if (checks && !dialog->inputs_valid()) return;
                press(*dialog, *own_element, *own_options);
            });

        *text_ = read_shown_text(element, "text", Default::where_absent).value_or("");
        const std::string button = app.interp->child_path(slot.panel);
        app.tcl({"ttk::button", button, "-text", *text_, "-command", command});
        builder.place(*this, button, Kind::button);
        default_target = read_default_button(element);
        const Json* action = find_key(element, "action");
        answer_target = action && *action == "answer_to_server";
        if (customises_button_look(options)) {
            app.tcl({button, "configure", "-style",
                     build_custom_button_style(app, options, slot.index)});
        }
        if (auto padding = read_button_padding(options)) {
            app.configure_option(button, "-padding", app.scaled(*padding), "padding",
                                 Json(*padding));
        }
        // Pressed as a click presses it: `invoke` runs the command, checks and all, unless the
        // button is disabled.
        std::shared_ptr<const std::string> shown = text_;
        tk::Interp* interp = app.interp.get();
        builder.add_access_node(*this,
                                {.role = a11y::Role::push_button,
                                 .widget = button,
                                 .name = [shown] { return *shown; },
                                 .states =
                                     [interp, button] {
                                         return interp->integer({button, "instate", "disabled"})
                                                    ? unsigned(a11y::State::unavailable)
                                                    : 0u;
                                     },
                                 .focusable = true,
                                 .action_name = "press",
                                 .action = builder.invoke_action(button)});
    }

  protected:
    Problem set_text(App& app, const Json& text) override {
        return relabel(app, widget, *text_, text);
    }

    Problem set_enabled(App& app, bool enabled) override { return enable(app, widget, enabled); }

  private:
    std::shared_ptr<std::string> text_ = std::make_shared<std::string>();
};

}  // namespace

std::unique_ptr<Element> make_button(Slot slot) {
    return std::make_unique<Button>("button", std::move(slot));
}

}  // namespace content
