// Where each value of a JSON text stands: its line and column, by JSON pointer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

struct TextPlace {
    std::size_t line = 0;    // from 1; 0: not known
    std::size_t column = 0;  // from 1, in characters
};

// The places of the values that `wanted` names by JSON pointer (RFC 6901; "" for the whole
// text) in `text`, a JSON text that the description reader accepted. An object member is placed
// at its key, where an editor shows it; where an object names a key twice, the later one
// counts, as in the value that the dialog reads. Iterative: any depth.
std::unordered_map<std::string, TextPlace> value_places(
    std::string_view text, const std::unordered_set<std::string>& wanted);

// The place of the byte at offset `byte` of `text` (UTF-8): its line, and its column in
// characters; the text's end where `byte` lies beyond it.
TextPlace place_of_byte(std::string_view text, std::size_t byte);

// `key` as one reference token of a JSON pointer: "~" as "~0", "/" as "~1".
std::string pointer_token(std::string_view key);
