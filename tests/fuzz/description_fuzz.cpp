// libFuzzer target: the description reader, the typed reads, the element readings, the choice
// of a translation and the answer writer, whatever the bytes. The reader must agree with
// nlohmann's own parser but where it reads more; every text it takes is written back, read
// again and compared (iteratively) with what was read first; every key of every object goes
// through the typed reads, every object through the element readings as options and element
// alike (a `pattern` checks the object's strings) and, where it is a translated text, through
// the choice of its entry; what they log must be valid UTF-8, one line per message.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/answer_record.hpp"
#include "core/input_readings.hpp"
#include "core/json.hpp"
#include "core/keys.hpp"
#include "core/languages.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "core/utf8.hpp"
#include "fuzz_checks.hpp"

namespace {

// The keys of an object that go through the reads, and the record's size: a description has a
// few dozen keys, and both look keys up one by one.
constexpr std::size_t MOST_KEYS = 64;

using fuzz::check;

bool is_ascii_line(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F || c == '\n' || c == '\r') return false;
    }
    return true;
}

// Every typed read of the first keys, under both default rules.
void read_keys(const Json& object) {
    std::size_t read = 0;
    for (auto member = object.begin(); member != object.end() && read++ < MOST_KEYS; ++member) {
        const std::string& key = member.key();
        for (Default rule : {Default::where_absent, Default::where_unset}) {
            read_string(object, key, rule);
            read_whole_number(object, key, rule, 1, 32767);
            read_number(object, key, rule, -100000, 100000);
            read_object(object, key, rule);
            read_array(object, key, rule);
        }
        is_set(find_key(object, key));
        display_text(&member.value());
    }
}

// The object's strings, checked against its `pattern`.
void check_texts(const Json& object) {
    const InputRules rules = read_input_rules(object);
    std::size_t checked = 0;
    for (auto member = object.begin(); member != object.end() && checked++ < MOST_KEYS; ++member) {
        if (member.value().is_string()) {
            is_valid_text(rules, member.value().get_ref<const std::string&>());
        }
    }
}

// The entry of a translated text for this user, and for users who prefer its own tags (in
// reverse order, so that the choice is no first entry), and "en".
void choose_entries(const Json& object) {
    if (!is_translated_text(object)) return;
    const std::string shown = translation_for_user(object);
    check(std::any_of(
              object.begin(), object.end(),
              [&](const Json& entry) { return entry.get_ref<const std::string&>() == shown; }),
          "a translation that is none of the entries");
    std::vector<std::string_view> tags;
    std::vector<std::string> preferred;
    for (auto member = object.begin(); member != object.end() && tags.size() < MOST_KEYS;
         ++member) {
        tags.push_back(member.key());
        preferred.insert(preferred.begin(), member.key());
    }
    check(choose_translation(preferred, tags) < tags.size(), "a translation beyond the entries");
    check(choose_translation({}, tags) < tags.size(), "a translation beyond the entries");
}

// What an element or its options give, read from every object.
void read_as_element(const Json& object) {
    check_texts(object);
    read_choice_selection(object, read_choice_values(object));
    read_choice_style(object);
    read_textarea_lines(object);
    read_checkbox_value(object);
    read_secret(object);
    read_input_message(object, true);
    for (const char* key : {"placeholder", "label", "alt"}) {
        read_shown_text(object, key, Default::where_unset);
    }
    read_input_text(object);
    read_input_name(object);
    read_countdown(object);
    read_answer_ending(object);
    read_text_style(object);
    read_text_padding(object);
    read_wrap_length(object);
    read_justification(object);
    read_button_padding(object);
    customises_button_look(object);
    read_keyboard_option(object);
    read_default_button(object);
    read_window_size(object, "window_width", 720);
    const ProgressSettings progress = read_progress(object);
    check(progress.maximum > 0 && std::isfinite(progress.maximum), "a progress maximum above 0");
    check(!progress.value || (*progress.value >= 0 && *progress.value <= progress.maximum),
          "a progress value within 0..maximum");
    progress_percentage(progress.value.value_or(0), progress.maximum);
    unknown_type_message(object);
    choose_entries(object);
}

