#include <charconv>
#include <cmath>

#include "content/fonts.hpp"
#include "content/grid.hpp"
#include "driver/keys.hpp"
#include "driver/log.hpp"
#include "window/app.hpp"

namespace {

// Pixel amounts beyond this are no sensible padding or wrap length.
constexpr double LARGEST_PIXELS = 100000;

struct Justification {
    std::string_view word;
    const char* justify;
    const char* anchor;
};

constexpr Justification JUSTIFICATIONS[] = {
    {"left", "left", "w"},
    {"right", "right", "e"},
    {"center", "center", "center"},
};

// A wrap length from the options: a number cut toward zero, or a string of decimal digits.
std::optional<long long> wrap_length_of(const Json& options) {
    const Json* value = value_of(options, "wraplength", Default::where_unset);
    if (value == nullptr) return std::nullopt;
    if (value->is_number() && std::fabs(value->get<double>()) <= LARGEST_PIXELS) {
        return static_cast<long long>(std::trunc(value->get<double>()));
    }
    if (value->is_string()) {
        const std::string& digits = value->get_ref<const std::string&>();
        long long number = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        bool only_digits = digits.find_first_not_of("0123456789") == std::string::npos;
        if (only_digits && error == std::errc() && end == digits.data() + digits.size() &&
            number <= LARGEST_PIXELS) {
            return number;
        }
    }
    log_invalid("wraplength", *value, "a number of pixels or a string of digits");
    return std::nullopt;
}

// Whole pixels as integers, so that Tk reports 10 and not 10.0.
tk::Word pixels(double amount) {
    if (amount == std::trunc(amount)) return static_cast<long long>(amount);
    return amount;
}

}  // namespace

void App::build_text(const std::string& panel, const Json& element, const Json& options, int index,
                     bool horizontal) {
    std::optional<std::string> style = read_string(options, "style", Default::where_unset);
    std::optional<double> padding =
        read_number(options, "padding", Default::where_absent, -LARGEST_PIXELS, LARGEST_PIXELS);

    std::string label = interp->child_path(panel);
    tcl({"ttk::label", label, "-text",
         read_string(element, "text", Default::where_absent).value_or(""), "-style",
         style ? *style + ".TLabel" : "TLabel", "-wraplength",
         window_width - 2 * SPACE_LEFT - static_cast<long long>(padding.value_or(0))});
    place(label, Kind::text, index, horizontal);
    logger::info("wbinfo width " + interp->text({"winfo", "width", label}));

    for (const char* key : {"foreground", "background"}) {
        if (auto colour = read_string(options, key, Default::where_unset)) {
            configure_option(label, std::string("-") + key, *colour, key, Json(*colour));
        }
    }
    if (auto font = font_override(options)) {
        configure_option(label, "-font", tk::Obj::text_list(*font), "font", Json(*font));
    }
    if (auto wrap = wrap_length_of(options)) {
        configure_option(label, "-wraplength", *wrap, "wraplength", Json(*wrap));
    }
    if (const Json* justify = value_of(options, "justify", Default::where_unset)) {
        const Justification* match = nullptr;
        for (const Justification& j : JUSTIFICATIONS) {
            if (justify->is_string() && j.word == justify->get_ref<const std::string&>())
                match = &j;
        }
        if (match) {
            tcl({label, "configure", "-justify", match->justify, "-anchor", match->anchor});
        } else {
            logger::error("Unknown justify " + message_text(justify));
        }
    }
    if (padding && *padding != 0) {
        configure_option(label, "-padding", pixels(*padding), "padding", Json(*padding));
    }
}
