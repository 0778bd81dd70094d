/*
 * Turns the raw values of a description into checked settings for texts, choices, inputs, buttons,
 * countdowns and progress bars, and words the messages about values that can't be used. Most
 * readers fetch a value with value_of or find_key, test its type and range, and on a bad value log
 * an error and fall back to a default, so one wrong key doesn't stop the rest from being read. The
 * progress and shown-text checks also exist in a form that returns the problem or nothing, leaving
 * it to the caller what to do with the message. Some results point into the description or into
 * constants here instead of owning a copy.
 */
#include "core/readings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "core/keys.hpp"
#include "core/languages.hpp"
#include "core/log.hpp"

namespace {

// Rows have static storage, so the pointers that read_justification returns stay valid for the
// whole run.
constexpr Justification JUSTIFICATIONS[] = {
    {"left", "left", "w"},
    {"right", "right", "e"},
    {"center", "center", "center"},
};

// The delay as the reboot tool's argument, or nothing (read_reboot_delay).
std::optional<std::string> delay_argument(const Json& timeout) {
    if (timeout.is_string()) {
        const std::string& digits = timeout.get_ref<const std::string&>();
        unsigned long long seconds = 0;
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, seconds);
        // Parsing into an unsigned type takes no sign and no leading blank, and `stop != end`
        // refuses trailing text such as "60s". Digits too many for the type come back as an error,
        // not as a wrapped number.
        if (digits.empty() || error != std::errc() || stop != end ||
            seconds > LONGEST_REBOOT_DELAY) {
            return std::nullopt;
        }
        // The string goes out as written, leading zeros included: "060" stays "060".
        return digits;
    }
    // Tested before is_number_integer, which holds for unsigned values too: a number above the
    // int64 range would turn negative in the signed branch.
    if (timeout.is_number_unsigned()) {
        const auto seconds = timeout.get<std::uint64_t>();
        if (seconds > LONGEST_REBOOT_DELAY) return std::nullopt;
        return std::to_string(seconds);
    }
    if (timeout.is_number_integer()) {
        const auto seconds = timeout.get<std::int64_t>();
        if (seconds < 0 || seconds > static_cast<std::int64_t>(LONGEST_REBOOT_DELAY))
            return std::nullopt;
        return std::to_string(seconds);
    }
    if (timeout.is_number_float()) {
        const double seconds = timeout.get<double>();
        // The range is tested first so that the cast below can't overflow. 60.0 gives "60", while
        // 1.5 is refused and not rounded.
        if (!(seconds >= 0 && seconds <= static_cast<double>(LONGEST_REBOOT_DELAY)) ||
            seconds != std::trunc(seconds)) {
            return std::nullopt;
        }
        return std::to_string(static_cast<long long>(seconds));
    }
    return std::nullopt;  // null, true, false, a big integer, an array, an object
}

}  // namespace

namespace {

// What a shown text that is an object must be.
constexpr const char* TRANSLATED_TEXT = "a string or an object from language tags to strings";

}  // namespace

// Anything but an object is left to read_string, which looks the key up again and logs a wrong
// type. An empty object is no translated text: under where_unset it means the default, under
// where_absent it is logged.
std::optional<std::string> read_shown_text(const Json& object, std::string_view key, Default rule) {
    const Json* value = value_of(object, key, rule);
    if (value == nullptr || !value->is_object()) return read_string(object, key, rule);
    if (is_translated_text(*value)) return translation_for_user(*value);
    log_invalid(key, *value, TRANSLATED_TEXT);
    return std::nullopt;
}

// A plain string is both the answer and the shown text. find_key gives nullptr for a value that is
// no object, so a number or an array ends in the same error as an object without an answer.
std::optional<ChoiceValue> read_choice_value(const Json& value) {
    if (value.is_string()) return ChoiceValue{value, value.get<std::string>()};
    const Json* answer = find_key(value, "answer");
    if (answer == nullptr || !answer->is_string()) {
        log_invalid("values", value, "a string or an object with a string answer");
        return std::nullopt;
    }
    const std::string& fixed = answer->get_ref<const std::string&>();
    // A missing text shows the answer instead. A text of the wrong type is logged, but the choice
    // is kept, shown by its answer.
    return ChoiceValue{*answer,
                       read_shown_text(value, "text", Default::where_absent).value_or(fixed)};
}

long long read_window_size(const Json& description, std::string_view key, long long fallback) {
    const Json* value = value_of(description, key, Default::where_unset);
    if (value == nullptr) return fallback;
    constexpr long long largest = std::numeric_limits<long long>::max();
    // Sizes beyond long long are cut to the largest one, not refused. A 0 never gets here, because
    // where_unset already took it for the fallback.
    if (value->is_number_unsigned()) {
        return static_cast<long long>(
            std::min<std::uint64_t>(value->get<std::uint64_t>(), largest));
    }
    if (value->is_number_integer() && value->get<std::int64_t>() >= 1) {
        return value->get<std::int64_t>();
    }
    // A big integer holds its decimal text, so its first byte tells the sign: a positive one is
    // cut to the largest size, a negative one is logged like any other wrong value.
    if (is_big_integer(*value) && value->get_binary().front() != '-') return largest;
    log_invalid(key, *value, "a positive whole number");
    return fallback;
}

