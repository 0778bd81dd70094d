/*
 * Builds a text element as a ttk label in two stages: the label is created with its style and a
 * default wrap length and placed, then each option that the description sets is configured over
 * those defaults. The accessibility node and built_text_ come last and take the same string that
 * the label shows.
 */
#include <cmath>

#include "content/grid.hpp"
#include "core/fonts.hpp"
#include "core/keys.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"
#include "window/style.hpp"

namespace {

// Whole pixels as integers, so that Tk reports 10 and not 10.0.
tk::Word pixels(double amount) {
    if (amount == std::trunc(amount)) return static_cast<long long>(amount);
    return amount;
}

}  // namespace

void App::build_text(const std::string& panel, const Json& element, const Json& options, int index,
                     bool horizontal) {
    const std::string style_name = read_text_style(options);
    // Read before the label exists because the default wrap length needs it; it is applied as
    // -padding only further down.
    const std::optional<double> padding = read_text_padding(options);

    const std::string text = read_shown_text(element, "text", Default::where_absent).value_or("");
    std::string label = interp->child_path(panel);
    tcl({"ttk::label", label, "-text", text, "-style", style_name, "-wraplength",
         // A fractional padding is taken off before the one rounding to whole pixels.
         wrap_pixels(static_cast<double>(window_width - 2 * SPACE_LEFT) - padding.value_or(0))});
    place(label, Kind::text, index, horizontal);
    logger::info("wbinfo width " + interp->text({"winfo", "width", label}));

    // The user's high-contrast colours take the place of the text's own.
    for (const char* key : {"foreground", "background"}) {
        // The option is read in high contrast too; only its use is dropped then.
        if (auto colour = read_string(options, key, Default::where_unset);
            colour && !high_contrast) {
            configure_option(label, std::string("-") + key, *colour, key, Json(*colour));
        }
    }
    // The style's font is looked up only for what the options leave out: a `fontsize` of 14 alone
    // gives the style's family and 14, while a `font` alone gives just that family and never calls
    // the lambda.
    if (auto font = font_override(options, [&] { return style_font(*interp, style_name); })) {
        configure_option(label, "-font", tk::Obj::text_list(*font), "font", Json(*font));
    }
    // Replaces the wrap length computed from the window's width at creation.
    if (auto wrap = read_wrap_length(options)) {
        configure_option(label, "-wraplength", px(static_cast<double>(*wrap)), "wraplength",
                         Json(*wrap));
    }
    // -justify aligns the lines with each other, -anchor the whole text within the label, so both
    // are set together.
    if (const Justification* justification = read_justification(options)) {
        tcl({label, "configure", "-justify", justification->justify, "-anchor",
             justification->anchor});
    }
    if (padding && *padding != 0) {
        configure_option(label, "-padding", pixels(scaled(*padding)), "padding", Json(*padding));
    }
    add_access_node({.role = a11y::Role::label, .widget = label, .name = a11y::fixed(text)});
    built_text_ = text;
}
