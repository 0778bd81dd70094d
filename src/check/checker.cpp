#include "check/checker.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <span>
#include <string_view>
#include <unordered_set>

#include "check/colour_names.hpp"
#include "core/description.hpp"
#include "core/fonts.hpp"
#include "core/input_readings.hpp"
#include "core/keys.hpp"
#include "core/languages.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "platform/platform.hpp"

namespace {

using Keys = std::span<const std::string_view>;

constexpr std::string_view TOP_KEYS[] = {"title",        "window_width", "window_height",
                                         "status_label", "options",      "elements"};
constexpr std::string_view WINDOW_OPTION_KEYS[] = {
    "background",     "foreground", "v_scrollbar",        "h_scrollbar",
    "window_topmost", "position",   "no_window_decorator"};
constexpr std::string_view POSITIONS[] = {"bottom_right", "center"};

constexpr std::string_view KINDS[] = {"text", "button", "image", "horizontal", "vertical",
                                      "horizontal_layout", "input",
                                      // Inputs beyond the single-line text:
                                      "checkbox", "choice", "textarea"};
constexpr std::string_view TEXT_KEYS[] = {"type", "options", "text"};
constexpr std::string_view TEXT_OPTION_KEYS[] = {
    "style",    "padding",   "foreground", "background", "font",
    "fontsize", "fontstyle", "fontweight", "wraplength", "justify"};
constexpr std::string_view BUTTON_KEYS[] = {"type", "options", "text",  "action",
                                            "name", "value",   "button"};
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
constexpr std::string_view IMAGE_KEYS[] = {"type", "options", "url", "file"};
constexpr std::string_view SEPARATOR_KEYS[] = {"type", "options"};
constexpr std::string_view ROW_KEYS[] = {"type", "options", "elements"};
constexpr std::string_view INPUT_KEYS[] = {"type", "options", "name", "value"};
// Checked inputs, checkboxes, choices and text areas.
constexpr std::string_view INPUT_OPTION_KEYS[] = {"required",    "pattern", "message",
                                                  "placeholder", "secret",  "max_length"};
constexpr std::string_view CHECKBOX_KEYS[] = {"type", "options", "name", "text", "value"};
constexpr std::string_view CHOICE_KEYS[] = {"type", "options", "name", "values", "value"};
constexpr std::string_view CHOICE_OPTION_KEYS[] = {"style", "required", "message"};
constexpr std::string_view TEXTAREA_KEYS[] = {"type", "options", "name", "value"};
constexpr std::string_view TEXTAREA_OPTION_KEYS[] = {"lines"};

// Two lists of keys as one.
template <std::size_t A, std::size_t B>
constexpr std::array<std::string_view, A + B> joined(const std::string_view (&a)[A],
                                                     const std::string_view (&b)[B]) {
    std::array<std::string_view, A + B> all{};
    std::copy(std::begin(a), std::end(a), all.begin());
    std::copy(std::begin(b), std::end(b), all.begin() + A);
    return all;
}

// The countdown and the answer's ending key; the keyboard option; the button that Return
// presses.
constexpr std::string_view COUNTDOWN_TOP_KEYS[] = {"countdown", "answer_ending"};
constexpr auto ALL_TOP_KEYS = joined(TOP_KEYS, COUNTDOWN_TOP_KEYS);
constexpr std::string_view KEYBOARD_OPTION_KEYS[] = {"keyboard"};
constexpr auto ALL_WINDOW_OPTION_KEYS = joined(WINDOW_OPTION_KEYS, KEYBOARD_OPTION_KEYS);
constexpr std::string_view DEFAULT_BUTTON_KEYS[] = {"default"};
constexpr auto ALL_BUTTON_KEYS = joined(BUTTON_KEYS, DEFAULT_BUTTON_KEYS);
// The countdown, its `then` (what a button with these keys does) and the options that the
// actions read.
constexpr std::string_view COUNTDOWN_KEYS[] = {"seconds", "text", "then"};
constexpr std::string_view COUNTDOWN_THEN_KEYS[] = {"action", "name", "value", "button", "options"};
constexpr std::string_view COUNTDOWN_THEN_OPTION_KEYS[] = {"timeout", "url"};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The known word nearest `word`, when it is near enough to be what was meant.
std::string nearest(std::string_view word, Keys known) {
    std::string best;
    std::size_t best_distance = std::max<std::size_t>(2, word.size() / 3) + 1;
    for (std::string_view candidate : known) {
        // The lengths' difference is the fewest edits: a word far longer than every known one
        // (a hostile key of megabytes) is never measured.
        const std::size_t apart = word.size() > candidate.size() ? word.size() - candidate.size()
                                                                 : candidate.size() - word.size();
        if (apart >= best_distance) continue;
        std::size_t distance = edit_distance(lower(word), lower(candidate));
        if (distance < best_distance) {
            best_distance = distance;
            best = candidate;
        }
    }
    return best.empty() ? best : "did you mean \"" + best + "\"?";
}

bool is_hex_colour(std::string_view text) {
    if (text.empty() || text[0] != '#') return false;
    text.remove_prefix(1);
    return (text.size() == 3 || text.size() == 6 || text.size() == 9 || text.size() == 12) &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Tk's name rule: letter case doesn't count, and a blank may stand where two words of the
// name meet ("alice blue" for "aliceBlue"); a number after the name picks one of its variants.
bool is_named_colour(std::string_view text) {
    for (const TkColourName& colour : TK_COLOUR_NAMES) {
        std::size_t at = 0;
        bool matched = true;
        for (std::size_t i = 0; i < colour.name.size(); ++i) {
            const char c = colour.name[i];
            if (i > 0 && std::isupper(static_cast<unsigned char>(c)) && at < text.size() &&
                text[at] == ' ') {
                ++at;
            }
            if (at >= text.size() || std::tolower(static_cast<unsigned char>(text[at])) !=
                                         std::tolower(static_cast<unsigned char>(c))) {
                matched = false;
                break;
            }
            ++at;
        }
        if (!matched) continue;
        const std::string_view number = text.substr(at);
        if (number.empty()) return true;
        if (!std::all_of(number.begin(), number.end(),
                         [](char c) { return c >= '0' && c <= '9'; }) ||
            number.size() > 3) {
            continue;
        }
        const int variant = std::stoi(std::string(number));
        const bool gray = colour.variants == 8;  // gray and grey: 0 to 100
        if (gray ? variant <= 100 : (number[0] != '0' && variant <= colour.variants)) return true;
    }
    return false;
}

class Walker {
  public:
    explicit Walker(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::vector<Problem> check(const Json& description) {
        check_keys(description, "", ALL_TOP_KEYS);
        check_shown_text(description, "", "title", Default::where_absent);
        read_window_size(description, "window_width", 0);
        read_window_size(description, "window_height", 0);
        check_shown_text(description, "", "status_label", Default::where_absent);
        const Json& options = read_object(description, "options", Default::where_absent);
        const Json& elements = read_array(description, "elements", Default::where_absent);
        record("", description);
        check_window_options(options);
        check_elements(elements, "/elements", 0);
        check_ending_and_countdown(description);
        return std::move(problems_);
    }

  private:
    void add(const std::string& pointer, std::string severity, std::string message,
             std::string hint = {}) {
        problems_.push_back(
            {pointer, {}, std::move(severity), std::move(message), std::move(hint), {}});
    }

    // The ERROR lines that the reads since the last call logged, each placed at the key that
    // its message names where `object` has that key, else at `object` itself.
    void record(const std::string& pointer, const Json& object) {
        for (std::string& message : capture_.take()) {
            std::string at = pointer;
            // "Invalid {key} ..." and "Unknown {key} ..." name the key they are about.
            if (message.starts_with("Invalid ") || message.starts_with("Unknown ")) {
                const std::size_t end = message.find(' ', 8);
                const std::string key = message.substr(8, end - 8);
                if (find_key(object, key)) at.append("/").append(pointer_token(key));
            }
            add(at, "error", std::move(message));
        }
    }

    void check_keys(const Json& object, const std::string& pointer, Keys known) {
        if (!object.is_object()) return;
        for (const auto& [key, value] : object.items()) {
            if (std::find(known.begin(), known.end(), key) != known.end()) continue;
            const Json shown_key(key);  // cut in the message as every value is
            add(pointer + "/" + pointer_token(key), "warning",
                "Unknown key \"" + message_text(&shown_key) + "\": the dialog ignores it",
                nearest(key, known));
        }
    }

    void check_word(const Json& object, const std::string& pointer, std::string_view key,
                    Keys known, std::string_view what, std::string_view effect) {
        const Json* value = value_of(object, key, Default::where_unset);
        if (value == nullptr) return;
        if (value->is_string() && std::find(known.begin(), known.end(),
                                            value->get_ref<const std::string&>()) != known.end()) {
            return;
        }
        add(pointer + "/" + std::string(key), "warning",
            "Unknown " + std::string(what) + " " + message_text(value) + ": " + std::string(effect),
            value->is_string() ? nearest(value->get_ref<const std::string&>(), known) : "");
    }

    // A shown text reads as the dialog reads it. A translated one without an English entry is
    // shown in its first entry's language to every user whose language it lacks, which is
    // seldom what its author meant.
    void check_shown_text(const Json& object, const std::string& pointer, std::string_view key,
                          Default rule) {
        read_shown_text(object, key, rule);
        record(pointer, object);
        const Json* value = value_of(object, key, rule);
        if (value == nullptr || !is_translated_text(*value)) return;
        for (const auto& [tag, text] : value->items()) {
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
        std::optional<std::string> colour = read_string(object, key, rule);
        if (colour && !is_hex_colour(*colour) && !is_named_colour(*colour)) {
            log_invalid(key, Json(*colour), expected);
        }
        record(pointer, object);
    }

    void check_window_options(const Json& options) {
        check_keys(options, "/options", ALL_WINDOW_OPTION_KEYS);
        for (const char* key : {"background", "foreground"}) {
            check_colour(options, "/options", key, Default::where_absent);
        }
        read_string(options, "position", Default::where_unset);
        read_keyboard_option(options);
        record("/options", options);
        if (const Json* position = find_key(options, "position");
            position && position->is_string()) {
            check_word(options, "/options", "position", POSITIONS, "position",
                       "the window stays where the system puts it");
        }
    }

    void check_elements(const Json& elements, const std::string& pointer, int depth) {
        std::size_t index = 0;
        for (const Json& element : elements) {
            check_element(element, pointer + "/" + std::to_string(index++), depth);
        }
    }

    void check_element(const Json& element, const std::string& pointer, int depth) {
        static const Json no_options = Json::object();
        const Json& options = element.is_object()
                                  ? read_object(element, "options", Default::where_absent)
                                  : no_options;
        record(pointer, element);
        const Json* type = find_key(element, "type");
        std::string_view kind;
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
            check_image(element, pointer);
        } else if (kind == "horizontal" || kind == "vertical") {
            check_keys(element, pointer, SEPARATOR_KEYS);
        } else if (kind == "horizontal_layout") {
            check_keys(element, pointer, ROW_KEYS);
            if (depth == MAX_ROW_DEPTH) {
                add(pointer, "error", row_depth_message());
                return;
            }
            const Json& elements = read_array(element, "elements", Default::where_absent);
            record(pointer, element);
            check_elements(elements, pointer + "/elements", depth + 1);
        } else if (kind == "input") {
            check_input(element, options, pointer);
        } else if (kind == "checkbox" || kind == "choice" || kind == "textarea") {
            check_input_kind(kind, element, options, pointer);
        } else {
            add(type ? pointer + "/type" : pointer, "error", unknown_type_message(element),
                type && type->is_string() ? nearest(type->get_ref<const std::string&>(), KINDS)
                                          : "");
        }
    }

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
        font_override(options, [] { return StyleFont{}; });
        read_wrap_length(options);
        read_justification(options);
        record(at_options, options);
    }

    void check_button(const Json& element, const Json& options, const std::string& pointer) {
        const std::string at_options = pointer + "/options";
        check_keys(element, pointer, ALL_BUTTON_KEYS);
        check_keys(options, at_options, BUTTON_OPTION_KEYS);
        check_shown_text(element, pointer, "text", Default::where_absent);
        const Json* action = find_key(element, "action");
        if (action) {
            check_word(element, pointer, "action", ACTION_WORDS, "action",
                       "the button only logs that it was pressed");
        }
        if (customises_button_look(options)) {
            font_override(options, [] { return StyleFont{}; });
            record(at_options, options);
            for (const char* key :
                 {"foreground", "background", "background_active", "background_disabled"}) {
                check_colour(options, at_options, key, Default::where_absent);
            }
        }
        read_button_padding(options);
        record(at_options, options);
        read_default_button(element);
        record(pointer, element);
        check_press(element, options, pointer);
    }

    // What the dialog logs only when a button, or the countdown, presses.
    void check_press(const Json& element, const Json& options, const std::string& pointer) {
        const std::string at_options = pointer + "/options";
        const Json* action = find_key(element, "action");
        const std::string word = action && action->is_string() ? action->get<std::string>() : "";
        if (word == "reboot") {
            static const Json no_timeout(0);
            const Json* timeout = find_key(options, "timeout");
            read_reboot_delay(timeout ? *timeout : no_timeout);
            record(at_options, options);
        } else if (word == "answer_to_server") {
            read_string(element, "name", Default::where_absent);
            record(pointer, element);
        } else if (word == "open_url") {
            if (find_key(options, "url") == nullptr) {
                add(pointer, "error", "No url to open");
            } else if (auto url = read_string(options, "url", Default::where_absent);
                       url && !platform::is_web_address(*url)) {
                log_invalid("url", Json(*url), "an http or https address");
            }
            record(at_options, options);
        }
    }

    void check_ending_and_countdown(const Json& description) {
        read_answer_ending(description);
        record("", description);
        const Json* countdown = find_key(description, "countdown");
        if (countdown == nullptr || !countdown->is_object()) {
            read_countdown(description);
            record("", description);
            return;
        }
        check_keys(*countdown, "/countdown", COUNTDOWN_KEYS);
        const std::optional<Countdown> read = read_countdown(description);
        record("/countdown", *countdown);
        if (!read) {
            if (!find_key(*countdown, "seconds")) {
                add("/countdown", "warning",
                    "A countdown without seconds: the dialog sets no timer",
                    "give it \"seconds\": 300");
            }
            return;
        }
        const std::string pointer = find_key(*countdown, "then") ? "/countdown/then" : "/countdown";
        const Json& then = *read->then;
        check_keys(then, pointer, COUNTDOWN_THEN_KEYS);
        const Json& options = read_object(then, "options", Default::where_absent);
        record(pointer, then);
        check_keys(options, pointer + "/options", COUNTDOWN_THEN_OPTION_KEYS);
        if (find_key(then, "action")) {
            check_word(then, pointer, "action", ACTION_WORDS, "action",
                       "the countdown only logs that it pressed");
        }
        check_press(then, options, pointer);
    }

    void check_image(const Json& element, const std::string& pointer) {
        check_keys(element, pointer, IMAGE_KEYS);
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
            if (!std::filesystem::is_regular_file(folder_ / *file, error)) {
                add(pointer + "/file", "warning",
                    "No picture file " + *file + " beside the description",
                    "the dialog shows \"Unable to show image " + *file + "\"");
            }
        } else if (!url && !find_key(element, "url") && !find_key(element, "file")) {
            add(pointer, "warning", "No image source found", "give the image a url or a file");
        }
    }

    void check_input(const Json& element, const Json& options, const std::string& pointer) {
        check_keys(element, pointer, INPUT_KEYS);
        read_input_text(element);
        Json name = read_input_name(element);
        record(pointer, element);
        check_answer_name(element, name, pointer);
        const std::string at_options = pointer + "/options";
        check_keys(options, at_options, INPUT_OPTION_KEYS);
        read_input_rules(options);
        read_shown_text(options, "message");
        read_shown_text(options, "placeholder");
        read_secret(options);
        record(at_options, options);
    }

    void check_input_kind(std::string_view kind, const Json& element, const Json& options,
                          const std::string& pointer) {
        const std::string at_options = pointer + "/options";
        Json name = read_input_name(element);
        if (kind == "checkbox") {
            check_keys(element, pointer, CHECKBOX_KEYS);
            read_shown_text(element, "text");
            read_checkbox_value(element);
        } else if (kind == "choice") {
            check_keys(element, pointer, CHOICE_KEYS);
            check_keys(options, at_options, CHOICE_OPTION_KEYS);
            read_choice_selection(element, read_choice_values(element));
            record(pointer, element);
            read_choice_style(options);
            read_required(options);
            read_shown_text(options, "message");
            record(at_options, options);
        } else {
            check_keys(element, pointer, TEXTAREA_KEYS);
            check_keys(options, at_options, TEXTAREA_OPTION_KEYS);
            read_input_text(element);
            record(pointer, element);
            read_textarea_lines(options);
            record(at_options, options);
        }
        record(pointer, element);
        check_answer_name(element, name, pointer);
    }

    void check_answer_name(const Json& element, const Json& name, const std::string& pointer) {
        // A name is a scalar, and its JSON text tells it apart from every other.
        if (!input_names_.insert(to_answer_text(name)).second) {
            add(find_key(element, "name") ? pointer + "/name" : pointer, "warning",
                "The input name " + message_text(&name) + " is used twice",
                "only the text of the later input is answered");
        }
    }

    std::filesystem::path folder_;
    logger::Capture capture_;
    std::vector<Problem> problems_;
    std::unordered_set<std::string> input_names_;
};

constexpr KnownKeys KNOWN_KEYS[] = {
    {"description", ALL_TOP_KEYS},
    {"options", ALL_WINDOW_OPTION_KEYS},
    {"text", TEXT_KEYS},
    {"text options", TEXT_OPTION_KEYS},
    {"button", ALL_BUTTON_KEYS},
    {"button options", BUTTON_OPTION_KEYS},
    {"image", IMAGE_KEYS},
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
};

}  // namespace