// A style "Title" gives "Title.TLabel"; an empty, missing or wrongly typed one gives the plain
// "TLabel".
std::string read_text_style(const Json& options) {
    std::optional<std::string> style = read_string(options, "style", Default::where_unset);
    return style ? *style + ".TLabel" : "TLabel";
}

// where_absent lets an explicit 0 through as a padding of its own, unlike read_button_padding.
std::optional<double> read_text_padding(const Json& options) {
    return read_number(options, "padding", Default::where_absent, -double(LARGEST_PIXELS),
                       double(LARGEST_PIXELS));
}

// A number is cut toward zero, so 99.9 gives 99 and -0.5 gives 0. A string may hold digits only,
// so a negative length has to be written as a number.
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
        // from_chars accepts a leading minus for a signed type; this test is what refuses "-5".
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

// nullptr means either that nothing is set or that the word is unknown; only the second is logged.
// A value that is no string matches no row and is logged as unknown too.
const Justification* read_justification(const Json& options) {
    const Json* justify = value_of(options, "justify", Default::where_unset);
    if (justify == nullptr) return nullptr;
    for (const Justification& j : JUSTIFICATIONS) {
        if (justify->is_string() && j.word == justify->get_ref<const std::string&>()) return &j;
    }
    logger::error("Unknown justify " + message_text(justify));
    return nullptr;
}

// Only whether a key is set counts, not its type: a "font" of 5 makes this true, while a
// "fontsize" of 0 doesn't.
bool customises_button_look(const Json& options) {
    for (const char* key :
         {"foreground", "background", "font", "fontsize", "fontstyle", "fontweight"}) {
        if (is_set(find_key(options, key))) return true;
    }
    return false;
}

// delay_argument refuses without a word, and the error is logged here. There is no default at this
// level: a null timeout is refused like any other wrong value.
std::optional<std::string> read_reboot_delay(const Json& timeout) {
    std::optional<std::string> seconds = delay_argument(timeout);
    if (!seconds) {
        log_invalid("timeout", timeout,
                    "a whole number of seconds from 0 to " + std::to_string(LONGEST_REBOOT_DELAY) +
                        ", as a number or a string of digits");
    }
    return seconds;
}

// Under where_unset a padding of 0 counts as not given, so the result is nothing and not 0.
std::optional<double> read_button_padding(const Json& options) {
    return read_number(options, "padding", Default::where_unset, -double(LARGEST_PIXELS),
                       double(LARGEST_PIXELS));
}

// where_unset applies before the type is looked at, so a value of 0 or false gives an empty text
// without an error, while 12 gives "12" and true is logged.
std::string read_input_text(const Json& element, bool secret) {
    const Json* value = value_of(element, "value", Default::where_unset);
    if (value == nullptr) return "";
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number() || is_big_integer(*value)) return display_text(value);
    // No copy of the value: it may be nested deeper than a recursive copy survives.
    static const Json hidden(logger::HIDDEN_VALUE);
    // Both arms are const Json objects, so the choice is a reference to one of them. For a secret
    // input the log shows the mask in place of the rejected value.
    log_invalid("value", secret ? hidden : *value, "a string or a number");
    return "";
}

// A scalar keeps its JSON type, so a name of 3 stays the number 3; the answer record takes any
// scalar as a key. A missing name, a null one and a rejected array or object all give null.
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
    return "Unknown type " + message_text(find_key(element, "type"));
}

// `count` must be above GRID_SLOTS: the subtraction is unsigned and would wrap to a huge number
// below it.
std::string grid_limit_message(std::size_t count) {
    return "Unable to show elements beyond the first " + std::to_string(GRID_SLOTS) +
           " of a list, the toolkit's grid limit: " + std::to_string(count - GRID_SLOTS) +
           " left out";
}

// A rejected id gives the same result as a missing one. `taken` is asked only about strings, and
// the accepted id is not recorded here. A null id is present, so it is logged.
std::optional<std::string> read_element_id(const Json& element,
                                           const std::function<bool(const std::string&)>& taken) {
    const Json* id = find_key(element, "id");
    if (id == nullptr) return std::nullopt;
    if (!id->is_string()) {
        log_invalid("id", *id, "a string");
        return std::nullopt;
    }
    if (taken(id->get_ref<const std::string&>())) {
        log_invalid("id", *id, "an id that no other element has");
        return std::nullopt;
    }
    return id->get<std::string>();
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
    // where_unset has already filtered out false, so a boolean that reaches this line is true.
    return true;
}

}  // namespace

