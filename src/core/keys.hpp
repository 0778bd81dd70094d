// The rules by which a description key's default applies, in one place for every reader.
//
// A key is set when it is present and its value is not null, false, 0, an empty string, an
// empty array or an empty object. A default "where absent" applies only when the key is
// missing; a default "where unset" applies whenever the key is not set.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

// The value under `key`, or nullptr when `object` is no object or has no such key.
const Json* find_key(const Json& object, std::string_view key);

bool is_set(const Json* value);

enum class Default { where_absent, where_unset };

// The value to use for `key` under `rule`, or nullptr when the default applies.
const Json* value_of(const Json& object, std::string_view key, Default rule);

// Typed reads. A value of another JSON type than the key takes logs
// ERROR "Invalid {key} {value}: expected {what}" and gives the default (nothing).
std::optional<std::string> read_string(const Json& object, std::string_view key, Default rule);
// A whole number (a JSON integer) in [low, high].
std::optional<long long> read_whole_number(const Json& object, std::string_view key, Default rule,
                                           long long low, long long high);
// Any JSON number (integer or double), finite, in [low, high].
std::optional<double> read_number(const Json& object, std::string_view key, Default rule,
                                  double low, double high);
// The object under `key`; an empty object where the default applies.
const Json& read_object(const Json& object, std::string_view key, Default rule);
// The array under `key`; an empty array where the default applies.
const Json& read_array(const Json& object, std::string_view key, Default rule);

// The wrong-type message shared by all readers: "Invalid {key} {value}: expected {what}".
std::string invalid_message(std::string_view key, const Json& value, std::string_view expected);
// Logs it.
void log_invalid(std::string_view key, const Json& value, std::string_view expected,
                 const std::vector<std::string>& details = {});
