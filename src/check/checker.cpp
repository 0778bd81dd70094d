/*
 * Checks a description by running the dialog's own read functions over it and turning the ERROR
 * lines they log into problems, then adds warnings for what those reads accept in silence, such as
 * unknown keys, zeros that count as unset and colours that are hard to read. check_description
 * reads the file, has a Walker go through the top level, the elements and the countdown, and last
 * looks up the place of each problem in the text and sorts by it. Until then a problem is known by
 * its JSON pointer. The order of reads and record() calls matters, because record() places
 * everything logged since the call before it.
 */
#include "check/checker.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <span>
#include <string_view>
#include <unordered_set>

#include "check/accessibility.hpp"
#include "check/colours.hpp"
#include "check/suggestions.hpp"
#include "check/syntax_faults.hpp"
#include "core/default_colours.hpp"
#include "core/description.hpp"
#include "core/fonts.hpp"
#include "core/input_readings.hpp"
#include "core/keys.hpp"
#include "core/languages.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "core/updates.hpp"
#include "platform/platform.hpp"

namespace {

using Keys = std::span<const std::string_view>;

// The key tables serve three ends: check_keys warns of a key that its table lacks, nearest_word
// picks its suggestion from the same table, and known_keys() hands the tables out. A key that the
// dialog learns to read has to be added here, or the checker will say that the dialog ignores it.
constexpr std::string_view TOP_KEYS[] = {"title",        "window_width", "window_height",
                                         "status_label", "options",      "elements"};
constexpr std::string_view WINDOW_OPTION_KEYS[] = {
    "background",     "foreground", "v_scrollbar",        "h_scrollbar",
    "window_topmost", "position",   "no_window_decorator"};
constexpr std::string_view POSITIONS[] = {"bottom_right", "center"};

// check_element compares an element's type with this table first and then branches on the match. A
// new kind needs both an entry here and a branch there: with the entry alone it would end in the
// branch for unknown types.
constexpr std::string_view KINDS[] = {"text", "button", "image", "horizontal", "vertical",
                                      "horizontal_layout", "input",
                                      // Inputs beyond the single-line text:
                                      "checkbox", "choice", "textarea",
                                      // What the program tells of its work:
                                      "progress"};
constexpr std::string_view TEXT_KEYS[] = {"type", "options", "text", "id"};
constexpr std::string_view TEXT_OPTION_KEYS[] = {
    "style",    "padding",   "foreground", "background", "font",
    "fontsize", "fontstyle", "fontweight", "wraplength", "justify"};
constexpr std::string_view BUTTON_KEYS[] = {"type", "options", "text",   "action",
                                            "name", "value",   "button", "id"};
constexpr std::string_view BUTTON_OPTION_KEYS[] = {"foreground",
                                                   "background",
                                                   "background_active",
                                                   "background_disabled",
                                                   "font",
                                                   "fontsize",
                                                   "fontstyle",
                                                   "fontweight",
                                                   "padding",
                                                   "url",
                                                   "timeout"};
constexpr std::string_view IMAGE_KEYS[] = {"type", "options", "url", "file", "id"};
// What screen readers say: a picture's text, a field's name.
constexpr std::string_view IMAGE_OPTION_KEYS[] = {"alt"};
constexpr std::string_view SEPARATOR_KEYS[] = {"type", "options", "id"};
constexpr std::string_view ROW_KEYS[] = {"type", "options", "elements", "id"};
constexpr std::string_view INPUT_KEYS[] = {"type", "options", "name", "value", "id"};
// Checked inputs, checkboxes, choices and text areas.
constexpr std::string_view INPUT_OPTION_KEYS[] = {
    "required", "pattern", "message", "placeholder", "secret", "max_length", "label"};
constexpr std::string_view CHECKBOX_KEYS[] = {"type", "options", "name", "text", "value", "id"};
constexpr std::string_view CHOICE_KEYS[] = {"type", "options", "name", "values", "value", "id"};
constexpr std::string_view CHOICE_OPTION_KEYS[] = {"style", "required", "message", "label"};
constexpr std::string_view TEXTAREA_KEYS[] = {"type", "options", "name", "value", "id"};
constexpr std::string_view TEXTAREA_OPTION_KEYS[] = {"lines", "label"};
constexpr std::string_view PROGRESS_KEYS[] = {"type",    "options", "id",           "value",
                                              "maximum", "text",    "indeterminate"};

// Two lists of keys as one.
template <std::size_t A, std::size_t B>
constexpr std::array<std::string_view, A + B> joined(const std::string_view (&a)[A],
                                                     const std::string_view (&b)[B]) {
    // The sizes come from the array arguments, so the result has no empty slot that could match an
    // empty key: 6 top keys and 3 more make the 9 of ALL_TOP_KEYS.
    std::array<std::string_view, A + B> all{};
    std::copy(std::begin(a), std::end(a), all.begin());
    std::copy(std::begin(b), std::end(b), all.begin() + A);
    return all;
}

// The countdown, the answer's ending key and the update channel; the keyboard option; the
// button that Return presses.
constexpr std::string_view COUNTDOWN_TOP_KEYS[] = {"countdown", "answer_ending", "updates"};
// The joined tables are the ones to check against; TOP_KEYS alone would report "countdown" as
// unknown. The same holds for the window options and the button keys below.
constexpr auto ALL_TOP_KEYS = joined(TOP_KEYS, COUNTDOWN_TOP_KEYS);
constexpr std::string_view KEYBOARD_OPTION_KEYS[] = {"keyboard"};
constexpr auto ALL_WINDOW_OPTION_KEYS = joined(WINDOW_OPTION_KEYS, KEYBOARD_OPTION_KEYS);
constexpr std::string_view DEFAULT_BUTTON_KEYS[] = {"default"};
constexpr auto ALL_BUTTON_KEYS = joined(BUTTON_KEYS, DEFAULT_BUTTON_KEYS);
// The countdown, its `then` (what a button with these keys does) and the options that the
// actions read.
constexpr std::string_view COUNTDOWN_KEYS[] = {"seconds", "text", "then"};
// The keys of a button that matter to a press: a countdown's `then` is handed to check_press just
// as a button is, but nothing of it is shown, so a text or a colour here is an unknown key.
constexpr std::string_view COUNTDOWN_THEN_KEYS[] = {"action", "name", "value", "button", "options"};
constexpr std::string_view COUNTDOWN_THEN_OPTION_KEYS[] = {"timeout", "url"};

// Whether `action` names an action that does something when pressed.
bool is_action_word(const Json* action) {
    // A null pointer, for an absent key, and a value that isn't a string both give false, so
    // callers can pass what find_key returned.
    return action && action->is_string() &&
           std::find(std::begin(ACTION_WORDS), std::end(ACTION_WORDS),
                     action->get_ref<const std::string&>()) != std::end(ACTION_WORDS);
}

// One pass over one description. The reads report by logging, and capture_ holds those lines until
// record() takes them, so a read needs a record() with the pointer and object it belongs to before
// the walk moves on; a line left waiting would be placed at the next element. Ids, input names and
// the window's colours are kept for the whole walk, as later elements are judged by them.
class Walker {
  public:
    // `text` is the description's text, from which the elements that its reading left unbuilt
    // are built one at a time; `accessibility`, where given, is shown each element in turn.
    Walker(std::filesystem::path folder, std::string_view text, AccessibilityWalk* accessibility)
        : folder_(std::move(folder)), text_(text), accessibility_(accessibility) {}

