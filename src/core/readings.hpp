// What the element builders take from an element and its options before any widget exists:
// each read gives the value to use and logs what the dialog logs for a value it can't take.
// The dialog's builders and the description checker both read through these functions, so the
// two never disagree about a value. Nothing here needs the toolkit.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/keys.hpp"

// A text that the dialog shows (a title, a status line, a label's, a button's or a checkbox's
// text, an input's message or placeholder, the countdown's text): a string, or a translated text,
// an object from language tags to strings, of which the user sees the entry of their language
// (translation_for_user in core/languages.hpp). A value of another type logs "Invalid {key}
// {value}: expected a string", an object that is empty or holds anything but strings "... expected
// a string or an object from language tags to strings", and either gives the default (nothing).
std::optional<std::string> read_shown_text(const Json& object, std::string_view key, Default rule);

// One of a choice's `values`: what the answer gets when it is chosen, and what the user sees.
struct ChoiceValue {
    Json answer;
    std::string shown;
};
// A string is both answer and text. An object {"answer": "later", "text": {"en": "Later",
// "de": "Später"}} has a fixed string answer and a shown text (read_shown_text; the answer
// where absent or invalid), so that the answer never depends on the user's language. Anything
// else, and an object without a string answer, logs "Invalid values {value}: expected a string
// or an object with a string answer" and gives nothing: the choice leaves that value out.
std::optional<ChoiceValue> read_choice_value(const Json& value);

// The X protocol carries window sizes in 16 bits, and Windows shows no larger window either: a
// larger size is cut to this one for the window alone.
inline constexpr long long LARGEST_WINDOW_SIZE = 32767;

// The largest padding or wrap length taken, either way. Tk computes sizes in int and breaks
// on values near its range (a padding of 2^31 - 1 overflows into a tiny widget), while X shows
// nothing wider than 32767 pixels: below this cap every value looks as it should.
inline constexpr long long LARGEST_PIXELS = 100000;

// `window_width` or `window_height`: a positive whole number where set (one beyond 64 bits
// counts as the largest that 64 bits hold), else `fallback`.
long long read_window_size(const Json& description, std::string_view key, long long fallback);

// The words of the named label styles that a text's `style` option may name ("Heading" for
// "Heading.TLabel"); any other word makes a style that looks like "TLabel".
inline constexpr std::string_view LABEL_STYLE_WORDS[] = {"Heading", "Bold", "Small"};

// A text's style name: "{style}.TLabel", or "TLabel" when `style` is unset.
std::string read_text_style(const Json& options);
// A text's inner padding in pixels (where absent: none).
std::optional<double> read_text_padding(const Json& options);
// A text's own wrap length: a number cut toward zero, or a string of decimal digits.
std::optional<long long> read_wrap_length(const Json& options);

struct Justification {
    std::string_view word;
    const char* justify;
    const char* anchor;
};
// The justification that `justify` names; nothing when it is unset, and nothing with the
// "Unknown justify {value}" line for any other value.
const Justification* read_justification(const Json& options);

// Whether a button gets a custom look: any of `foreground`, `background`, `font`, `fontsize`,
// `fontstyle` or `fontweight` set. The state colours `background_active` and
// `background_disabled` only shape a look that another key started.
bool customises_button_look(const Json& options);

// The reboot tool's longest delay in seconds (ten years).
inline constexpr unsigned long long LONGEST_REBOOT_DELAY = 315360000;
// A reboot delay as the tool's argument: a whole number of seconds from 0 to the tool's
// longest, given as a JSON number (30, or 30.0: "30") or as a string of decimal digits (kept as
// it is written). Nothing, with the Invalid line, for any other value, which must never become
// an immediate restart.
std::optional<std::string> read_reboot_delay(const Json& timeout);

// A button's inner padding in pixels (where unset: none).
std::optional<double> read_button_padding(const Json& options);

// The action words that do something; any other `action` only logs the click.
inline constexpr std::string_view ACTION_WORDS[] = {"reboot", "close", "help", "open_url",
                                                    "answer_to_server"};

// An input's first text: a string as it stands, a number in decimal, empty when unset. The
// Invalid line of a `secret` input's value shows logger::HIDDEN_VALUE in its place.
std::string read_input_text(const Json& element, bool secret = false);
// The key of an input's text: its name, null when it has none. A scalar name of another type
// is kept, since the answer file writes any scalar key; an array or an object can't be a key.
Json read_input_name(const Json& element);

// Rows inside this many rows show a failure label instead of their content: Tk lays out frames
// recursively, and no dialog needs rows this deep.
inline constexpr int MAX_ROW_DEPTH = 100;
// The message, and failure label, of a row nested deeper than MAX_ROW_DEPTH.
std::string row_depth_message();

