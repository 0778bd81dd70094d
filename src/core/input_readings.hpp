// What the checked inputs, checkboxes, choices and text areas take from their elements and
// options before any widget exists. Like readings.hpp, each read logs what the dialog logs for
// a value it can't take, and the description checker reads through the same functions.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/readings.hpp"

// The longest `pattern` taken: compiling a pattern costs stack in proportion to its nesting.
// Nor is a pattern of more than MOST_PATTERN_STATES automaton states taken (core/pattern.hpp).
inline constexpr std::size_t LONGEST_PATTERN = 500;
// A text matches a pattern only up to LONGEST_MATCHED_TEXT characters, and only while its
// characters times the pattern's states stay within MATCHING_BUDGET: matching costs time in
// proportion to that product, and the dialog must answer at once (a few milliseconds).
inline constexpr std::size_t LONGEST_MATCHED_TEXT = 10000;
inline constexpr std::size_t MATCHING_BUDGET = 500000;
// The largest `max_length`.
inline constexpr long long LARGEST_MAX_LENGTH = 1000000;

// What an input's text must be for an answering press to go ahead.
struct InputRules {
    bool required = false;
    std::shared_ptr<const struct CompiledPattern> pattern;  // the whole text must match
    std::optional<long long> max_length;                    // in characters

    bool checks_anything() const { return required || pattern || max_length; }
};

// `required` of an input's or a choice's options: false where unset.
bool read_required(const Json& options);
// `required`, `pattern` and `max_length` of an input's (or a choice's) options.
InputRules read_input_rules(const Json& options);

// The message shown under an input or a choice while it fails its checks after a refused press:
// `message` where set (a shown text, read_shown_text); else, for a `required` one, "This field is
// required." in the user's language (translation_for_user), which a failing check shows only
// while the field is empty; else nothing.
struct InputMessage {
    std::string text;
    bool for_empty_only = false;  // the built-in message, which speaks of emptiness alone
};
std::optional<InputMessage> read_input_message(const Json& options, bool required);

// Whether an input shows bullets for its characters: `secret` true.
bool read_secret(const Json& options);

// The most characters that a text may have to match `pattern`.
std::size_t longest_matched_text(const CompiledPattern& pattern);

// Characters (Unicode code points) in a UTF-8 text.
std::size_t count_characters(std::string_view utf8);

// Whether `text` passes `rules`: an empty text passes unless it is required, whatever the
// pattern; a longer text than `max_length` fails.
bool is_valid_text(const InputRules& rules, std::string_view utf8);

// A checkbox's first state: `value` true or false, unchecked where unset.
bool read_checkbox_value(const Json& element);

// A choice's `values`: a list of entries, each read by read_choice_value (a string, or an
// answer with a translated text); an entry that is neither is logged and left out.
// `after_entry`, where given, is called with each entry's index once it was read (the checker
// places what the entry's read logged).
std::vector<ChoiceValue> read_choice_values(
    const Json& element, const std::function<void(std::size_t)>& after_entry = {});
// The entry that `value` preselects, matched against the entries' answers; nothing where
// `value` is unset or names no entry (then logged).
std::optional<std::size_t> read_choice_selection(const Json& element,
                                                 const std::vector<ChoiceValue>& values);

enum class ChoiceStyle { dropdown, radio };
inline constexpr std::string_view CHOICE_STYLE_WORDS[] = {"dropdown", "radio"};
// `style` of a choice's options: "dropdown" where unset; any other word is logged
// ("Unknown style {style}") and gives the dropdown.
ChoiceStyle read_choice_style(const Json& options);

inline constexpr long long DEFAULT_TEXTAREA_LINES = 4;
inline constexpr long long LARGEST_TEXTAREA_LINES = 100;
// A text area's height in lines: `lines` from 1 to LARGEST_TEXTAREA_LINES where set, else
// DEFAULT_TEXTAREA_LINES.
long long read_textarea_lines(const Json& options);
