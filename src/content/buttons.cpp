#include <string>
#include <string_view>
#include <vector>

#include "content/actions.hpp"
#include "content/grid.hpp"
#include "core/default_colours.hpp"
#include "core/fonts.hpp"
#include "core/keys.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"
#include "window/style.hpp"

namespace {

// Buttons at the same index in different lists share this name, and with it one style.
std::string custom_style_name(int index) {
    return "Custom" + std::to_string(index) + ".TButton";
}

}  // namespace

void App::build_button(const std::string& panel, const Json& element, const Json& options,
                       int index, bool horizontal) {
    // The element and its options live in `data` for the whole run; the action reads them at
    // each press.
    const Press press = action_for(element);
    const Json* own_element = &element;
    const Json* own_options = &options;
    const bool checks = answers(element);
    const std::string command = interp->command([this, press, checks, own_element, own_options] {
        if (checks && !inputs_valid()) return;
        press(*this, *own_element, *own_options);
    });

    const std::string text = read_shown_text(element, "text", Default::where_absent).value_or("");
    const std::string button = interp->child_path(panel);
    tcl({"ttk::button", button, "-text", text, "-command", command});
    place(button, Kind::button, index, horizontal);
    note_return_target(button, element);
    if (customises_button_look(options)) {
        tcl({button, "configure", "-style", build_custom_button_style(options, index)});
    }
    if (auto padding = read_button_padding(options)) {
        configure_option(button, "-padding", scaled(*padding), "padding", Json(*padding));
    }
    // Pressed as a click presses it: `invoke` runs the command, checks and all, unless the
    // button is disabled.
    add_access_node({.role = a11y::Role::push_button,
                     .widget = button,
                     .name = a11y::fixed(text),
                     .states =
                         [this, button] {
                             return interp->integer({button, "instate", "disabled"})
                                        ? unsigned(a11y::State::unavailable)
                                        : 0u;
                         },
                     .focusable = true,
                     .action_name = "press",
                     .action = invoke_action(button)});
}

std::string App::build_custom_button_style(const Json& options, int index) {
    const std::string style = custom_style_name(index);
    // The style holds what it is given without checking it, and a value that Tk refuses would
    // fail at every redraw: a refused font is left out, a refused colour takes its default.
    // The custom style may hold another button's font: the base is the one they derive from.
    if (auto font = font_override(options, [&] { return style_font(*interp, "TButton"); })) {
        try {
            tcl({"font", "actual", tk::Obj::text_list(*font)});
            tcl({"ttk::style", "configure", style, "-font", tk::Obj::text_list(*font)});
        } catch (const tk::Error& error) {
            log_invalid("font", Json(*font), "a value the toolkit takes", {error.what()});
        }
    }
    auto colour = [&](const char* key, const char* fallback) {
        std::optional<std::string> value = read_string(options, key, Default::where_absent);
        return value && is_known_colour(*value, key) ? *value : std::string(fallback);
    };
    std::string foreground = colour("foreground", BUTTON_FOREGROUND);
    std::string background = colour("background", BUTTON_BACKGROUND);
    std::string active = colour("background_active", BUTTON_ACTIVE_BACKGROUND);
    std::string disabled = colour("background_disabled", BUTTON_DISABLED_BACKGROUND);
    // The user's high-contrast colours take the place of the button's own.
    if (high_contrast) {
        foreground = high_contrast->button_text;
        background = high_contrast->button_face;
        active = high_contrast->highlight;
        disabled = high_contrast->gray_text;
    }
    // The first state that matches picks the colour; each list replaces the style's earlier one,
    // so the button built last decides the colours of every button that shares the style.
    tcl({"ttk::style", "map", style, "-foreground", tk::Obj::text_list({"!disabled", foreground}),
         "-background",
         tk::Obj::text_list({"active", active, "disabled", disabled, "!disabled", background})});
    if (keyboard_) style_focus_ring(style, foreground);
    return style;
}
