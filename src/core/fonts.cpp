#include "core/fonts.hpp"

#include <algorithm>
#include <string_view>

#include "core/keys.hpp"

namespace {

// The style words that Tk's font descriptions take, letter case included.
constexpr std::string_view STYLE_WORDS[] = {"normal", "bold",      "roman",
                                            "italic", "underline", "overstrike"};

bool is_style_word(std::string_view word) {
    return std::find(std::begin(STYLE_WORDS), std::end(STYLE_WORDS), word) != std::end(STYLE_WORDS);
}

// Adds the style words of `key` ("bold italic" holds two) to `words`. A value that holds a word
// Tk doesn't know logs one Invalid line and gives its known words alone.
void add_style_words(const Json& options, const char* key, std::vector<std::string>& words) {
    const Json* value = value_of(options, key, Default::where_unset);
    if (value == nullptr) return;
    if (!value->is_string()) {
        // A `fontweight` of any other type asks for the override without shaping it.
        if (std::string_view(key) == "fontstyle") log_invalid(key, *value, "a string");
        return;
    }
    const std::string& text = value->get_ref<const std::string&>();
    bool unknown = false;
    std::size_t start = 0;
    while ((start = text.find_first_not_of(" \t", start)) != std::string::npos) {
        const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
        const std::string word = text.substr(start, end - start);
        if (is_style_word(word)) {
            words.push_back(word);
        } else {
            unknown = true;
        }
        start = end;
    }
    if (unknown) {
        std::string known;
        for (std::string_view word : STYLE_WORDS)
            known += (known.empty() ? "" : ", ") + std::string(word);
        log_invalid(key, *value, "font style words: " + known);
    }
}

}  // namespace

std::optional<std::vector<std::string>> font_override(const Json& options,
                                                      const std::function<StyleFont()>& style) {
    const bool wanted =
        is_set(find_key(options, "font")) || is_set(find_key(options, "fontsize")) ||
        is_set(find_key(options, "fontstyle")) || is_set(find_key(options, "fontweight"));
    if (!wanted) return std::nullopt;

    std::optional<std::string> family = read_string(options, "font", Default::where_unset);
    std::optional<long long> size =
        read_whole_number(options, "fontsize", Default::where_unset, -1000, 1000);
    std::vector<std::string> style_words;
    add_style_words(options, "fontstyle", style_words);
    add_style_words(options, "fontweight", style_words);
    if (!family && !size && style_words.empty()) return std::nullopt;

    std::optional<StyleFont> base;
    auto from_style = [&]() -> const StyleFont& {
        if (!base) base = style();
        return *base;
    };
    std::vector<std::string> words{family ? *family : from_style().family};
    if (!size && !style_words.empty()) size = from_style().size;
    if (size) words.push_back(std::to_string(*size));
    words.insert(words.end(), style_words.begin(), style_words.end());
    return words;
}
