// The suggestions of the checker's hints: the known word nearest a misspelt one.
#pragma once

#include <span>
#include <string>
#include <string_view>

// "did you mean \"{word}\"?" for the word of `known` nearest `word` (letter case doesn't count),
// when it is near enough to be what was meant; else "".
std::string nearest_word(std::string_view word, std::span<const std::string_view> known);
