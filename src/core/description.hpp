// Reading the dialog description, and the description shown when it can't be read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

// Whether a description's bytes are read as UTF-8 whatever the system's encoding: they are
// well-formed UTF-8 and hold at least one multi-byte sequence. Text in a single-byte code page
// practically never is, and ASCII reads the same either way.
bool reads_as_utf8(std::string_view bytes);

// Reads, decodes (as UTF-8 when reads_as_utf8, else strictly in the system's text encoding)
// and parses the file at `path`.
// Returns the parsed value whatever its top-level kind; on failure returns nothing and sets
// `details` to lines that say why (the system's reason, the decoder's or the parser's message).
// `decoded`, when given, receives the text as decoded, once decoding succeeded; `fault`, where
// the text begins with a byte-order mark or doesn't parse, where and why. With
// `defer_elements`, the elements are left unbuilt, to be built from `decoded` (parse_json).
std::optional<Json> read_description(const std::string& path, std::vector<std::string>& details,
                                     std::string* decoded = nullptr,
                                     std::optional<ParseFault>* fault = nullptr,
                                     bool defer_elements = false);

// One text element saying that no description was read; every other key takes its default.
Json fallback_description();
