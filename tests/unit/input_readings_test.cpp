// The checks of an input's text that need no display: patterns on long texts and characters
// counted as the person sees them.
#include "core/input_readings.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "core/log.hpp"
#include "support/small_stack.hpp"

namespace {

InputRules rules_with_pattern(const std::string& pattern) {
    return read_input_rules(Json{{"pattern", pattern}});
}

// A text that a description's author doesn't control is matched against a pattern that a
// hostile description may choose: neither may cost stack per character.
TEST(InputPattern, LongTextsCostNoStack) {
    struct Case {
        const char* pattern;
        std::string text;
        bool valid;
    };
    const std::string longest(LONGEST_MATCHED_TEXT, 'a');
    const std::vector<Case> cases = {
        {"(a|b)*", longest, true},
        {"(a*)*b", longest, false},
        {"(?:a|b)+", longest + "c", false},
        {".*", longest, true},
        {"((((a)*)*)*)*", longest, true},
        {"(a?){100}a*", longest, true},
        {"(?:a|(?:a?){150})*", longest, true},
        // Beyond the longest matched text the matcher isn't asked.
        {"a*", std::string(100000, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const InputRules rules = rules_with_pattern(c.pattern);
        ASSERT_TRUE(rules.pattern);
        bool valid = !c.valid;
        support::on_windows_stack([&] { valid = is_valid_text(rules, c.text); });
        EXPECT_EQ(valid, c.valid);
    }
}

// A repetition count multiplies the states that matching walks with the stack.
TEST(InputPattern, PatternsOfManyStatesAreRefused) {
    logger::Capture capture;
    for (const char* pattern : {"(a?){8000}a{8000}", "a{1,99000}", "((a|b){40}){40}"}) {
        SCOPED_TRACE(pattern);
        EXPECT_FALSE(rules_with_pattern(pattern).pattern);
        EXPECT_EQ(capture.take().size(), 1u);
    }
}

TEST(InputPattern, TheLongestPatternCompilesOnASmallStack) {
    const std::size_t depth = LONGEST_PATTERN / 2 - 1;
    const std::string nested = std::string(depth, '(') + "a" + std::string(depth, ')');
    ASSERT_LE(nested.size(), LONGEST_PATTERN);
    InputRules rules;
    support::on_windows_stack([&] { rules = rules_with_pattern(nested); });
    ASSERT_TRUE(rules.pattern);
    EXPECT_TRUE(is_valid_text(rules, "a"));
    logger::Capture capture;
    EXPECT_FALSE(rules_with_pattern(std::string(depth + 1, '(') + "a" + std::string(depth + 1, ')'))
                     .pattern);
    EXPECT_EQ(capture.take().size(), 1u);
}

TEST(CountCharacters, CountsCodePointsNotBytes) {
    EXPECT_EQ(count_characters(""), 0u);
    EXPECT_EQ(count_characters("abc"), 3u);
    EXPECT_EQ(count_characters("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 3u);
    EXPECT_EQ(count_characters(std::string("a\0b", 3)), 3u);
}

}  // namespace
