// The JSON values of the description and of the answer record, and their text forms.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using Json = nlohmann::ordered_json;

// An integer too large for 64 bits keeps its digits: it is held as a binary value with this
// subtype, the bytes being the decimal text as written in the description (sign included).
inline constexpr std::uint64_t BIG_INTEGER_SUBTYPE = 0x42;

bool is_big_integer(const Json& value);

// Where and why a text failed to parse: the offset of the byte at which the parser stopped (the
// text's size where the text ended too early), and the parser's reason without the parser's
// own line and column, which put a line break that ends a string on the next line.
struct ParseFault {
    std::size_t byte = 0;
    std::string reason;
    bool byte_order_mark = false;  // the text begins with one
};

// Parses one strict RFC 8259 text (no byte-order mark, no NaN, no Infinity, no comments, no
// number that overflows a double). Where an object names a key twice, the later value wins at
// the first key's place. Deep nesting costs heap, not stack. On failure, returns nothing and
// sets `error` to the parser's message with its byte position, and `fault` where given.
// With `defer_elements`, the arrays and objects among the items of the top-level object's
// "elements" array are left unbuilt, each a deferred value in its place (the text is checked
// whole all the same), so that a large description can be walked one element at a time. A
// large one (a row of many elements) gets its own elements deferred when it is built.
std::optional<Json> parse_json(std::string_view text, std::string& error,
                               ParseFault* fault = nullptr, bool defer_elements = false);

// A value that parse_json left unbuilt: a binary value of this subtype, holding where in the
// text it stands. build_deferred parses it from `text`, the text that parse_json read.
inline constexpr std::uint64_t DEFERRED_SUBTYPE = 0x44;
bool is_deferred(const Json& value);
Json build_deferred(std::string_view text, const Json& deferred);

// The answer file's text form: one line, ASCII only, ", " and ": " separators, shortest
// round-trip doubles; exactly what Python's json.dumps writes with its defaults. Iterative, so
// any depth the parser accepted is written.
std::string to_answer_text(const Json& value);

// A value as text: a string unchanged, a number in decimal, null (or an absent value) as
// "None", anything else in its answer text form.
std::string display_text(const Json* value);

// A value as every message shows it (log lines, failure labels): its display text, a string in
// quotes and escaped as in the answer file where `quoted`; cut after MESSAGE_VALUE_LENGTH bytes
// (at a character's end) with "...", so that no value makes a line or a label of any length.
inline constexpr std::size_t MESSAGE_VALUE_LENGTH = 200;
std::string message_text(const Json* value, bool quoted = false);
// A string as message_text shows it quoted: a key or an id in a message.
std::string quoted_text(std::string_view text);

// A copy that costs heap, not stack, whatever the depth.
Json deep_copy(const Json& value);

// Whether the values are equal as nlohmann's == has it (members in order, 1 equal to 1.0),
// compared at heap cost, not stack, whatever the depth.
bool equal_values(const Json& a, const Json& b);

// The answer record's text form: an object whose keys may be any scalar; a key that is not a
// string is written as a string holding its JSON text (null as "null", 3 as "3").
std::string to_answer_text(const std::vector<std::pair<Json, Json>>& record);
