// Reading UTF-8 one character at a time, for the writers that must judge every byte: the
// answer file's escapes, the log's \xNN and the toolkit's text conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct Utf8Char {
    std::uint32_t point;  // U+FFFD where the bytes are no character
    std::size_t length;   // the character's bytes, or of bytes that are none the longest
                          // beginning of a character (at least 1)
    bool valid;
};

// The character at `at`. With `surrogates`, the three-byte form of a UTF-16 surrogate (ED A0 80
// for U+D800, as a lone "\ud800" escape is held) is read as that surrogate; without, it is no
// character, as in strict UTF-8.
Utf8Char read_utf8(std::string_view text, std::size_t at, bool surrogates);

// The offset of the first byte of `bytes` that is no part of a strict UTF-8 character (shortest
// forms, no surrogates, nothing above U+10FFFF), or npos when they are well-formed.
std::size_t find_invalid_utf8(std::string_view bytes);

// Appends the UTF-8 of any code point up to U+10FFFF, surrogates included (generalized UTF-8).
void append_utf8(std::string& out, std::uint32_t point);
