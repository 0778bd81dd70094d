/*
 * Decodes UTF-8 by letting the lead byte fix the length and the range of the second byte, then
 * folding in six bits per following byte. The strict scan repeats that decoding from offset 0
 * until a character fails, and the encoder does the reverse. No state outlives a call.
 */
#include "core/utf8.hpp"

Utf8Char read_utf8(std::string_view text, std::size_t at, bool surrogates) {
    constexpr std::uint32_t REPLACEMENT = 0xFFFD;
    // `at` must lie below text.size(), as the index is not checked.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    std::uint32_t point = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
        // E0 80 80 would spell a point below U+0800 in three bytes, so it fails at k = 1.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED && !surrogates) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {REPLACEMENT, 1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) return {REPLACEMENT, k, false};
        const auto next = static_cast<unsigned char>(text[at + k]);
        // The refused byte is not counted: E2 82 41 gives length 2, and 41 can be read next as a
        // lead.
        if (next < low || next > high) return {REPLACEMENT, k, false};
        point = (point << 6) | (next & 0x3Fu);
        // Only the second byte has a narrowed range.
        low = 0x80;
        high = 0xBF;
    }
    return {point, length, true};
}

std::size_t find_invalid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Char read = read_utf8(bytes, at, false);
        if (!read.valid) return at;
        at += read.length;
    }
    return std::string_view::npos;
}

void append_utf8(std::string& out, std::uint32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}