// The objects of the tree, found without recursion.
std::vector<const Json*> objects_in(const Json& root) {
    std::vector<const Json*> objects;
    std::vector<const Json*> pending{&root};
    while (!pending.empty()) {
        const Json* value = pending.back();
        pending.pop_back();
        if (value->is_object()) objects.push_back(value);
        if (value->is_structured()) {
            for (const Json& item : *value) pending.push_back(&item);
        }
    }
    return objects;
}

// An answer record of the tree's scalars under its objects' keys and its scalars as keys.
AnswerRecord record_of(const std::vector<const Json*>& objects, const Json& root) {
    AnswerRecord record;
    if (!root.is_structured()) record.store(root, deep_copy(root));
    for (const Json* object : objects) {
        for (auto member = object->begin(); member != object->end(); ++member) {
            if (record.size() >= MOST_KEYS) return record;
            record.store(Json(member.key()), deep_copy(member.value()));
            if (!member.value().is_structured()) record.store(member.value(), Json(member.key()));
        }
    }
    return record;
}

bool has_lone_surrogate(std::string_view text) {
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
        if (static_cast<unsigned char>(text[at]) == 0xED &&
            static_cast<unsigned char>(text[at + 1]) >= 0xA0) {
            return true;
        }
    }
    return false;
}

// Whether the tree holds what this reader takes beyond nlohmann's own: a lone surrogate, an
// integer beyond 64 bits.
bool holds_extensions(const std::vector<const Json*>& objects, const Json& root) {
    std::vector<const Json*> pending{&root};
    while (!pending.empty()) {
        const Json* value = pending.back();
        pending.pop_back();
        if (is_big_integer(*value)) return true;
        if (value->is_string() && has_lone_surrogate(value->get_ref<const std::string&>())) {
            return true;
        }
        if (value->is_structured()) {
            for (const Json& item : *value) pending.push_back(&item);
        }
    }
    for (const Json* object : objects) {
        for (auto member = object->begin(); member != object->end(); ++member) {
            if (has_lone_surrogate(member.key())) return true;
        }
    }
    return false;
}

// Against nlohmann's own reading of the text: both read it or both refuse it, and both read
// the same, but for a NUL byte or a byte-order mark, which nlohmann passes over and this
// reader refuses, and for the literals that nlohmann can't hold: where it refuses one of those
// (a later duplicate key may have replaced it), this reader reads on.
void compare_with_nlohmann(std::string_view text, const std::optional<Json>& value,
                           const std::vector<const Json*>& objects) {
    if (text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF")) return;
    Json theirs;
    std::string refusal;
    try {
        theirs = Json::parse(text);
    } catch (const Json::exception& error) {
        refusal = error.what();
    }
    if (!value) {
        check(!refusal.empty(), "refused what nlohmann reads");
        return;
    }
    if (!refusal.empty()) {
        check(refusal.find("surrogate") != std::string::npos ||
                  refusal.find("number overflow") != std::string::npos,
              "read what nlohmann refuses, for no reason");
        return;
    }
    if (!holds_extensions(objects, *value)) {
        check(equal_values(*value, theirs), "read otherwise than nlohmann");
    }
}

void round_trip(const Json& value) {
    const std::string text = to_answer_text(value);
    check(is_ascii_line(text), "the answer text is not one line of ASCII");
    std::string error;
    const std::optional<Json> again = parse_json(text, error);
    check(again.has_value(), "the reader refuses what the writer wrote");
    check(equal_values(value, *again), "a value changed on its way through the writer");
    check(to_answer_text(*again) == text, "the writer wrote a value two ways");
    check(equal_values(value, deep_copy(value)), "a copy differs from its original");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string log = fuzz::captured_log([&] {
        std::string error;
        const std::optional<Json> value = parse_json(text, error);
        const std::vector<const Json*> objects =
            value ? objects_in(*value) : std::vector<const Json*>{};
        compare_with_nlohmann(text, value, objects);
        if (!value) {
            check(!error.empty(), "a refusal without a reason");
            logger::error("Unable to load user_context_data", {error});
            return;
        }
        round_trip(*value);
        for (const Json* object : objects) {
            read_keys(*object);
            read_as_element(*object);
        }
        const std::string record = to_answer_text(record_of(objects, *value).entries());
        check(is_ascii_line(record), "the answer record is not one line of ASCII");
        std::string error_again;
        check(parse_json(record, error_again).has_value(), "the answer record is no JSON");
    });
    fuzz::check_log(log);
    return 0;
}