    // Good for one call per Walker: the problems are moved out at the end, while the ids and names
    // seen stay behind. The window options have to come before the elements, since they set the
    // colours that the texts are compared with.
    std::vector<Problem> check(const Json& description) {
        check_keys(description, "", ALL_TOP_KEYS);
        check_shown_text(description, "", "title", Default::where_absent);
        for (const char* key : {"window_width", "window_height"}) {
            // Asking with 0 as the default makes "unset" visible as a result of 0. That alone is
            // not a warning: check_zero goes on to look for a 0 that is really written, so an
            // absent key stays quiet.
            check_zero(description, "", key, read_window_size(description, key, 0) == 0,
                       "the window takes its default size", LARGEST_WINDOW_SIZE);
        }
        check_shown_text(description, "", "status_label", Default::where_absent);
        const Json& options = read_object(description, "options", Default::where_absent);
        const Json& elements = read_array(description, "elements", Default::where_absent);
        // Takes the lines of the two reads above while the description is still the object they
        // are about. After check_window_options they would be placed under /options.
        record("", description);
        check_window_options(options);
        check_elements(elements, "/elements", 0);
        check_ending_and_countdown(description);
        return std::move(problems_);
    }

  private:
    // The message and the hint as the dialog's log would write them: one line each, whatever
    // the keys and values they quote.
    void add(const std::string& pointer, std::string severity, std::string_view message,
             std::string_view hint = {}, std::vector<std::string> details = {}) {
        // The second field, the place in the text, stays empty here; check_description fills it in
        // for all problems at once.
        problems_.push_back({pointer,
                             {},
                             std::move(severity),
                             logger::line_text(message),
                             logger::line_text(hint),
                             std::move(details)});
    }

    // The ERROR lines that the reads since the last call logged, with their details (such as
    // why a pattern doesn't compile), each placed at the key that its message names where
    // `object` has that key, else at `object` itself.
    void record(const std::string& pointer, const Json& object) {
        for (logger::Capture::Entry& entry : capture_.take_entries()) {
            std::string at = pointer;
            const std::string& message = entry.message;
            // "Invalid {key} ..." and "Unknown {key} ..." name the key they are about.
            if (message.starts_with("Invalid ") || message.starts_with("Unknown ")) {
                // Both words are 8 characters long with their space, so the key starts at 8. In
                // "Invalid position ..." the next space is at 16, and substr(8, 8) gives
                // "position". With no further space the length is past the end, and substr stops
                // at the end of the message.
                const std::size_t end = message.find(' ', 8);
                const std::string key = message.substr(8, end - 8);
                if (find_key(object, key)) at.append("/").append(pointer_token(key));
            }
            // The message can be moved from only now, as the key was read from it above.
            add(at, "error", std::move(entry.message), {}, std::move(entry.details));
        }
    }

    // A number that counts as unset at 0 where 0 is none of its values: the dialog's read gave
    // its default (`taken_as_unset`) without a word, which a 0 written on purpose seldom means.
    void check_zero(const Json& object, const std::string& pointer, std::string_view key,
                    bool taken_as_unset, std::string_view effect, long long largest) {
        const Json* value = find_key(object, key);
        // Two conditions together: the read must have fallen back to its default, and the
        // description must hold a number equal to 0, so 0.0 counts too. A string or a negative
        // number is not this warning's business.
        if (!taken_as_unset || value == nullptr || !value->is_number() ||
            value->get<double>() != 0) {
            return;
        }
        add(pointer + "/" + std::string(key), "warning",
            std::string(key) + " 0 counts as unset: " + std::string(effect),
            "give a whole number from 1 to " + std::to_string(largest));
    }

