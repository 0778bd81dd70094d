#include "check/colours.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "check/colour_names.hpp"
#include "check/suggestions.hpp"

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The top 8 bits of each of the three equal parts of the digits, as Tk reads them: "#abc" is
// "#aabbcc", and the longer forms keep their first two digits of each part.
std::optional<std::uint32_t> hex_rgb(std::string_view digits) {
    const std::size_t part = digits.size() / 3;
    if (digits.size() % 3 != 0 || part < 1 || part > 4) return std::nullopt;
    std::uint32_t rgb = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        int value = 0;
        for (std::size_t k = 0; k < part; ++k) {
            const int digit = hex_digit(digits[i * part + k]);
            if (digit < 0) return std::nullopt;
            if (k < 2) value = value * 16 + digit;
        }
        if (part == 1) value *= 17;
        rgb = rgb << 8 | static_cast<std::uint32_t>(value);
    }
    return rgb;
}

// The length of `text` that spells `name`, where a blank may stand before each of its inner
// capitals; 0 when it doesn't.
std::size_t spelled_length(std::string_view text, std::string_view name) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i > 0 && std::isupper(static_cast<unsigned char>(c)) && at < text.size() &&
            text[at] == ' ') {
            ++at;
        }
        if (at >= text.size() || std::tolower(static_cast<unsigned char>(text[at])) !=
                                     std::tolower(static_cast<unsigned char>(c))) {
            return 0;
        }
        ++at;
    }
    return at;
}

// A variant of a named colour: "azure3" from its table entry, "gray50" as Tk works it out.
std::optional<std::uint32_t> variant_rgb(const TkColourName& colour, std::string_view number) {
    if (number.empty()) return colour.rgb[0];
    if (number.size() > 3 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int variant = std::stoi(std::string(number));
    const bool gray = colour.variants == 8;  // gray and grey: 0 to 100
    // "gray0" and "grey0" are entries of their own.
    if (gray ? variant == 0 || variant > 100 : number[0] == '0' || variant > colour.variants) {
        return std::nullopt;
    }
    if (variant <= colour.variants) return colour.rgb[static_cast<std::size_t>(variant)];
    int level = (variant * 255 + 50) / 100;
    if (level == 230 || level == 128) --level;  // Tk's table differs from the formula there
    return static_cast<std::uint32_t>(level) * 0x010101;
}

double linear(std::uint32_t channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(std::uint32_t rgb) {
    return 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) +
           0.0722 * linear(rgb & 0xFF);
}

}  // namespace

std::optional<std::uint32_t> colour_rgb(std::string_view colour) {
    if (colour.starts_with('#')) return hex_rgb(colour.substr(1));
    for (const TkColourName& named : TK_COLOUR_NAMES) {
        const std::size_t length = spelled_length(colour, named.name);
        if (length == 0) continue;
        if (auto rgb = variant_rgb(named, colour.substr(length))) return rgb;
    }
    return std::nullopt;
}

std::string nearest_colour_name(std::string_view colour) {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        for (const TkColourName& named : TK_COLOUR_NAMES) all.push_back(named.name);
        return all;
    }();
    // "alice blu" is measured as "aliceblu": blanks between words are free.
    std::string joined(colour);
    std::erase(joined, ' ');
    return nearest_word(joined, names);
}

double contrast_ratio(std::uint32_t a, std::uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
