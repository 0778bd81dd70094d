// The font override that a text's or button's options ask for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/json.hpp"

// The words of a Tk font description (family, size, style words) when any of `font`,
// `fontsize`, `fontstyle` or `fontweight` is set, else nothing. An absent family is the empty
// word (Tk's default family); style words without a size get size 0 (Tk's default size), since
// Tk reads the size before any style word. `fontweight`, when a string, is one more style word.
std::optional<std::vector<std::string>> font_override(const Json& options);
