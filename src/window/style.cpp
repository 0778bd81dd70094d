/*
 * Picks the ttk theme and gives the dialog's buttons, labels, entries and frames their fonts,
 * colours and borders. ttk keeps style settings per theme, so the theme is chosen first and the
 * padding and colour settings after it land in that theme. Colours pass through three stages: the
 * description's or the defaults, then the system's high-contrast set in their place, then the
 * styles. Element builders later read a style's font back through style_font, which sees these
 * sizes once create_style has run.
 */
#include "window/style.hpp"

#include <charconv>
#include <string>
#include <vector>

#include "core/default_colours.hpp"
#include "core/fonts.hpp"
#include "core/keys.hpp"
#include "core/log.hpp"
#include "tk/backgrounds.hpp"
#include "window/app.hpp"

namespace {

struct NamedStyle {
    const char* name;
    int font_size;
    const char* style_word;  // empty for normal weight
    int border_width;
    bool heading;  // the heading keeps its own text colour
};

constexpr NamedStyle LABEL_STYLES[] = {
    {"TLabel", 14, "", 0, false},      {"Bold.TLabel", 14, "bold", 0, false},
    {"Small.TLabel", 8, "", 0, false}, {"Heading.TLabel", 24, "bold", 0, true},
    {"TEntry", 14, "", 1, false},      {"TFrame", 14, "", 0, false},
};

// Filled by position in create_style, so the order of the fields matters there.
struct ButtonColours {
    std::string text, face, active_text, active_face, disabled_face;
};

// The size is positive, which Tk reads as points, so it is not multiplied by the display factor.
// style_word may be empty but not null, since its first character is read.
tk::Obj font_of(int size, const char* style_word) {
    std::vector<tk::Obj> words{tk::Obj::text("TkDefaultFont"), tk::Obj::integer(size)};
    if (*style_word) words.push_back(tk::Obj::text(style_word));
    return tk::Obj::list(words);
}

// Builds the flat state, value, state, value list that a ttk map takes. A state that is itself a
// list stays one word, and all its parts must hold: "active !disabled" matches a hovered button
// that is enabled.
tk::Obj pairs(std::initializer_list<std::pair<tk::Obj, std::string>> items) {
    std::vector<tk::Obj> words;
    for (const auto& [state, value] : items) {
        words.push_back(state);
        words.push_back(tk::Obj::text(value));
    }
    return tk::Obj::list(words);
}

// The theme's own paddings are pixels as well (clam's buttons 5, its entries 1): on a scaled
// display they grow with the rest. At a factor of 1 the theme keeps them untouched.
void scale_theme_paddings(App& app) {
    if (app.scale == 1) return;
    for (const char* style : {"TButton", "TEntry"}) {
        std::vector<tk::Obj> amounts;
        // One amount with a unit leaves the style's whole padding as the theme has it: "5" parses
        // to its end, "2m" stops at the "m". The lookup returns what was configured last, so a
        // second run would enlarge the paddings again.
        bool plain_pixels = true;
        for (const tk::Obj& amount :
             app.interp->list_of(app.tcl({"ttk::style", "lookup", style, "-padding"}))) {
            const std::string text = app.interp->text_of(amount);
            double pixels = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pixels);
            // A distance with a unit ("2m", "1p") already follows the display.
            plain_pixels = plain_pixels && error == std::errc() && end == text.data() + text.size();
            amounts.push_back(tk::Obj::integer(app.px(pixels)));
        }
        if (plain_pixels && !amounts.empty())
            app.tcl({"ttk::style", "configure", style, "-padding", tk::Obj::list(amounts)});
    }
}

}  // namespace

void App::create_style(const Json& options) {
    std::string names = interp->text({"ttk::style", "theme", "names"});
    bool has_clam = false;
    for (const tk::Obj& name : interp->list_of(tk::Obj::text(names))) {
        has_clam = has_clam || interp->text_of(name) == "clam";
    }
    // Without clam the theme in use stays, and the styles below are set on it all the same.
    if (has_clam) {
        tk::fill_visible_backgrounds(interp->raw(), "clam");
        tcl({"ttk::style", "theme", "use", "clam"});
    } else {
        logger::error("clam theme not found");
    }
    scale_theme_paddings(*this);

    // A colour that Tk doesn't know would fail at every redraw; it takes the default instead.
    auto dialog_colour = [&](const char* key, const char* fallback) {
        std::optional<std::string> colour = read_string(options, key, Default::where_absent);
        return colour && is_known_colour(*colour, key) ? *colour : std::string(fallback);
    };
    std::string background = dialog_colour("background", DEFAULT_BACKGROUND);
    std::string foreground = dialog_colour("foreground", DEFAULT_FOREGROUND);
    // The disabled face is a copy of the text colour at this point; a later change of foreground
    // doesn't reach it, so the high-contrast branch assigns all five colours anew.
    ButtonColours button{BUTTON_FOREGROUND, BUTTON_BACKGROUND, BUTTON_FOREGROUND,
                         BUTTON_ACTIVE_BACKGROUND, foreground};
    std::string heading = HEADING_FOREGROUND;
    if (high_contrast) {
        const platform::HighContrastColours& system = *high_contrast;
        background = system.window;
        foreground = heading = system.window_text;
        button = {system.button_text, system.button_face, system.highlight_text, system.highlight,
                  system.gray_text};
        tcl({"ttk::style", "configure", "TEntry", "-fieldbackground", system.window, "-foreground",
             system.window_text, "-bordercolor", system.window_text});
    }

    tcl({"ttk::style", "configure", "TButton", "-font", font_of(16, "bold"), "-borderwidth", 0,
         "-foreground", button.text, "-background", button.face});
    // ttk takes the first pair whose state matches, so active goes before disabled for the face.
    // App::style_focus_ring puts its focus pair ahead of those already mapped for its style. A
    // disabled button keeps its configured text colour.
    tcl({"ttk::style", "map", "TButton", "-foreground",
         pairs({{tk::Obj::list({tk::Obj::text("active"), tk::Obj::text("!disabled")}),
                 button.active_text}}),
         "-background",
         pairs({{tk::Obj::text("active"), button.active_face},
                {tk::Obj::text("disabled"), button.disabled_face}})});

    for (const NamedStyle& style : LABEL_STYLES) {
        // Border widths are pixels and go through px, unlike the font sizes.
        tcl({"ttk::style", "configure", style.name, "-font",
             font_of(style.font_size, style.style_word), "-borderwidth", px(style.border_width),
             "-foreground", style.heading ? heading : foreground, "-background", background});
    }
}

StyleFont style_font(tk::Interp& interp, const std::string& style) {
    // A lookup gives a description such as the family, 24 and bold for Heading.TLabel, which "font
    // actual" resolves to a real family and size. It gives an empty string when no font is set,
    // and Tk's default font stands in.
    std::string font = interp.text({"ttk::style", "lookup", style, "-font"});
    if (font.empty()) font = "TkDefaultFont";
    return {interp.text({"font", "actual", font, "-family"}),
            interp.integer({"font", "actual", font, "-size"})};
}
