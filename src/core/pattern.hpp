// The matcher of an input's `pattern`: ECMAScript syntax without lookaheads and back-references,
// compiled into an automaton that is run over the text's characters all at once, every state at
// most once per character. A check thus costs at most the text's length times the automaton's
// states, whatever the pattern; a backtracking matcher (or std::regex's, whose lookaheads
// restart it at every character) costs powers of the text's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

// The most automaton states of a pattern: a repetition count multiplies the states of what it
// repeats ("a{1,2000}" needs more).
inline constexpr std::size_t MOST_PATTERN_STATES = 1000;

// Why a pattern can't be compiled, as one sentence.
class PatternError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Pattern {
  public:
    // Compiles a pattern given as code points; throws PatternError.
    explicit Pattern(std::u32string_view pattern);

    // Whether the whole text, as code points, matches.
    bool matches(std::u32string_view text) const;

    std::size_t states() const { return program_.size(); }

    // One state: `consume` takes a character of `sets_[first]` and goes on with the next state;
    // `fork` goes on with `first` and `second`, `jump` with `first`; an assertion goes on with
    // the next state where it holds at the place; `accept` ends a match.
    struct State {
        enum Kind : std::uint8_t {
            consume,
            fork,
            jump,
            at_start,
            at_end,
            at_word_edge,
            off_word_edge,
            accept
        };
        Kind kind;
        std::uint32_t first = 0;
        std::uint32_t second = 0;
    };
    // Characters as sorted, disjoint, inclusive ranges.
    struct Range {
        char32_t low;
        char32_t high;
    };
    using CharSet = std::vector<Range>;

  private:
    std::vector<State> program_;
    std::vector<CharSet> sets_;
};