    // Looks at the names of keys and not at their values. Where a key that may be absent is
    // misspelt, the read just finds nothing, so this is the check that notices. The pointer gets
    // the key through pointer_token, while the message quotes it as a JSON string.
    void check_keys(const Json& object, const std::string& pointer, Keys known) {
        if (!object.is_object()) return;
        for (const auto& [key, value] : object.items()) {
            if (std::find(known.begin(), known.end(), key) != known.end()) continue;
            const Json shown_key(key);  // cut in the message as every value is
            add(pointer + "/" + pointer_token(key), "warning",
                "Unknown key \"" + message_text(&shown_key) + "\": the dialog ignores it",
                nearest_word(key, known));
        }
    }

    void check_word(const Json& object, const std::string& pointer, std::string_view key,
                    Keys known, std::string_view what, std::string_view effect) {
        // A key that value_of counts as unset gives null and no warning. Any other value that
        // isn't one of the known words is reported, whether a string or not, but a suggestion is
        // given for strings alone.
        const Json* value = value_of(object, key, Default::where_unset);
        if (value == nullptr) return;
        if (value->is_string() && std::find(known.begin(), known.end(),
                                            value->get_ref<const std::string&>()) != known.end()) {
            return;
        }
        add(pointer + "/" + std::string(key), "warning",
            "Unknown " + std::string(what) + " " + message_text(value) + ": " + std::string(effect),
            value->is_string() ? nearest_word(value->get_ref<const std::string&>(), known) : "");
    }

    // A shown text reads as the dialog reads it. A translated one without an English entry is
    // shown in its first entry's language to every user whose language it lacks, which is
    // seldom what its author meant.
    void check_shown_text(const Json& object, const std::string& pointer, std::string_view key,
                          Default rule) {
        // The text itself is dropped: the read is made for the lines it logs. They are recorded
        // before the check for English, so that a faulty value's error comes ahead of the warning
        // about the same key.
        read_shown_text(object, key, rule);
        record(pointer, object);
        check_english(object, pointer, key, rule);
    }

    void check_english(const Json& object, const std::string& pointer, std::string_view key,
                       Default rule) {
        const Json* value = value_of(object, key, rule);
        if (value == nullptr || !is_translated_text(*value)) return;
        for (const auto& [tag, text] : value->items()) {
            // One English entry is enough, wherever it stands in the object. A plain string never
            // gets this far, as it isn't a translated text.
            if (is_of_language(tag, "en")) return;
        }
        const std::string& shown = value->begin().key();
        add(pointer + "/" + pointer_token(std::string(key)), "warning",
            "No \"en\" entry in the translated " + std::string(key) +
                ": users of other languages see the \"" + shown + "\" entry",
            "add an \"en\" entry");
    }

    // `expected` as the dialog says it: the window's and a button's colours are checked as
    // colours; a text's go to its label, which refuses what Tk doesn't take.
    void check_colour(const Json& object, const std::string& pointer, std::string_view key,
                      Default rule, std::string_view expected = "a colour") {
        // read_string deals with values that aren't strings. A string that names no colour passes
        // it, so that case is logged by hand below, in the dialog's own wording, and goes through
        // record() like the rest.
        std::optional<std::string> colour = read_string(object, key, rule);
        const bool unknown = colour && !colour_rgb(*colour);
        if (unknown) log_invalid(key, Json(*colour), expected);
        record(pointer, object);
        // The line logged just above is the last that record() took, so the last problem is the
        // one about this colour. A read or a record() put in between would give the hint to
        // another problem.
        if (unknown) problems_.back().hint = nearest_colour_name(*colour);
    }

    // A colour as the dialog uses it, named as the description (or the default) names it.
    struct Shown {
        std::string name;
        std::uint32_t rgb;
    };
    // For the built-in defaults alone: the result of colour_rgb is used without a test, so `name`
    // has to be a colour that it knows. The description's colours go through used_colour.
    static Shown shown_colour(const char* name) { return {name, *colour_rgb(name)}; }
    // The description's colour under `key` where Tk takes it, else `fallback`, as the dialog
    // does.
    static Shown used_colour(const Json& options, std::string_view key, Default rule,
                             const Shown& fallback) {
        // Says nothing about a bad value, since check_colour reports it; the contrast is then
        // worked out with the colour that would be seen instead. The name is kept beside the
        // number for the warning's text.
        const Json* value = value_of(options, key, rule);
        if (value == nullptr || !value->is_string()) return fallback;
        const std::string& name = value->get_ref<const std::string&>();
        const std::optional<std::uint32_t> rgb = colour_rgb(name);
        return rgb ? Shown{message_text(value), *rgb} : fallback;
    }

    // Text whose colour stands out too little from its background to be read (WCAG 2.x).
    void check_contrast(const std::string& pointer, const Shown& text, const Shown& background,
                        std::string hint) {
        const double ratio = contrast_ratio(text.rgb, background.rgb);
        // A ratio that just reaches the limit passes.
        if (ratio >= READABLE_CONTRAST) return;
        // Cut, not rounded: a ratio of 4.46 must not read as the 4.5 it misses.
        const long tenths = static_cast<long>(ratio * 10);
        // The tenths are split by hand: a ratio of 4.46 gives 44, written as "4" and "4", so the
        // message says 4.4:1.
        add(pointer, "warning",
            "Text in " + text.name + " on " + background.name + " has a contrast of " +
                std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
                ":1, below the 4.5:1 that makes it readable",
            std::move(hint));
    }

