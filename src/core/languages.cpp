/*
 * Picks one string out of a translated text by comparing language tags. Tags are first brought to
 * one spelling, lower case with "-", and find_entry() then searches for each preferred language in
 * turn. translation_for_user() feeds it the system's languages and remembers in a static set which
 * languages it has already logged.
 */
#include "core/languages.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>

#include "core/log.hpp"
#include "platform/platform.hpp"

namespace {

// Maps one character to one character and changes ASCII letters only, so a tag keeps its length;
// same_language_tag() relies on that when it compares sizes.
char fold(char c) {
    if (c == '_') return '-';
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

std::string normalised(std::string_view tag) {
    std::string out(tag);
    std::transform(out.begin(), out.end(), out.begin(), fold);
    return out;
}

// Looks for "-" only, so the tag has to be normalised first. The result is a view into `tag` and
// is valid no longer than the text behind it.
std::string_view primary_language(std::string_view tag) {
    return tag.substr(0, tag.find('-'));
}

// The entry that `wanted` (normalised, not empty) picks: its own tag, a shorter tag that it
// starts with, or another tag of its language.
std::optional<std::size_t> find_entry(std::string_view wanted,
                                      const std::vector<std::string>& tags) {
    for (std::string_view tag = wanted; !tag.empty();) {
        auto found = std::find(tags.begin(), tags.end(), tag);
        if (found != tags.end()) return static_cast<std::size_t>(found - tags.begin());
        const std::size_t dash = tag.rfind('-');
        // Drops the last subtag: "zh-hant-tw" is tried, then "zh-hant", then "zh". With no dash
        // left the tag becomes empty, which ends the loop.
        tag = tag.substr(0, dash == std::string_view::npos ? 0 : dash);
    }
    const std::string_view language = primary_language(wanted);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (primary_language(tags[i]) == language) return i;
    }
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& tags) {
    if (tags.empty()) return "none";
    std::string out;
    for (const std::string& tag : tags) out += (out.empty() ? "" : ", ") + tag;
    return out;
}

}  // namespace

bool same_language_tag(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fold(x) == fold(y); });
}

bool is_of_language(std::string_view tag, std::string_view language) {
    return same_language_tag(primary_language(normalised(tag)), language);
}

std::size_t choose_translation(const std::vector<std::string>& preferred,
                               const std::vector<std::string_view>& tags) {
    // Filled one for one from `tags`, so an index found here is also an index into `tags`.
    std::vector<std::string> entries;
    for (std::string_view tag : tags) entries.push_back(normalised(tag));
    for (const std::string& tag : preferred) {
        const std::string wanted = normalised(tag);
        // find_entry() needs a tag that is not empty: an empty one could match an entry whose own
        // tag is empty.
        if (wanted.empty()) continue;
        if (auto found = find_entry(wanted, entries)) return *found;
    }
    return find_entry("en", entries).value_or(0);
}

bool is_translated_text(const Json& value) {
    // std::all_of is true of an empty range, hence the separate test for an empty object.
    return value.is_object() && !value.empty() &&
           std::all_of(value.begin(), value.end(),
                       [](const Json& text) { return text.is_string(); });
}

std::string translation_for_user(const Json& translated) {
    static std::set<std::string> logged;
    const std::vector<std::string> preferred = platform::user_languages();
    std::vector<std::string_view> tags;
    for (const auto& [tag, text] : translated.items()) tags.push_back(tag);
    const std::size_t chosen = choose_translation(preferred, tags);
    const std::string tag(tags[chosen]);
    // One line for each language shown, not for each region: "de" and "de-DE" are one choice.
    if (logged.insert(std::string(primary_language(normalised(tag)))).second) {
        logger::info("Texts shown in " + tag + " (user languages: " + joined(preferred) + ")");
    }
    // The index counts members in the order in which items() gave them above, so stepping that far
    // from begin() reaches the chosen text.
    return std::next(translated.begin(), static_cast<std::ptrdiff_t>(chosen))->get<std::string>();
}
