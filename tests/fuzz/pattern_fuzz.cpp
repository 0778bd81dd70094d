// libFuzzer target: the pattern reader and matcher. The input's first line is a pattern, the
// rest a text. Reading logs one Invalid line with its reason or gives a pattern of at most
// MOST_PATTERN_STATES states; matching ends (the fuzzer's -timeout holds it to seconds, the
// budget to milliseconds); and where std::regex reads the pattern too, both give the same
// verdict on short ASCII texts, where this matcher's ASCII classes and std::regex's "C" locale
// agree. libstdc++ reads "\\cA" in brackets as two characters, ECMAScript (and this matcher) as
// U+0001, and takes a "\\uXXXX" beyond U+007F as its low byte ("\\u0141" matches "A", "\\uDE00"
// a NUL): such patterns are not compared.
#define _GLIBCXX_REGEX_STATE_LIMIT 300

#include <charconv>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "core/input_readings.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/pattern.hpp"
#include "fuzz_checks.hpp"

namespace {

using fuzz::check;

// The longest text compared with std::regex, whose matcher costs more per character.
constexpr std::size_t LONGEST_COMPARED_TEXT = 64;

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    }
    return true;
}

// Whether the pattern has a "\\uXXXX" beyond ASCII, which libstdc++ cuts to a byte.
bool has_wide_unicode_escape(std::string_view pattern) {
    for (std::size_t at = pattern.find("\\u"); at != std::string_view::npos;
         at = pattern.find("\\u", at + 1)) {
        unsigned value = 0;
        const std::string_view digits = pattern.substr(at + 2, 4);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                                  value, 16);
        if (error == std::errc() && end == digits.data() + 4 && value > 0x7F) return true;
    }
    return false;
}

std::u32string code_points(std::string_view ascii) {
    return std::u32string(ascii.begin(), ascii.end());
}

void compare_with_std_regex(std::string_view pattern, std::string_view text) {
    if (!is_ascii(pattern) || !is_ascii(text) || text.size() > LONGEST_COMPARED_TEXT ||
        pattern.find("\\c") != std::string_view::npos || has_wide_unicode_escape(pattern)) {
        return;
    }
    std::optional<Pattern> ours;
    try {
        ours.emplace(code_points(pattern));
    } catch (const PatternError&) {
        return;
    }
    std::optional<std::regex> theirs;
    try {
        theirs.emplace(std::string(pattern), std::regex_constants::ECMAScript |
                                                 std::regex_constants::nosubs |
                                                 std::regex_constants::__polynomial);
    } catch (const std::regex_error&) {
        return;
    }
    check(ours->matches(code_points(text)) == std::regex_match(std::string(text), *theirs),
          "a verdict that std::regex doesn't give");
}

void read_and_match(const std::string& pattern, const std::string& text) {
    const InputRules rules = read_input_rules(Json{{"pattern", pattern}});
    if (!rules.pattern) return;
    check(longest_matched_text(*rules.pattern) >= MATCHING_BUDGET / MOST_PATTERN_STATES,
          "a pattern of more states than are taken");
    is_valid_text(rules, text);
    is_valid_text(rules, text.substr(0, text.size() / 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The JSON reader and the toolkit hand over valid UTF-8 only.
    if (!fuzz::is_valid_utf8(input)) return 0;
    const std::size_t end = input.find('\n');
    const std::string pattern(input.substr(0, end));
    const std::string text(end == std::string_view::npos ? "" : input.substr(end + 1));
    const std::string log = fuzz::captured_log([&] { read_and_match(pattern, text); });
    fuzz::check_log(log);
    compare_with_std_regex(pattern, text);
    return 0;
}
