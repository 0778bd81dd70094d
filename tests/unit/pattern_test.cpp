// The pattern matcher: what it takes of ECMAScript's syntax, what it refuses and why, and the
// texts that match.
#include "core/pattern.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A false `matches` still requires the pattern to compile: a refused pattern throws PatternError
// and belongs in the table of refusals below. The strings are UTF-32, so one element is one code
// point and `^.$` takes U+1F600 as a single character.
struct Match {
    std::u32string pattern;
    std::u32string text;
    bool matches;
};

// As std::regex's ECMAScript grammar reads them, the whole text matched.
TEST(Pattern, MatchesWholeTextsAsECMAScriptReadsThem) {
    // Neighbouring rows often differ in one step. Of the two texts for `\d\D\w\W\s\S`, "1a_a\tx"
    // fails at its fourth character, where `\W` meets a letter, and "1-_+\tx" passes. `x{2}{3}`
    // multiplies to 2 * 3 = 6 characters. The text that ends in NUL gets it from a one-element
    // string, because a literal converted to a string would stop at it.
    const std::vector<Match> cases = {
        {U"[0-9]{6}", U"123456", true},
        {U"[0-9]{6}", U"12345", false},
        {U"[0-9]{6}", U"1234567", false},
        {U"[^@\\s]+@[^@\\s]+\\.[a-z]{2,}", U"jo.doe@example.org", true},
        {U"[^@\\s]+@[^@\\s]+\\.[a-z]{2,}", U"jo doe@example.org", false},
        {U"[^@\\s]+@[^@\\s]+\\.[a-z]{2,}", U"jo@example.o", false},
        {U"^(yes|no)$", U"no", true},
        {U"^(yes|no)$", U"yesno", false},
        {U"cat|dog", U"dog", true},
        {U"cat|dog", U"cats", false},
        {U"a||b", U"", true},
        {U"(?:ab)+", U"ababab", true},
        {U"(?:ab)+", U"ababa", false},
        {U"a+?b", U"aaab", true},
        {U"x{2}{3}", U"xxxxxx", true},
        {U"x{2,3}", U"xxxx", false},
        {U"x{2,}", U"xxxxxxxx", true},
        {U"a**", U"aaa", true},
        {U"(a*)*b", U"aaab", true},
        {U"\\bword\\b.*", U"word up", true},
        {U"a\\Bb", U"ab", true},
        {U"a\\bb", U"ab", false},
        {U"\\d\\D\\w\\W\\s\\S", U"1a_a\tx", false},
        {U"\\d\\D\\w\\W\\s\\S", U"1-_+\tx", true},
        {U"[\\w.-]+", U"host-1.example", true},
        {U"[[:alpha:]][[:digit:]]", U"a1", true},
        {U"[[:upper:]]", U"a", false},
        {U"[a-]", U"-", true},
        {U"[-a]", U"-", true},
        {U"[\\]]", U"]", true},
        {U"[\\b]", U"\b", true},
        {U"[]", U"a", false},
        {U"[^]", U"\n", true},
        {U".", U"\n", false},
        {U".", U"\u2028", false},
        {U"]}", U"]}", true},
        {U"\\q\\/\\-", U"q/-", true},
        {U"\\x41\\u00e9\\t\\ca\\0", U"A\u00e9\t\x01" + std::u32string(1, U'\0'), true},
        // A surrogate pair written as two escapes is the character it encodes.
        {U"\\uD83D\\uDE00", U"\U0001F600", true},
        {U"^.$", U"\U0001F600", true},
        {U"\\s", U"\u00a0", true},
        {U"[^\\d]", U"5", false},
        {U"[^a-c]x", U"dx", true},
        {U"(?:)", U"", true},
        {U"()", U"a", false},
    };
    for (const Match& c : cases) {
        // Each code point is narrowed to a char, which loses nothing while the patterns are ASCII,
        // with other characters written as escapes. Only the failure label depends on it; the
        // match uses the pattern itself.
        SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
        EXPECT_EQ(Pattern(c.pattern).matches(c.text), c.matches);
    }
}

