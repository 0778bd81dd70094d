// Texts in the user's language: which entry of a translated text a user is shown.
//
// A translated text is an object from language tags to strings, {"en": "Restart", "de": "Neu
// starten", "fr-CA": "Redémarrer"}. Tags compare without regard to letter case, "_" standing
// for "-" ("fr_CA" is "fr-CA").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

// Whether `a` and `b` name the same language tag.
bool same_language_tag(std::string_view a, std::string_view b);

// Whether `tag` is a tag of `language` (a primary language subtag): "en-US" and "en" are of
// "en".
bool is_of_language(std::string_view tag, std::string_view language);

// The index in `tags` of the entry to show to a user who prefers the languages `preferred`,
// best first. For each preferred tag in turn: the entry of that tag, then of each shorter tag
// that it starts with ("fr-CA", then "fr"), then any entry of the same language ("fr-FR" for
// "fr-CA" or "fr"); then the same for "en"; else the first entry. `tags` is not empty.
std::size_t choose_translation(const std::vector<std::string>& preferred,
                               const std::vector<std::string_view>& tags);

// Whether `value` is a translated text: a non-empty object whose values are all strings.
bool is_translated_text(const Json& value);

// The string of a translated text that the user at this computer sees, their languages asked
// of the system (platform::user_languages). Logs INFO "Texts shown in {tag} (user languages:
// {list})", the list being "none" where the user has no preference, the first time in a run
// that it picks an entry of a language ("de" and "de-DE" being one language).
std::string translation_for_user(const Json& translated);