    // The window's colours, of every plain text and of the status line.
    void check_window_contrast(const Json& options) {
        // Both colours are stored before anything else is decided, because check_text_contrast
        // falls back on them for texts without their own, even when the window sets neither.
        window_foreground_ = used_colour(options, "foreground", Default::where_absent,
                                         shown_colour(DEFAULT_FOREGROUND));
        window_background_ = used_colour(options, "background", Default::where_absent,
                                         shown_colour(DEFAULT_BACKGROUND));
        const bool own_background = find_key(options, "background") != nullptr;
        const bool own_foreground = find_key(options, "foreground") != nullptr;
        // With neither key set the pair is the dialog's default, which is nothing the
        // description's author chose, so it is not reported.
        if (!own_background && !own_foreground) return;
        // One warning for the pair, placed at a key that exists: the background where it is set,
        // else the foreground. When just the background is given, the hint names the default
        // foreground it clashes with.
        check_contrast(own_background ? "/options/background" : "/options/foreground",
                       window_foreground_, window_background_,
                       own_foreground
                           ? "choose a foreground and a background further apart"
                           : std::string("the default foreground is ") + DEFAULT_FOREGROUND +
                                 ": set a \"foreground\" that stands out");
    }

    // A text's own colours, or a heading's colour, against what lies behind it.
    void check_text_contrast(const Json& options, const std::string& at_options) {
        const bool heading = read_text_style(options) == "Heading.TLabel";
        // A colour that Tk refuses leaves the style's, as the dialog skips it.
        const auto own = [&](std::string_view key) {
            const Json* value = value_of(options, key, Default::where_unset);
            return value && value->is_string() && colour_rgb(value->get_ref<const std::string&>());
        };
        const bool own_foreground = own("foreground");
        const bool own_background = own("background");
        // A plain text without colours of its own shows the window's pair, which
        // check_window_contrast has judged once; going on here would repeat that warning for each
        // such text.
        if (!heading && !own_foreground && !own_background) return;
        // A heading without a usable foreground has the heading style's colour, not the window's,
        // so it can fail on a background where plain text is readable.
        const Shown foreground =
            used_colour(options, "foreground", Default::where_unset,
                        heading ? shown_colour(HEADING_FOREGROUND) : window_foreground_);
        const Shown background =
            used_colour(options, "background", Default::where_unset, window_background_);
        // Points at the most likely cause that is really in the options: an own background first,
        // then an own foreground. With neither, it was the heading style that brought the check
        // here, so the style is named.
        check_contrast(at_options + (own_background   ? "/background"
                                     : own_foreground ? "/foreground"
                                                      : "/style"),
                       foreground, background,
                       "set a \"foreground\" or \"background\" that stands out");
    }

    // A button's own look: its text on its background, and under the pointer.
    void check_button_contrast(const Json& options, const std::string& at_options) {
        // Absent or unusable button colours fall back on the button's defaults and not on the
        // window's colours, as a button has a look of its own.
        const auto used = [&](const char* key, const char* fallback) {
            return used_colour(options, key, Default::where_absent, shown_colour(fallback));
        };
        const Shown foreground = used("foreground", BUTTON_FOREGROUND);
        // The count before the first comparison tells afterwards whether it added a warning, since
        // check_contrast returns nothing.
        const std::size_t before = problems_.size();
        check_contrast(
            at_options + (find_key(options, "background") ? "/background" : "/foreground"),
            foreground, used("background", BUTTON_BACKGROUND),
            "set a \"foreground\" or \"background\" that stands out");
        // Where the text colour alone is at fault, once is enough.
        if (problems_.size() != before && !find_key(options, "background_active")) return;
        check_contrast(at_options + (find_key(options, "background_active") ? "/background_active"
                                                                            : "/foreground"),
                       foreground, used("background_active", BUTTON_ACTIVE_BACKGROUND),
                       "set a \"background_active\" that the text stands out from");
    }

    void check_window_options(const Json& options) {
        check_keys(options, "/options", ALL_WINDOW_OPTION_KEYS);
        for (const char* key : {"background", "foreground"}) {
            check_colour(options, "/options", key, Default::where_absent);
        }
        read_string(options, "position", Default::where_unset);
        read_keyboard_option(options);
        record("/options", options);
        // Only a string is compared with the known words. A position of another type is left to
        // the read above, so that it isn't reported a second time as an unknown word.
        if (const Json* position = find_key(options, "position");
            position && position->is_string()) {
            check_word(options, "/options", "position", POSITIONS, "position",
                       "the window stays where the system puts it");
        }
        // Comes after the colours' own errors. A colour that Tk refuses is replaced by the default
        // here, so the two checks don't complain of the same value.
        check_window_contrast(options);
    }

    // The elements that the dialog builds: those beyond the grid's limit are left out, and
    // the first of them is where the dialog's line is placed.
    void check_elements(const Json& elements, const std::string& pointer, int depth) {
        std::size_t index = 0;
        bool after_text = false;  // for the accessibility walk
        for (const Json& item : elements) {
            const std::string at = pointer + "/" + std::to_string(index);
            // Reached by the first element past the limit, at index GRID_SLOTS. The message is
            // given the length of the whole list, and the return makes it one error however many
            // elements are left out.
            if (index == GRID_SLOTS) {
                add(at, "error", grid_limit_message(elements.size()));
                // What the dialog leaves out is still walked for accessibility.
                if (accessibility_) {
                    // Carries on with the same index and after_text, so a field just past the
                    // limit is still named by a text element just before it.
                    accessibility_->rest(elements, index, after_text, pointer, depth);
                }
                return;
            }
            ++index;
            // Built here where the reading left it unbuilt, and dropped once checked, so that a
            // large description is never held built whole.
            const Json built = is_deferred(item) ? build_deferred(text_, item) : Json();
            const Json& element = is_deferred(item) ? built : item;
            if (accessibility_) {
                // The walk sees the row itself here, and its elements come when check_element goes
                // down into the row, which gives them in reading order. after_text is local to one
                // list, so a text before a row doesn't name the row's first field.
                accessibility_->element(element, after_text, at);
                after_text = AccessibilityWalk::is_text_element(element);
            }
            check_element(element, at, depth);
        }
    }

