/*
 * Looks up description keys and turns their values into typed C++ values, deciding for each
 * whether the key's default applies. The typed reads go through value_of, which applies the rule
 * with find_key and is_set. A value of the wrong type or range is logged and then treated as if
 * the default applied, so a caller sees the same result for a missing key and a rejected one.
 * Apart from two constant empty containers, no state is kept.
 */
#include "core/keys.hpp"

#include <cmath>

#include "core/log.hpp"

// The pointer goes into `object` itself. An ordered_json keeps its members in a vector, so adding
// or erasing a key can leave the pointer dangling.
const Json* find_key(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool is_set(const Json* value) {
    if (value == nullptr) return false;
    switch (value->type()) {
        case Json::value_t::null:
            return false;
        case Json::value_t::boolean:
            return value->get<bool>();
        case Json::value_t::number_integer:
            return value->get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned:
            return value->get<std::uint64_t>() != 0;
        case Json::value_t::number_float:
            return value->get<double>() != 0.0;
        case Json::value_t::string:
            return !value->get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !value->empty();
        case Json::value_t::binary:  // a big integer, never 0
            return true;
        default:
            return false;
    }
}

// The rules differ for a key that is present but empty: {"text": null} gives nullptr under
// where_unset, but a pointer to the null under where_absent, which read_string then logs as
// invalid.
const Json* value_of(const Json& object, std::string_view key, Default rule) {
    const Json* value = find_key(object, key);
    if (rule == Default::where_unset && !is_set(value)) return nullptr;
    return value;
}

std::string invalid_message(std::string_view key, const Json& value, std::string_view expected) {
    // A string in quotes and escaped, so that the line shows where it ends and what it holds.
    const std::string shown = message_text(&value, true);
    return "Invalid " + std::string(key) + " " + shown + ": expected " + std::string(expected);
}

void log_invalid(std::string_view key, const Json& value, std::string_view expected,
                 const std::vector<std::string>& details) {
    logger::error(invalid_message(key, value, expected), details);
}

std::optional<std::string> read_string(const Json& object, std::string_view key, Default rule) {
    const Json* value = value_of(object, key, rule);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) {
        log_invalid(key, *value, "a string");
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<long long> read_whole_number(const Json& object, std::string_view key, Default rule,
                                           long long low, long long high) {
    const Json* value = value_of(object, key, rule);
    if (value == nullptr) return std::nullopt;
    bool fits = false;
    long long number = 0;
    // is_number_integer also holds for unsigned values, so those are kept out here:
    // 18446744073709551615 read as an int64 would come out as -1.
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        number = value->get<std::int64_t>();
        fits = true;
    } else if (value->is_number_unsigned() &&
               value->get<std::uint64_t>() <= static_cast<std::uint64_t>(high)) {
        // With `high` at 0 or more, the comparison before this cast leaves `fits` false for a
        // value beyond long long, instead of letting it wrap.
        number = static_cast<long long>(value->get<std::uint64_t>());
        fits = true;
    }
    if (!fits || number < low || number > high) {
        log_invalid(key, *value,
                    "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        return std::nullopt;
    }
    return number;
}

std::optional<double> read_number(const Json& object, std::string_view key, Default rule,
                                  double low, double high) {
    const Json* value = value_of(object, key, rule);
    if (value == nullptr) return std::nullopt;
    // NAN stands for a value that is no number. It fails both comparisons below, which is why the
    // test is a negated range: `number < low || number > high` would let it through.
    double number = value->is_number() ? value->get<double>() : NAN;
    if (!(number >= low && number <= high)) {
        Json first(low), last(high);
        log_invalid(key, *value,
                    "a number from " + display_text(&first) + " to " + display_text(&last));
        return std::nullopt;
    }
    return number;
}

namespace {

const Json& read_container(const Json& object, std::string_view key, Default rule,
                           bool want_object) {
    // The result is a reference, so the empty default has to outlive the call. A container found
    // in `object` lives only as long as that object.
    static const Json empty_object = Json::object();
    static const Json empty_array = Json::array();
    const Json& empty = want_object ? empty_object : empty_array;
    const Json* value = value_of(object, key, rule);
    if (value == nullptr) return empty;
    if (want_object ? !value->is_object() : !value->is_array()) {
        log_invalid(key, *value, want_object ? "an object" : "an array");
        return empty;
    }
    return *value;
}

}  // namespace

const Json& read_object(const Json& object, std::string_view key, Default rule) {
    return read_container(object, key, rule, true);
}

const Json& read_array(const Json& object, std::string_view key, Default rule) {
    return read_container(object, key, rule, false);
}
