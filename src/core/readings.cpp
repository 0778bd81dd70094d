#include "core/readings.hpp"

#include <charconv>
#include <cmath>

#include "core/keys.hpp"
#include "core/log.hpp"

namespace {

// The largest padding or wrap length taken, either way. Tk computes sizes in int and breaks
// on values near its range (a padding of 2^31 - 1 overflows into a tiny widget), while X shows
// nothing wider than 32767 pixels: below this cap every value looks as it should.
constexpr long long LARGEST_PIXELS = 100000;

constexpr Justification JUSTIFICATIONS[] = {
    {"left", "left", "w"},
    {"right", "right", "e"},
    {"center", "center", "center"},
};

}  // namespace

long long read_window_size(const Json& description, std::string_view key, long long fallback) {
    return read_whole_number(description, key, Default::where_unset, 1, LARGEST_WINDOW_SIZE)
        .value_or(fallback);
}

std::string read_text_style(const Json& options) {
    std::optional<std::string> style = read_string(options, "style", Default::where_unset);
    return style ? *style + ".TLabel" : "TLabel";
}

std::optional<double> read_text_padding(const Json& options) {
    return read_number(options, "padding", Default::where_absent, -double(LARGEST_PIXELS),
                       double(LARGEST_PIXELS));
}

std::optional<long long> read_wrap_length(const Json& options) {
    const Json* value = value_of(options, "wraplength", Default::where_unset);
    if (value == nullptr) return std::nullopt;
    if (value->is_number() && std::fabs(value->get<double>()) <= double(LARGEST_PIXELS)) {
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
    const std::string largest = std::to_string(LARGEST_PIXELS);
    log_invalid(
        "wraplength", *value,
        "a number from -" + largest + " to " + largest + " or a string of digits up to " + largest);
    return std::nullopt;
}

const Justification* read_justification(const Json& options) {
    const Json* justify = value_of(options, "justify", Default::where_unset);
    if (justify == nullptr) return nullptr;
    for (const Justification& j : JUSTIFICATIONS) {
        if (justify->is_string() && j.word == justify->get_ref<const std::string&>()) return &j;
    }
    logger::error("Unknown justify " + display_text(justify));
    return nullptr;
}

bool customises_button_look(const Json& options) {
    for (const char* key :
         {"foreground", "background", "font", "fontsize", "fontstyle", "fontweight"}) {
        if (is_set(find_key(options, key))) return true;
    }
    return false;
}

std::optional<double> read_button_padding(const Json& options) {
    return read_number(options, "padding", Default::where_unset, -double(LARGEST_PIXELS),
                       double(LARGEST_PIXELS));
}

std::string read_input_text(const Json& element) {
    const Json* value = value_of(element, "value", Default::where_unset);
    if (value == nullptr) return "";
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number() || is_big_integer(*value)) return display_text(value);
    log_invalid("value", *value, "a string or a number");
    return "";
}

Json read_input_name(const Json& element) {
    const Json* name = find_key(element, "name");
    if (name == nullptr) return nullptr;
    if (name->is_structured()) {
        log_invalid("name", *name, "a string");
        return nullptr;
    }
    return *name;
}

std::string unknown_type_message(const Json& element) {
    return "Unknown type " + display_text(find_key(element, "type"));
}

std::string row_depth_message() {
    return "Unable to show a row nested deeper than " + std::to_string(MAX_ROW_DEPTH) + " levels";
}

namespace {

// true or false where set; unset or of another type (logged): false.
bool read_switch(const Json& object, std::string_view key) {
    const Json* value = value_of(object, key, Default::where_unset);
    if (value == nullptr) return false;
    if (!value->is_boolean()) {
        log_invalid(key, *value, "true or false");
        return false;
    }
    return true;
}

}  // namespace

std::optional<Countdown> read_countdown(const Json& description) {
    static const Json close = Json::parse(R"({"action": "close"})");
    const Json* countdown = value_of(description, "countdown", Default::where_unset);
    if (countdown == nullptr) return std::nullopt;
    if (!countdown->is_object()) {
        log_invalid("countdown", *countdown, "an object");
        return std::nullopt;
    }
    std::optional<long long> seconds =
        read_whole_number(*countdown, "seconds", Default::where_unset, 1, LONGEST_COUNTDOWN);
    std::optional<std::string> text = read_string(*countdown, "text", Default::where_absent);
    const Json* then = find_key(*countdown, "then");
    if (then && !then->is_object()) {
        log_invalid("then", *then, "an object");
        then = nullptr;
    }
    if (!seconds) return std::nullopt;
    return Countdown{*seconds, text.value_or("{remaining}"), then ? then : &close};
}

std::string remaining_time(long long seconds) {
    const long long rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::string countdown_text(std::string_view text, long long seconds) {
    constexpr std::string_view PLACEHOLDER = "{remaining}";
    const std::string time = remaining_time(seconds);
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t found = text.find(PLACEHOLDER, at);
        out.append(text.substr(at, found - at));
        if (found == std::string_view::npos) return out;
        out.append(time);
        at = found + PLACEHOLDER.size();
    }
}

std::optional<std::string> read_answer_ending(const Json& description) {
    return read_string(description, "answer_ending", Default::where_unset);
}

bool read_keyboard_option(const Json& options) {
    return read_switch(options, "keyboard");
}

bool read_default_button(const Json& element) {
    return read_switch(element, "default");
}
