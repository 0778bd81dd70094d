/*
 * Turns an element's or its options' JSON into plain values and rules, and later tests typed text
 * against those rules. Most readers follow one pattern: look the key up, fall back to a default
 * where it is unset, and log a value they can't use before falling back too. A bad option
 * therefore costs only itself. `read_input_rules` compiles the pattern once, and `is_valid_text`
 * then reuses it for each text it tests.
 */
#include "core/input_readings.hpp"

#include <algorithm>

#include "core/keys.hpp"
#include "core/languages.hpp"
#include "core/log.hpp"
#include "core/pattern.hpp"
#include "core/utf8.hpp"

// Completes the type that the header only declares, so users of `InputRules` don't need the
// pattern engine. Copies of the rules share one compiled pattern through the `shared_ptr`.
struct CompiledPattern {
    Pattern pattern;
};

namespace {

// true or false where set; a set value of another type is logged and gives false.
bool read_switch(const Json& object, std::string_view key) {
    const Json* value = value_of(object, key, Default::where_unset);
    if (value == nullptr) return false;
    if (value->is_boolean()) return value->get<bool>();
    log_invalid(key, *value, "true or false");
    return false;
}

// The code points of a UTF-8 text, which the JSON reader (lone surrogates included) and the
// toolkit binding both hand over valid.
std::u32string to_code_points(std::string_view utf8) {
    std::u32string points;
    // The byte count is an upper bound, since a code point takes at least one byte.
    points.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Char c = read_utf8(utf8, at, true);
        points.push_back(c.point);
        at += c.length;
    }
    return points;
}

// Null means no pattern check, both where `pattern` is unset and where it was refused and logged.
std::shared_ptr<const CompiledPattern> read_pattern(const Json& options) {
    std::optional<std::string> pattern = read_string(options, "pattern", Default::where_unset);
    if (!pattern) return nullptr;
    const std::string expected = "a regular expression of up to " +
                                 std::to_string(LONGEST_PATTERN) +
                                 " characters without back-references or lookaheads";
    // The length is tested before compiling, so that an overlong pattern never reaches the
    // compiler.
    if (count_characters(*pattern) > LONGEST_PATTERN) {
        log_invalid("pattern", Json(*pattern), expected);
        return nullptr;
    }
    try {
        return std::make_shared<const CompiledPattern>(
            CompiledPattern{Pattern(to_code_points(*pattern))});
    } catch (const PatternError& error) {
        log_invalid("pattern", Json(*pattern), expected, {error.what()});
        return nullptr;
    }
}

}  // namespace

bool read_required(const Json& options) {
    return read_switch(options, "required");
}

InputRules read_input_rules(const Json& options) {
    InputRules rules;
    rules.required = read_required(options);
    rules.pattern = read_pattern(options);
    rules.max_length =
        read_whole_number(options, "max_length", Default::where_unset, 1, LARGEST_MAX_LENGTH);
    return rules;
}

std::optional<InputMessage> read_input_message(const Json& options, bool required) {
    // The translations built in, chosen as a description's translated texts are.
    static const Json REQUIRED = Json::parse(R"({
        "en": "This field is required.",
        "de": "Dieses Feld ist erforderlich.",
        "fr": "Ce champ est obligatoire.",
        "es": "Este campo es obligatorio.",
        "it": "Questo campo \u00e8 obbligatorio.",
        "nl": "Dit veld is verplicht.",
        "pt": "Este campo \u00e9 obrigat\u00f3rio."})");
    // A custom message is given even without `required`, because `pattern` or `max_length` can
    // fail as well.
    if (std::optional<std::string> message =
            read_shown_text(options, "message", Default::where_unset)) {
        return InputMessage{std::move(*message)};
    }
    if (!required) return std::nullopt;
    return InputMessage{translation_for_user(REQUIRED), true};
}

bool read_secret(const Json& options) {
    return read_switch(options, "secret");
}

// With 100 states the budget allows 500000 / 100 = 5000 characters; with 50 states or fewer the
// fixed 10000 is the limit.
std::size_t longest_matched_text(const CompiledPattern& pattern) {
    return std::min(LONGEST_MATCHED_TEXT, MATCHING_BUDGET / pattern.pattern.states());
}

std::size_t count_characters(std::string_view utf8) {
    std::size_t count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes C3 A9
    // count as one character.
    for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The cheap tests come first, and the text is decoded only when the pattern must run.
bool is_valid_text(const InputRules& rules, std::string_view utf8) {
    if (utf8.empty()) return !rules.required;
    const std::size_t characters = count_characters(utf8);
    if (rules.max_length && characters > std::size_t(*rules.max_length)) return false;
    if (!rules.pattern) return true;
    // A text too long to match within the budget fails, even where `max_length` would allow it.
    if (characters > longest_matched_text(*rules.pattern)) return false;
    return rules.pattern->pattern.matches(to_code_points(utf8));
}

bool read_checkbox_value(const Json& element) {
    return read_switch(element, "value");
}

std::vector<ChoiceValue> read_choice_values(const Json& element,
                                            const std::function<void(std::size_t)>& after_entry) {
    std::vector<ChoiceValue> values;
    std::size_t index = 0;
    for (const Json& item : read_array(element, "values", Default::where_absent)) {
        if (std::optional<ChoiceValue> value = read_choice_value(item)) {
            values.push_back(std::move(*value));
        }
        // Runs for rejected entries too, so the index is the entry's place in the description. If
        // the second of three entries is left out, the calls still get 0, 1 and 2 while two values
        // are kept.
        if (after_entry) after_entry(index);
        ++index;
    }
    return values;
}

// The result indexes `values`, from which rejected entries are already gone, not the description's
// list. Of equal answers the first wins.
std::optional<std::size_t> read_choice_selection(const Json& element,
                                                 const std::vector<ChoiceValue>& values) {
    const Json* value = value_of(element, "value", Default::where_unset);
    if (value == nullptr) return std::nullopt;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].answer == *value) return i;
    }
    log_invalid("value", *value, "one of the choice's values");
    return std::nullopt;
}

ChoiceStyle read_choice_style(const Json& options) {
    const Json* style = value_of(options, "style", Default::where_unset);
    if (style == nullptr) return ChoiceStyle::dropdown;
    if (style->is_string() && style->get_ref<const std::string&>() == "radio") {
        return ChoiceStyle::radio;
    }
    // The type is tested first because `get_ref` throws on a value that is no string.
    if (!style->is_string() || style->get_ref<const std::string&>() != "dropdown") {
        logger::error("Unknown style " + display_text(style));
    }
    return ChoiceStyle::dropdown;
}

long long read_textarea_lines(const Json& options) {
    return read_whole_number(options, "lines", Default::where_unset, 1, LARGEST_TEXTAREA_LINES)
        .value_or(DEFAULT_TEXTAREA_LINES);
}