    void check_element(const Json& element, const std::string& pointer, int depth) {
        // An element that is no object has no options to read. The empty object lets the code
        // below run on until the type check reports it, and being static it outlives the reference
        // to it.
        static const Json no_options = Json::object();
        const Json& options = element.is_object()
                                  ? read_object(element, "options", Default::where_absent)
                                  : no_options;
        // Done before the id is read. Both are recorded at the element, so this split keeps the
        // errors of the options ahead of those of the id.
        record(pointer, element);
        // The function passed in answers whether an id is taken. ids_ spans the whole walk, so an
        // id in a nested row clashes with the same id at the top level.
        if (std::optional<std::string> id = read_element_id(
                element, [this](const std::string& word) { return ids_.contains(word); })) {
            // Added only after the read: put in earlier, the id would be found taken by its own
            // element.
            ids_.insert(*id);
        }
        record(pointer, element);
        const Json* type = find_key(element, "type");
        std::string_view kind;
        // An absent type, one that isn't a string and an unknown word all leave `kind` empty,
        // which matches none of the branches and ends in the last one. After a match `kind` views
        // the table's word and not the element's.
        if (type && type->is_string()) {
            const std::string& word = type->get_ref<const std::string&>();
            auto found = std::find(std::begin(KINDS), std::end(KINDS), word);
            if (found != std::end(KINDS)) kind = *found;
        }
        if (kind == "text") {
            check_text(element, options, pointer);
        } else if (kind == "button") {
            check_button(element, options, pointer);
        } else if (kind == "image") {
            check_image(element, options, pointer);
        } else if (kind == "horizontal" || kind == "vertical") {
            check_keys(element, pointer, SEPARATOR_KEYS);
        } else if (kind == "horizontal_layout") {
            check_keys(element, pointer, ROW_KEYS);
            // The top level has depth 0 and each row adds one, so rows at depths 0 to
            // MAX_ROW_DEPTH - 1 are opened. A row found at MAX_ROW_DEPTH gives one error, and its
            // contents are not checked.
            if (depth == MAX_ROW_DEPTH) {
                add(pointer, "error", row_depth_message());
                return;
            }
            const Json& elements = read_array(element, "elements", Default::where_absent);
            // Recorded before going down: otherwise an error about the row's own "elements" would
            // be placed at the first element inside it.
            record(pointer, element);
            check_elements(elements, pointer + "/elements", depth + 1);
        } else if (kind == "input") {
            check_input(element, options, pointer);
        } else if (kind == "checkbox" || kind == "choice" || kind == "textarea") {
            check_input_kind(kind, element, options, pointer);
        } else if (kind == "progress") {
            check_keys(element, pointer, PROGRESS_KEYS);
            // Called for the lines it logs; the values it returns are not needed here.
            read_progress(element);
            record(pointer, element);
            check_shown_text(element, pointer, "text", Default::where_absent);
        } else {
            // Where the type key exists the error points at it, else at the element, as there is
            // no key to point at. A suggestion needs a string to compare with the known kinds.
            add(type ? pointer + "/type" : pointer, "error", unknown_type_message(element),
                type && type->is_string() ? nearest_word(type->get_ref<const std::string&>(), KINDS)
                                          : "");
        }
    }

    // A text's errors have two homes, the element and its options, and each group of reads is
    // followed by a record() for the object it read from. A read moved from one group to the other
    // would have its error placed at the wrong object.
    void check_text(const Json& element, const Json& options, const std::string& pointer) {
        const std::string at_options = pointer + "/options";
        check_keys(element, pointer, TEXT_KEYS);
        check_keys(options, at_options, TEXT_OPTION_KEYS);
        check_shown_text(element, pointer, "text", Default::where_absent);
        read_text_style(options);
        read_text_padding(options);
        record(at_options, options);
        check_word(options, at_options, "style", LABEL_STYLE_WORDS, "style",
                   "the text looks as a plain one");
        for (const char* key : {"foreground", "background"}) {
            check_colour(options, at_options, key, Default::where_unset,
                         "a value the toolkit takes");
        }
        // The font's reads are made for their log lines alone, so an empty StyleFont does for the
        // style's font, and the resulting font is dropped.
        font_override(options, [] { return StyleFont{}; });
        // The result is kept for the zero check below, which has to wait until the lines of this
        // read are recorded.
        const bool wrap_unset = !read_wrap_length(options);
        read_justification(options);
        record(at_options, options);
        // Warns only for a written number 0. A wrap length that failed to read for another reason
        // leaves wrap_unset true as well, but doesn't equal 0. check_zero isn't used because its
        // hint gives a largest value and this one has none.
        if (const Json* wrap = find_key(options, "wraplength");
            wrap_unset && wrap && wrap->is_number() && wrap->get<double>() == 0) {
            add(at_options + "/wraplength", "warning",
                "wraplength 0 counts as unset: the text wraps at the width that the dialog "
                "works out, not never",
                "give the wrap length in pixels");
        }
        check_text_contrast(options, at_options);
    }

