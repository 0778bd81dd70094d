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
// hostile description may choose: neither may cost stack per character. Each pattern gets the
// longest text that it matches at all, and one character more matches none.
TEST(InputPattern, LongTextsCostNoStack) {
    struct Case {
        const char* pattern;
        char filler;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"(a|b)*", 'a', true},
        {"(a*)*b", 'a', false},
        {"(?:a|b)+c", 'a', false},
        {".*", 'a', true},
        {"((((a)*)*)*)*", 'a', true},
        {"(a?){100}a*", 'a', true},
        {"(?:a|(?:a?){150})*", 'a', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const InputRules rules = rules_with_pattern(c.pattern);
        ASSERT_TRUE(rules.pattern);
        const std::string longest(longest_matched_text(*rules.pattern), c.filler);
        bool valid = !c.valid;
        support::on_windows_stack([&] { valid = is_valid_text(rules, longest); });
        EXPECT_EQ(valid, c.valid);
        EXPECT_FALSE(is_valid_text(rules, longest + c.filler));
    }
}

// A text's characters times the pattern's states bound the cost of a check: a small pattern
// matches texts of up to LONGEST_MATCHED_TEXT characters, the largest ones shorter texts.
TEST(InputPattern, TheLongestMatchedTextShrinksWithThePatternsStates) {
    const InputRules small = rules_with_pattern("[a-z]*");
    EXPECT_EQ(longest_matched_text(*small.pattern), LONGEST_MATCHED_TEXT);
    EXPECT_TRUE(is_valid_text(small, std::string(LONGEST_MATCHED_TEXT, 'a')));
    EXPECT_FALSE(is_valid_text(small, std::string(LONGEST_MATCHED_TEXT + 1, 'a')));
    // Characters, not bytes: "é" takes two.
    EXPECT_TRUE(is_valid_text(rules_with_pattern(".*"), [] {
        std::string text;
        for (std::size_t i = 0; i < LONGEST_MATCHED_TEXT; ++i) text += "\xC3\xA9";
        return text;
    }()));
    // 1000 states: 499 optional characters, one character and the end.
    const InputRules large = rules_with_pattern("(?:a?){499}a");
    EXPECT_EQ(longest_matched_text(*large.pattern), 500u);
    EXPECT_TRUE(is_valid_text(large, std::string(500, 'a')));
    EXPECT_FALSE(is_valid_text(large, std::string(501, 'a')));
}

// The patterns that authors write keep their verdicts, characters counted as the person sees
// them on every system.
TEST(InputPattern, UsefulPatternsKeepWorking) {
    struct Case {
        const char* pattern;
        const char* text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"[0-9]{6}", "123456", true},
        {"[0-9]{6}", "12345a", false},
        {"[^@\\s]+@[^@\\s]+\\.[^@\\s]+", "jo.doe@example.org", true},
        {"[^@\\s]+@[^@\\s]+\\.[^@\\s]+", "jo.doe@example", false},
        {"^(yes|no)$", "yes", true},
        {"^(yes|no)$", "maybe", false},
        {"[A-Za-z0-9-]{1,63}(\\.[A-Za-z0-9-]{1,63})*", "pc-17.corp.example", true},
        {"[0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}",
         "123e4567-e89b-12d3-a456-426614174000", true},
        {"\\+?[0-9 ()-]{6,20}", "+49 (30) 1234567", true},
        {"M\xC3\xBCller|Meier", "M\xC3\xBCller", true},
        {".", "\xF0\x9F\x98\x80", true},
        {"..", "\xF0\x9F\x98\x80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const InputRules rules = rules_with_pattern(c.pattern);
        ASSERT_TRUE(rules.pattern);
        EXPECT_EQ(is_valid_text(rules, c.text), c.valid);
    }
}

// A pattern whose check could cost more than the budget is refused when it is read, with the
// dialog's Invalid line (the checker reads through the same function).
TEST(InputPattern, HostilePatternsAreRefusedWhenRead) {
    struct Case {
        const char* pattern;
        const char* shown;  // as the log line quotes it
    };
    const std::vector<Case> cases = {
        {"(?:(?=(?:(?=(?:(?=x*)x)*)x)*)x)*", "\"(?:(?=(?:(?=(?:(?=x*)x)*)x)*)x)*\""},
        {"(?:(?=(?:(?=x*)x)*)x)*", "\"(?:(?=(?:(?=x*)x)*)x)*\""},
        {"(?:(?=x*)x)*", "\"(?:(?=x*)x)*\""},
        {"(?!a)b", "\"(?!a)b\""},
        {"(?<=a)b", "\"(?<=a)b\""},
        {"(a)\\1", "\"(a)\\\\1\""},
        {"(a?){8000}a{8000}", "\"(a?){8000}a{8000}\""},
        {"a{1,99000}", "\"a{1,99000}\""},
        {"((a|b){40}){40}", "\"((a|b){40}){40}\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        logger::Capture capture;
        EXPECT_FALSE(rules_with_pattern(c.pattern).pattern);
        EXPECT_EQ(capture.take(),
                  std::vector<std::string>{
                      std::string("Invalid pattern ") + c.shown +
                      ": expected a regular expression of up to 500 characters without "
                      "back-references or lookaheads"});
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