// Tk's grid refuses a row or a column from 9999 on (its MAX_ELEMENT of 10000 slots less one):
// a list of elements, the content panel's or a row's, shows its first GRID_SLOTS.
inline constexpr int GRID_SLOTS = 9999;
// The message of a list of `count` elements, more than GRID_SLOTS: what is left out.
std::string grid_limit_message(std::size_t count);

// The message, and failure label, of an element that no builder takes.
std::string unknown_type_message(const Json& element);

// An element's `id`, by which the dialog's updates find it: a string that no element before
// it has (`taken` says which are had). Another value logs "Invalid id {value}: expected a
// string", one that is taken "... expected an id that no other element has", and either gives
// nothing: the element is built as without it.
std::optional<std::string> read_element_id(const Json& element,
                                           const std::function<bool(const std::string&)>& taken);

// ---- The countdown, the answer's ending key and the keyboard option ----

// The longest countdown, in seconds: ten years, as for the reboot tool's delay.
inline constexpr long long LONGEST_COUNTDOWN = 315360000;

// A top-level `countdown`: after `seconds` the dialog does what `then` says, as a button would.
struct Countdown {
    long long seconds = 0;
    std::string text;  // the status line's text; "{remaining}" stands for the time left
    const Json* then;  // the element-like object of the action; lives in the description
};
// The countdown of `description`, or nothing when `countdown` or its `seconds` is unset or of
// the wrong type. `text` (a shown text) defaults where absent to "{remaining}", `then` to a
// "close".
std::optional<Countdown> read_countdown(const Json& description);
// `seconds` as m:ss ("5:00", "0:09", "75:00").
std::string remaining_time(long long seconds);
// `text` with every "{remaining}" replaced by `seconds` as m:ss.
std::string countdown_text(std::string_view text, long long seconds);

// The line that the dialog logs when the countdown's press does nothing, `reason` saying why:
// one of the refusals below, which the description checker reports in the same words.
std::string countdown_refusal_message(std::string_view reason);
// A reboot whose `timeout` read_reboot_delay refuses.
std::string refused_delay(const Json& timeout);
// An `action` that names no action (nullptr: absent); such a press only logs the click.
std::string refused_action(const Json* action);
// An "open_url" whose `url` is absent (nullptr) or no address that the browser is given.
std::string refused_url(const Json* url);

// The words that the answer's ending key takes.
inline constexpr std::string_view ENDING_BUTTON = "button";
inline constexpr std::string_view ENDING_COUNTDOWN = "countdown";
inline constexpr std::string_view ENDING_WINDOW_CLOSED = "window_closed";
inline constexpr std::string_view ENDING_SESSION_END = "session_end";
inline constexpr std::string_view ENDING_DISPLAY_LOST = "display_lost";
inline constexpr std::string_view ENDING_AGENT = "agent";  // the update channel's `end`
// The top-level `answer_ending`: the answer key under which the dialog's ending is written;
// nothing when it is unset or no string.
std::optional<std::string> read_answer_ending(const Json& description);

// The window options' `keyboard`: true turns the keys and the wheel on; unset or no
// true/false: off.
bool read_keyboard_option(const Json& options);
// A button's `default`: the button that Return presses with the keyboard on.
bool read_default_button(const Json& element);

// ---- The progress element ----

// A progress bar's `maximum` where absent or null, and its `value` where absent or null
// without `indeterminate`.
inline constexpr double DEFAULT_PROGRESS_MAXIMUM = 100;

struct ProgressSettings {
    double maximum = DEFAULT_PROGRESS_MAXIMUM;
    std::optional<double> value;  // nothing: indeterminate, a bar that moves
};
// A progress element's `maximum` (a finite number above 0), `value` (a number from 0 to the
// maximum; null or absent: 0, or a moving bar with `"indeterminate": true`) and
// `indeterminate` (true or false). A value out of range or of another type is logged and gives
// the default.
ProgressSettings read_progress(const Json& element);
// What is wrong with `value` as a progress value for a bar of `maximum`: nothing for null
// (indeterminate) and for a number from 0 to the maximum, else the Invalid line.
std::optional<std::string> progress_value_problem(const Json& value, double maximum);
// A shown text given as a value (an update's): the text for the user, or nothing for a value
// that is neither a string nor a translated text.
std::optional<std::string> shown_text_value(const Json& value);
// The Invalid line under `key` of a value that is no shown text, in read_shown_text's words.
std::string shown_text_problem(std::string_view key, const Json& value);
// The share of the maximum that `value` fills, as screen readers tell it: "40%", rounded to
// whole percents.
std::string progress_percentage(double value, double maximum);