    // Goes from what is seen, the text and the look, to what the button does. check_press comes
    // last and is shared with the countdown, so what holds for every press belongs there and not
    // here.
    void check_button(const Json& element, const Json& options, const std::string& pointer) {
        const std::string at_options = pointer + "/options";
        check_keys(element, pointer, ALL_BUTTON_KEYS);
        check_keys(options, at_options, BUTTON_OPTION_KEYS);
        check_shown_text(element, pointer, "text", Default::where_absent);
        const Json* action = find_key(element, "action");
        if (action) {
            // An unknown action is a warning for a button, because the button is still built and
            // can be pressed. For a countdown the same word is an error.
            check_word(element, pointer, "action", ACTION_WORDS, "action",
                       "the button only logs that it was pressed");
        }
        // The colours and the font are read only where customises_button_look says that the
        // options change the look; the padding below is read for each button.
        if (customises_button_look(options)) {
            font_override(options, [] { return StyleFont{}; });
            record(at_options, options);
            for (const char* key :
                 {"foreground", "background", "background_active", "background_disabled"}) {
                check_colour(options, at_options, key, Default::where_absent);
            }
            check_button_contrast(options, at_options);
        }
        read_button_padding(options);
        record(at_options, options);
        read_default_button(element);
        record(pointer, element);
        // The reason for a refusal is dropped: the faults that check_press adds or records by
        // itself are enough for a button. Only the countdown reports the refusal too.
        check_press(element, options, pointer);
    }

    // What the dialog logs only when a button, or the countdown, presses, read as the press
    // reads it; and why the press would do nothing, where it would.
    std::optional<std::string> check_press(const Json& element, const Json& options,
                                           const std::string& pointer) {
        const std::string at_options = pointer + "/options";
        const Json* action = find_key(element, "action");
        // Anything but a string becomes "", which matches none of the named actions and so reaches
        // the last branch, where it is refused.
        const std::string word = action && action->is_string() ? action->get<std::string>() : "";
        std::optional<std::string> refusal;
        if (word == "reboot") {
            // A missing timeout is checked as a 0 that was written, so both take the same path
            // through read_reboot_delay. The static value gives the reference below something
            // lasting to refer to.
            static const Json no_timeout(0);
            const Json* timeout = find_key(options, "timeout");
            const Json& delay = timeout ? *timeout : no_timeout;
            if (!read_reboot_delay(delay)) refusal = refused_delay(delay);
            record(at_options, options);
        } else if (word == "answer_to_server") {
            read_string(element, "name", Default::where_absent);
            record(pointer, element);
        } else if (word == "open_url") {
            const Json* given = find_key(options, "url");
            if (given == nullptr) {
                // There is no key to log about, so the problem is added directly and placed at the
                // element. A url that is present but unusable goes through the log instead and is
                // placed at the key.
                add(pointer, "error", "No url to open");
                refusal = refused_url(nullptr);
            } else if (auto url = read_string(options, "url", Default::where_absent);
                       !url || !platform::is_web_address(*url)) {
                // Logged by hand only for a string, because read_string accepts any string and
                // knows nothing of addresses. Without a string, the read itself has dealt with the
                // value.
                if (url) log_invalid("url", Json(*url), "an http or https address");
                refusal = refused_url(given);
            }
            record(at_options, options);
        } else if (!is_action_word(action)) {
            // Known actions without a branch of their own come past this test with no refusal, as
            // nothing about them can be checked before the press.
            refusal = refused_action(action);
        }
        return refusal;
    }

    // Reads the ending and the update source first and records them at the top level, so that
    // their errors don't end up under /countdown.
    void check_ending_and_countdown(const Json& description) {
        read_answer_ending(description);
        read_updates_source(description);
        record("", description);
        const Json* countdown = find_key(description, "countdown");
        // Without an object there are no keys to check. The read is still made, so that a
        // countdown of the wrong type gets its error, placed from the top level where the
        // "countdown" key itself is.
        if (countdown == nullptr || !countdown->is_object()) {
            read_countdown(description);
            record("", description);
            return;
        }
        check_keys(*countdown, "/countdown", COUNTDOWN_KEYS);
        const std::optional<Countdown> read = read_countdown(description);
        // Recorded with the countdown as the object, so that a message about "seconds" finds that
        // key and is placed at /countdown/seconds; looked up in the description it would fall back
        // to the top.
        record("/countdown", *countdown);
        check_english(*countdown, "/countdown", "text", Default::where_absent);
        if (!read) {
            // Passes true since no countdown was read at all. check_zero still demands a written
            // 0, so a negative number or a string isn't called unset.
            check_zero(*countdown, "/countdown", "seconds", true, "the dialog sets no timer",
                       LONGEST_COUNTDOWN);
            // The one remaining quiet case: no seconds key at all. With the key there, the zero
            // check or the read's own error speaks for it.
            if (!find_key(*countdown, "seconds")) {
                add("/countdown", "warning",
                    "A countdown without seconds: the dialog sets no timer",
                    "give it \"seconds\": 300");
            }
            return;
        }
        // Without a `then` in the description there is no such pointer to place a problem at, so
        // what concerns the action is placed at the countdown.
        const std::string pointer = find_key(*countdown, "then") ? "/countdown/then" : "/countdown";
        const Json& then = *read->then;
        check_keys(then, pointer, COUNTDOWN_THEN_KEYS);
        const Json& options = read_object(then, "options", Default::where_absent);
        record(pointer, then);
        check_keys(options, pointer + "/options", COUNTDOWN_THEN_OPTION_KEYS);
        // The countdown presses as a button does, so the same check runs. It can add its own error
        // for a detail, such as a missing url, beside the refusal reported below.
        const std::optional<std::string> refusal = check_press(then, options, pointer);
        if (!refusal) return;
        // The dialog logs the refusal when the countdown ends. An unknown action is placed at
        // the action, with the nearest word as the likely fix.
        const Json* action = find_key(then, "action");
        // Only an action that is present can be unknown. An absent one, or a known one refused for
        // its url or timeout, is placed at the whole `then` and gets no suggestion.
        const bool unknown = action && !is_action_word(action);
        add(unknown ? pointer + "/action" : pointer, "error", countdown_refusal_message(*refusal),
            unknown && action->is_string()
                ? nearest_word(action->get_ref<const std::string&>(), ACTION_WORDS)
                : "");
    }

