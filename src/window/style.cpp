#include "window/style.hpp"

#include <string>

#include "core/fonts.hpp"
#include "core/keys.hpp"
#include "core/log.hpp"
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

constexpr const char* HEADING_COLOUR = "#434343";

tk::Obj font_of(int size, const char* style_word) {
    std::vector<tk::Obj> words{tk::Obj::text("TkDefaultFont"), tk::Obj::integer(size)};
    if (*style_word) words.push_back(tk::Obj::text(style_word));
    return tk::Obj::list(words);
}

tk::Obj pairs(std::initializer_list<std::pair<tk::Obj, std::string>> items) {
    std::vector<tk::Obj> words;
    for (const auto& [state, value] : items) {
        words.push_back(state);
        words.push_back(tk::Obj::text(value));
    }
    return tk::Obj::list(words);
}

}  // namespace

void App::create_style(const Json& options) {
    std::string names = interp->text({"ttk::style", "theme", "names"});
    bool has_clam = false;
    for (const tk::Obj& name : interp->list_of(tk::Obj::text(names))) {
        has_clam = has_clam || interp->text_of(name) == "clam";
    }
    if (has_clam) {
        tcl({"ttk::style", "theme", "use", "clam"});
    } else {
        logger::error("clam theme not found");
    }

    // A colour that Tk doesn't know would fail at every redraw; it takes the default instead.
    auto dialog_colour = [&](const char* key, const char* fallback) {
        std::optional<std::string> colour = read_string(options, key, Default::where_absent);
        return colour && is_known_colour(*colour, key) ? *colour : std::string(fallback);
    };
    const std::string background = dialog_colour("background", "white");
    const std::string foreground = dialog_colour("foreground", "#696969");

    tcl({"ttk::style", "configure", "TButton", "-font", font_of(16, "bold"), "-borderwidth", 0,
         "-foreground", "white", "-background", "#0271b9"});
    tcl({"ttk::style", "map", "TButton", "-foreground",
         pairs({{tk::Obj::list({tk::Obj::text("active"), tk::Obj::text("!disabled")}), "white"}}),
         "-background",
         pairs({{tk::Obj::text("active"), "#005287"}, {tk::Obj::text("disabled"), foreground}})});

    for (const NamedStyle& style : LABEL_STYLES) {
        tcl({"ttk::style", "configure", style.name, "-font",
             font_of(style.font_size, style.style_word), "-borderwidth", px(style.border_width),
             "-foreground", style.heading ? HEADING_COLOUR : foreground.c_str(), "-background",
             background});
    }
}

StyleFont style_font(tk::Interp& interp, const std::string& style) {
    std::string font = interp.text({"ttk::style", "lookup", style, "-font"});
    if (font.empty()) font = "TkDefaultFont";
    return {interp.text({"font", "actual", font, "-family"}),
            interp.integer({"font", "actual", font, "-size"})};
}