// The result's action points into `description`, or to the static close action where `then` is
// missing or no object, so the description must outlive the Countdown.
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
    std::optional<std::string> text = read_shown_text(*countdown, "text", Default::where_absent);
    const Json* then = find_key(*countdown, "then");
    if (then && !then->is_object()) {
        log_invalid("then", *then, "an object");
        then = nullptr;
    }
    // Tested only after `text` and `then` were read, so that their errors are logged as well.
    // Seconds of 0 count as unset and give no countdown, without an error.
    if (!seconds) return std::nullopt;
    return Countdown{*seconds, text.value_or("{remaining}"), then ? then : &close};
}

// Minutes aren't carried into hours: 65 gives "1:05" and 3600 gives "60:00". Expects seconds of 0
// or more.
std::string remaining_time(long long seconds) {
    const long long rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

// Replaces every placeholder, so "Restart in {remaining}" with 65 seconds reads "Restart in 1:05".
// A text without one comes back unchanged.
std::string countdown_text(std::string_view text, long long seconds) {
    constexpr std::string_view PLACEHOLDER = "{remaining}";
    const std::string time = remaining_time(seconds);
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t found = text.find(PLACEHOLDER, at);
        // After the last placeholder `found` is npos, and the count npos - at is still more than
        // what is left, so substr gives the whole rest.
        out.append(text.substr(at, found - at));
        if (found == std::string_view::npos) return out;
        out.append(time);
        at = found + PLACEHOLDER.size();
    }
}

std::string countdown_refusal_message(std::string_view reason) {
    return "The countdown's action was refused: " + std::string(reason);
}

std::string refused_delay(const Json& timeout) {
    return "the reboot delay " + message_text(&timeout, true) + " is invalid";
}

// Like the other refusal reasons, a clause in lower case without a full stop, so that it fits
// after the colon of countdown_refusal_message.
std::string refused_action(const Json* action) {
    if (action == nullptr) return "it names no action";
    return "the action " + message_text(action) + " is unknown";
}

std::string refused_url(const Json* url) {
    if (url == nullptr) return "there is no url to open";
    return "the url " + message_text(url, true) + " is no http or https address";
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

namespace {

std::string progress_range(double maximum) {
    // A whole maximum as it is written: "100", not "100.0".
    const bool whole = maximum == std::trunc(maximum) && maximum < 1e15;
    const Json last = whole ? Json(static_cast<long long>(maximum)) : Json(maximum);
    return "a number from 0 to " + display_text(&last);
}

}  // namespace

// The maximum is settled first because the value is checked against it. If the maximum is
// rejected, the value is checked against the default one.
ProgressSettings read_progress(const Json& element) {
    ProgressSettings settings;
    // null counts as absent, but 0 does not: it is logged, since a maximum must be above 0.
    if (const Json* maximum = find_key(element, "maximum"); maximum && !maximum->is_null()) {
        const double number = maximum->is_number() ? maximum->get<double>() : NAN;
        if (number > 0 && std::isfinite(number)) {
            settings.maximum = number;
        } else {
            log_invalid("maximum", *maximum, "a number above 0");
        }
    }
    const bool indeterminate = read_switch(element, "indeterminate");
    // A determinate bar starts at 0, and a rejected value leaves it there. An indeterminate one
    // keeps the initial value of ProgressSettings unless a valid value is given.
    if (!indeterminate) settings.value = 0;
    const Json* value = find_key(element, "value");
    if (value == nullptr || value->is_null()) return settings;
    if (auto problem = progress_value_problem(*value, settings.maximum)) {
        logger::error(*problem);
    } else {
        settings.value = value->get<double>();
    }
    return settings;
}

// No problem doesn't mean a number: null passes too, so a caller has to deal with null before it
// reads a double, as read_progress does.
std::optional<std::string> progress_value_problem(const Json& value, double maximum) {
    if (value.is_null()) return std::nullopt;
    const double number = value.is_number() ? value.get<double>() : NAN;
    if (number >= 0 && number <= maximum) return std::nullopt;
    return invalid_message("value", value, progress_range(maximum));
}

// Unlike read_shown_text, logs no error for a value of the wrong type; shown_text_problem words
// the message for it.
std::optional<std::string> shown_text_value(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (is_translated_text(value)) return translation_for_user(value);
    return std::nullopt;
}

std::string shown_text_problem(std::string_view key, const Json& value) {
    return invalid_message(key, value, value.is_object() ? TRANSLATED_TEXT : "a string");
}

// A value outside the range is clamped, so 150 of 100 gives "100%", and a maximum of 0 or less
// gives "0%". Rounding goes to the nearest percent: 2 of 3 gives "67%", and 997 of 1000 already
// gives "100%".
std::string progress_percentage(double value, double maximum) {
    const double share = maximum > 0 ? std::clamp(value / maximum, 0.0, 1.0) : 0.0;
    return std::to_string(std::lround(share * 100)) + "%";
}