    // Looks for one source: a url that is a string wins, and then the file is neither read nor
    // checked. No picture is loaded here; the address is judged by its form and the file by
    // whether it exists.
    void check_image(const Json& element, const Json& options, const std::string& pointer) {
        check_keys(element, pointer, IMAGE_KEYS);
        check_keys(options, pointer + "/options", IMAGE_OPTION_KEYS);
        check_shown_text(options, pointer + "/options", "alt", Default::where_unset);
        std::optional<std::string> url = read_string(element, "url", Default::where_unset);
        std::optional<std::string> file;
        if (url) {
            if (!platform::is_web_address(*url)) {
                add(pointer + "/url", "error", "Unable to load image " + *url,
                    platform::web_address_fault(*url));
            }
        } else {
            file = read_string(element, "file", Default::where_unset);
        }
        record(pointer, element);
        if (file) {
            std::error_code error;
            // A relative name is looked up from the description's folder: "pics/a.png" in "forms"
            // becomes "forms/pics/a.png", while an absolute path replaces the folder. The
            // error_code form gives false where the lookup fails instead of throwing.
            if (!std::filesystem::is_regular_file(folder_ / *file, error)) {
                add(pointer + "/file", "warning",
                    "No picture file " + *file + " beside the description",
                    "the dialog shows \"Unable to show image " + *file + "\"");
            }
        } else if (!url && !find_key(element, "url") && !find_key(element, "file")) {
            // Only for an image with neither key. A url or file that is there but unusable is left
            // to the errors above, so that it isn't called missing as well.
            add(pointer, "warning", "No image source found", "give the image a url or a file");
        }
    }

    // The name is compared with the earlier ones only after the element's errors are recorded, and
    // the options come last with their own pointer.
    void check_input(const Json& element, const Json& options, const std::string& pointer) {
        check_keys(element, pointer, INPUT_KEYS);
        read_input_text(element);
        Json name = read_input_name(element);
        record(pointer, element);
        check_answer_name(element, name, pointer);
        const std::string at_options = pointer + "/options";
        check_keys(options, at_options, INPUT_OPTION_KEYS);
        const InputRules rules = read_input_rules(options);
        check_shown_text(options, at_options, "label", Default::where_unset);
        read_secret(options);
        record(at_options, options);
        check_shown_text(options, at_options, "message", Default::where_unset);
        check_shown_text(options, at_options, "placeholder", Default::where_unset);
        // The rule left empty shows that the limit is unset, and the written 0 tells it apart from
        // an input that never asked for a limit.
        check_zero(options, at_options, "max_length", !rules.max_length,
                   "the text has no length limit", LARGEST_MAX_LENGTH);
    }

    void check_input_kind(std::string_view kind, const Json& element, const Json& options,
                          const std::string& pointer) {
        const std::string at_options = pointer + "/options";
        Json name = read_input_name(element);
        if (kind == "checkbox") {
            check_keys(element, pointer, CHECKBOX_KEYS);
            check_shown_text(element, pointer, "text", Default::where_unset);
            read_checkbox_value(element);
        } else if (kind == "choice") {
            check_keys(element, pointer, CHOICE_KEYS);
            check_keys(options, at_options, CHOICE_OPTION_KEYS);
            const Json* entries = find_key(element, "values");
            const std::vector<ChoiceValue> values =
                read_choice_values(element, [&](std::size_t index) {
                    record(pointer + "/values/" + std::to_string(index), (*entries)[index]);
                });
            record(pointer, element);
            // Needs the entries read above, as a selected value makes sense only against the
            // values that the choice offers.
            read_choice_selection(element, values);
            record(pointer, element);
            check_entry_texts(element, pointer);
            read_choice_style(options);
            read_required(options);
            check_shown_text(options, at_options, "label", Default::where_unset);
            record(at_options, options);
            check_shown_text(options, at_options, "message", Default::where_unset);
        } else {
            check_keys(element, pointer, TEXTAREA_KEYS);
            check_keys(options, at_options, TEXTAREA_OPTION_KEYS);
            read_input_text(element);
            record(pointer, element);
            const long long lines = read_textarea_lines(options);
            check_shown_text(options, at_options, "label", Default::where_unset);
            record(at_options, options);
            // A 0 comes back as the default height, so that is what the read is tested for. An
            // area that asks for exactly the default number of lines passes, because check_zero
            // then finds a value other than 0.
            check_zero(options, at_options, "lines", lines == DEFAULT_TEXTAREA_LINES,
                       "the area is " + std::to_string(DEFAULT_TEXTAREA_LINES) + " lines high",
                       LARGEST_TEXTAREA_LINES);
        }
        record(pointer, element);
        check_answer_name(element, name, pointer);
    }

    // The translated texts of a choice's entries, which read_choice_values has read.
    void check_entry_texts(const Json& element, const std::string& pointer) {
        const Json* values = find_key(element, "values");
        if (values == nullptr || !values->is_array()) return;
        std::size_t index = 0;
        for (const Json& entry : *values) {
            const std::string at = pointer + "/values/" + std::to_string(index++);
            const Json* answer = find_key(entry, "answer");
            // Only entries written as an object with a string answer are looked at for an English
            // text. The index is counted for the skipped ones too, so the pointers stay right.
            if (answer && answer->is_string()) {
                check_english(entry, at, "text", Default::where_absent);
            }
        }
    }

