/*
 * Assembles a Tk font description in the order family, size, style words, from whichever font
 * options are set.
 */
#include "content/fonts.hpp"

#include "driver/keys.hpp"

std::optional<std::vector<std::string>> font_override(const Json& options) {
    const bool wanted =
        is_set(find_key(options, "font")) || is_set(find_key(options, "fontsize")) ||
        is_set(find_key(options, "fontstyle")) || is_set(find_key(options, "fontweight"));
    if (!wanted) return std::nullopt;

    std::vector<std::string> words{read_string(options, "font", Default::where_unset).value_or("")};
    std::optional<long long> size =
        read_whole_number(options, "fontsize", Default::where_unset, -1000, 1000);
    std::vector<std::string> style_words;
    for (const char* key : {"fontstyle", "fontweight"}) {
        if (auto word = read_string(options, key, Default::where_unset))
            style_words.push_back(*word);
    }
    // The size word is needed as soon as a style word follows: `fontweight` "bold" alone gives "",
    // "0", "bold", while `font` alone gives just the family.
    if (size || !style_words.empty()) words.push_back(std::to_string(size.value_or(0)));
    words.insert(words.end(), style_words.begin(), style_words.end());
    return words;
}