std::span<const KnownKeys> known_keys() {
    return KNOWN_KEYS;
}

CheckReport check_description(const std::string& path) {
    CheckReport report;
    std::vector<std::string> details;
    std::string text;
    std::optional<Json> description;
    {
        logger::Capture quiet;
        description = read_description(path, details, &text);
    }
    if (!description) {
        report.readable = false;
        report.problems.push_back(
            {"", {}, "error", "Unable to load user_context_data " + path, {}, details});
        return report;
    }
    if (!description->is_object()) {
        report.problems.push_back({"", {}, "error", "Invalid user_context_data " + path, {}, {}});
    } else {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        report.problems = Walker(folder.empty() ? "." : folder).check(*description);
    }
    // Placed after the walk, and only where there is something to show: a clean description
    // costs no second look at its text.
    std::unordered_set<std::string> wanted;
    for (const Problem& problem : report.problems) wanted.insert(problem.pointer);
    if (wanted.empty()) return report;
    const auto places = value_places(text, wanted);
    for (Problem& problem : report.problems) {
        if (auto found = places.find(problem.pointer); found != places.end()) {
            problem.place = found->second;
        }
    }
    std::stable_sort(report.problems.begin(), report.problems.end(),
                     [](const Problem& a, const Problem& b) {
                         return std::pair(a.place.line, a.place.column) <
                                std::pair(b.place.line, b.place.column);
                     });
    return report;
}