    void check_answer_name(const Json& element, const Json& name, const std::string& pointer) {
        // A name is a scalar, and its JSON text tells it apart from every other.
        if (!input_names_.insert(to_answer_text(name)).second) {
            add(find_key(element, "name") ? pointer + "/name" : pointer, "warning",
                "The input name " + message_text(&name) + " is used twice",
                "only the text of the later input is answered");
        }
    }

    // The folder that relative picture files are looked up from.
    std::filesystem::path folder_;
    // A view of the caller's string, which has to stay alive and unchanged for the whole walk, as
    // deferred elements are built from it.
    std::string_view text_;
    // Null when accessibility isn't asked for. Not owned: its problems stay with it, and the
    // caller collects them after the walk.
    AccessibilityWalk* accessibility_;
    // Opened with the Walker and kept to its end, so the lines of each read made during the walk
    // land here.
    logger::Capture capture_;
    std::vector<Problem> problems_;
    // The ids of the elements checked so far, as the dialog builds them.
    std::unordered_set<std::string> ids_;
    std::unordered_set<std::string> input_names_;
    // Both are set by check_window_contrast and must not be read before it has run.
    Shown window_foreground_;
    Shown window_background_;
};

// Built from the same tables that the walk checks against, so the two can't drift apart. A kind
// added to the walk needs its line here as well; nothing ties the lists together.
constexpr KnownKeys KNOWN_KEYS[] = {
    {"description", ALL_TOP_KEYS},
    {"options", ALL_WINDOW_OPTION_KEYS},
    {"text", TEXT_KEYS},
    {"text options", TEXT_OPTION_KEYS},
    {"button", ALL_BUTTON_KEYS},
    {"button options", BUTTON_OPTION_KEYS},
    {"image", IMAGE_KEYS},
    {"image options", IMAGE_OPTION_KEYS},
    {"horizontal", SEPARATOR_KEYS},
    {"vertical", SEPARATOR_KEYS},
    {"horizontal_layout", ROW_KEYS},
    {"input", INPUT_KEYS},
    {"countdown", COUNTDOWN_KEYS},
    {"countdown then", COUNTDOWN_THEN_KEYS},
    {"countdown then options", COUNTDOWN_THEN_OPTION_KEYS},
    {"input options", INPUT_OPTION_KEYS},
    {"checkbox", CHECKBOX_KEYS},
    {"choice", CHOICE_KEYS},
    {"choice options", CHOICE_OPTION_KEYS},
    {"textarea", TEXTAREA_KEYS},
    {"textarea options", TEXTAREA_OPTION_KEYS},
    {"progress", PROGRESS_KEYS},
};

}  // namespace

// The span refers to a constant array that lasts as long as the program, so callers may keep it.
std::span<const KnownKeys> known_keys() {
    return KNOWN_KEYS;
}

// Ends in one of three ways: an unreadable file gives a single error and readable set to false, a
// description that is no object gives a single error, and anything else is walked. `text` has to
// live through the whole function, since the Walker, the accessibility walk and the search for
// places all read it.
CheckReport check_description(const std::string& path, bool accessibility) {
    CheckReport report;
    std::vector<std::string> details;
    std::string text;
    std::optional<Json> description;
    std::optional<ParseFault> fault;
    {
        // The block ends this capture before the Walker opens its own. What went wrong in the
        // reading comes back through `details` and `fault` instead.
        logger::Capture quiet;
        description = read_description(path, details, &text, &fault, true);
    }
    if (!description) {
        report.readable = false;
        for (std::string& detail : details) detail = logger::line_text(detail, false);
        Problem unreadable{"",      {},
                           "error", logger::line_text("Unable to load user_context_data " + path),
                           {},      details};
        // The place is the checker's own, worked out from the byte where the parser stopped.
        if (fault) {
            // With a fault, the parser's reason replaces the details from the read, and the
            // problem gets a place and perhaps a hint. Without one, as where nothing could be
            // parsed, the details stay and there is no place.
            SyntaxFault explained = explain_syntax_fault(text, *fault);
            unreadable.place = explained.place;
            unreadable.hint = logger::line_text(explained.hint);
            unreadable.details = {logger::line_text(fault->reason, false)};
        }
        report.problems.push_back(std::move(unreadable));
        return report;
    }
    if (!description->is_object()) {
        report.problems.push_back({"", {}, "error", "Invalid user_context_data " + path, {}, {}});
    } else {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        AccessibilityWalk walk(text);
        report.problems =
            Walker(folder.empty() ? "." : folder, text, accessibility ? &walk : nullptr)
                .check(*description);
        // Appended behind the checker's own problems; the sort below puts them where they belong.
        // Without the accessibility check the walk was never used and its list is empty.
        for (Problem& problem : walk.problems) report.problems.push_back(std::move(problem));
    }
    // Placed after the walk, and only where there is something to show: a clean description
    // costs no second look at its text.
    std::unordered_set<std::string> wanted;
    // A set, because several problems can share a pointer and its place has to be found just once.
    for (const Problem& problem : report.problems) wanted.insert(problem.pointer);
    if (wanted.empty()) return report;
    const auto places = value_places(text, wanted);
    for (Problem& problem : report.problems) {
        // A pointer without a value in the text, such as one to a key that isn't written, isn't
        // found, and its problem keeps the empty place it had.
        if (auto found = places.find(problem.pointer); found != places.end()) {
            problem.place = found->second;
        }
    }
    // Sorted by line and then column. The sort is stable, so problems at the same place keep the
    // order in which they were found: the checker's first, then those for accessibility.
    std::stable_sort(report.problems.begin(), report.problems.end(),
                     [](const Problem& a, const Problem& b) {
                         return std::pair(a.place.line, a.place.column) <
                                std::pair(b.place.line, b.place.column);
                     });
    return report;
}