// What the matcher refuses, with the place; a lookahead above all, whose cost would grow with
// the text's length to the power of its nesting.
TEST(Pattern, RefusesWhatItCannotMatchInLinearTime) {
    struct Refusal {
        std::u32string pattern;
        // The whole message, compared exactly. Places count from 1, and an error found at the end
        // of the pattern lies one past it: "(a" has two characters and reports character 3.
        // Refusals for size name no place.
        std::string reason;
    };
    // Nested counts multiply: 40 * 40 = 1600 and 30 * 30 * 30 = 27000 copies, though each count
    // alone is small. The count of twenty nines does not fit in 64 bits and must still be refused
    // as too large, not wrap round to a small number.
    const std::vector<Refusal> cases = {
        {U"(?:(?=(?:(?=(?:(?=x*)x)*)x)*)x)*", "a lookahead (?= or (?! at character 4"},
        {U"(?:(?=x*)x)*", "a lookahead (?= or (?! at character 4"},
        {U"a(?!b)", "a lookahead (?= or (?! at character 2"},
        {U"(?<=a)b", "an unknown group kind at character 1"},
        {U"(a)\\1", "a back-reference at character 5"},
        {U"[\\1]", "a back-reference in brackets at character 3"},
        {U"a{1,2000}", "more than 1000 automaton states"},
        {U"((a|b){40}){40}", "more than 1000 automaton states"},
        {U"(?:(?:a{30}){30}){30}", "more than 1000 automaton states"},
        {U"a{99999999999999999999}", "more than 1000 automaton states"},
        {U"*a", "nothing to repeat at character 1"},
        {U"^*", "nothing to repeat at character 2"},
        {U"\\b+", "nothing to repeat at character 3"},
        {U"a{", "a repetition count that is no {n}, {n,} or {n,m} at character 3"},
        {U"a{,3}", "a repetition count that is no {n}, {n,} or {n,m} at character 3"},
        {U"a{3,2}", "a repetition count whose maximum is below its minimum at character 7"},
        {U"(a", "a missing ')' at character 3"},
        {U"a)", "an unmatched ')' at character 2"},
        {U"[a", "a missing ']' at character 3"},
        {U"[z-a]", "a range whose end is before its start at character 5"},
        {U"[\\d-z]", "a range with a class at one end at character 6"},
        {U"[[:nope:]]", "an unknown character class at character 10"},
        {U"[[.ab.]]", "a collating element of more than one character at character 8"},
        {U"\\x4", "a '\\x' or '\\u' without its hexadecimal digits at character 4"},
        {U"\\c1", "a '\\c' without a letter at character 3"},
        {U"a\\", "a '\\' at the end at character 3"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
        try {
            Pattern pattern(c.pattern);
            // Reached only if the constructor accepted the pattern. The failure is recorded
            // without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "compiled";
        } catch (const PatternError& error) {
            EXPECT_EQ(error.what(), c.reason);
        }
    }
}

// Every state is followed at most once per character: patterns that make a backtracking
// matcher (or std::regex's) take seconds, and classes that it tests item by item, answer.
TEST(Pattern, HostilePatternsAnswer) {
    // Excluding every non-word character leaves the word characters, so the negated class built
    // from these copies still takes 'x'.
    std::u32string negated_classes;
    for (int i = 0; i < 110; ++i) negated_classes += U"\\W";
    // The rows that end in `y` fail only at the end of the text, after a backtracking matcher
    // would have tried every way to divide the x's among the loops. The others repeat parts that
    // can match nothing, so a loop must not go round for ever without taking a character.
    const std::vector<Match> cases = {
        {U"(?:(?:x?){330})*", std::u32string(1500, 'x'), true},
        {U"(?:(?:x*){240})*y", std::u32string(1500, 'x'), false},
        {U"(?:(?:|x|x?|x*){60})*", std::u32string(1500, 'x'), true},
        {U"(x+x+)+y", std::u32string(1500, 'x'), false},
        {U"(?:(?:[^" + negated_classes + U"]?){3})*", std::u32string(1500, 'x'), true},
        {U"(?:[a-ba-ba-ba-ba-ba-ba-ba-ba-ba-ba-ba-bx]?){300}", std::u32string(300, 'x'), true},
    };
    for (const Match& c : cases) {
        // The pattern with 110 copies of `\W` is over 220 characters long, so the label is cut.
        SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()).substr(0, 40));
        EXPECT_EQ(Pattern(c.pattern).matches(c.text), c.matches);
    }
}

// A plain character or class costs one state per copy, and the pattern as a whole one more: six
// digits make 7.
TEST(Pattern, CountsItsStates) {
    EXPECT_EQ(Pattern(U"[0-9]{6}").states(), 7u);
    // The two bounded parts and the dot already make 63 + 63 + 1 = 127 copies; the bound leaves
    // room for what the optional copies and the loop add.
    EXPECT_LE(Pattern(U"[A-Za-z0-9-]{1,63}(\\.[A-Za-z0-9-]{1,63})*").states(), 300u);
    // The limit is inclusive: one character fewer than the limit fills it exactly, and one more
    // character is refused.
    EXPECT_EQ(Pattern(std::u32string(MOST_PATTERN_STATES - 1, 'a')).states(), MOST_PATTERN_STATES);
    EXPECT_THROW(Pattern(std::u32string(MOST_PATTERN_STATES, 'a')), PatternError);
}

}  // namespace
