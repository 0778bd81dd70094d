// Reading the dialog description, and the description shown when it can't be read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

// Reads, decodes (strictly, in the system's text encoding) and parses the file at `path`.
// Returns the parsed value whatever its top-level kind; on failure returns nothing and sets
// `details` to lines that say why (the system's reason, the decoder's or the parser's message).
// `decoded`, when given, receives the text as decoded, once decoding succeeded.
std::optional<Json> read_description(const std::string& path, std::vector<std::string>& details,
                                     std::string* decoded = nullptr);

// One text element saying that no description was read; every other key takes its default.
Json fallback_description();
