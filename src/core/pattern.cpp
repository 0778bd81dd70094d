/*
 * Compiles a regular expression into a small automaton and tests whether a whole text matches it.
 * Compiler reads the pattern once from left to right and builds fragments, lists of states whose
 * targets count from the fragment's own start, which append() joins into larger ones. Character
 * sets are kept apart in `sets_`, and a consuming state holds an index into them. matches() then
 * follows all possible paths side by side, one character at a time, so it needs no backtracking.
 * Both halves use explicit stacks instead of recursion, and the number of states is limited while
 * the program is built.
 */
#include "core/pattern.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

namespace {

using State = Pattern::State;
using Range = Pattern::Range;
using CharSet = Pattern::CharSet;
using Fragment = std::vector<State>;

constexpr char32_t LARGEST_CODE_POINT = 0x10FFFF;
// A repetition count beyond the states that any pattern may have gives too many states anyway.
constexpr std::size_t LARGEST_COUNT = MOST_PATTERN_STATES + 1;
// Marks a repetition without a maximum. It lies above every count that read_count() returns, so
// the test for a maximum below the minimum can't trip on it.
constexpr std::size_t UNBOUNDED = std::numeric_limits<std::size_t>::max();

// Sorts the ranges and joins those that overlap or touch: a-f, d-k and l become a-l. contains()
// and complement() give right answers only for a set in this form.
CharSet normalized(CharSet set) {
    std::sort(set.begin(), set.end(), [](Range a, Range b) { return a.low < b.low; });
    CharSet merged;
    for (Range range : set) {
        if (!merged.empty() && range.low <= merged.back().high + 1) {
            merged.back().high = std::max(merged.back().high, range.high);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

// Needs a normalized set, as it walks the ranges once and collects the gaps between them. The
// digits give 0 to '/' and ':' to the largest code point. A range that starts at 0 leaves no gap
// before it, and one that ends at the largest code point none after it.
CharSet complement(const CharSet& set) {
    CharSet gaps;
    char32_t next = 0;
    for (Range range : set) {
        if (range.low > next) gaps.push_back({next, range.low - 1});
        next = range.high + 1;
    }
    if (next <= LARGEST_CODE_POINT) gaps.push_back({next, LARGEST_CODE_POINT});
    return gaps;
}

bool contains(const CharSet& set, char32_t c) {
    // Finds by binary search the first range that doesn't end before `c`. As the ranges are sorted
    // and disjoint, it is the only one that can hold `c`.
    auto range = std::lower_bound(set.begin(), set.end(), c,
                                  [](Range r, char32_t value) { return r.high < value; });
    return range != set.end() && range->low <= c;
}

// These sets are passed to contains() and complement() as they stand, so their ranges must stay
// sorted and disjoint when edited.
const CharSet DIGITS = {{'0', '9'}};
const CharSet WORD_CHARACTERS = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
// ECMAScript's white space and line terminators.
const CharSet SPACES = {{'\t', '\r'},     {' ', ' '},       {0xA0, 0xA0},     {0x1680, 0x1680},
                        {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
                        {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
const CharSet LINE_TERMINATORS = {{'\n', '\n'}, {'\r', '\r'}, {0x2028, 0x2029}};

// The POSIX class names that std::regex takes inside brackets, as the "C" locale defines them.
const CharSet* posix_class(std::u32string_view name) {
    static const CharSet alpha = {{'A', 'Z'}, {'a', 'z'}};
    static const CharSet alnum = {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}};
    static const CharSet blank = {{'\t', '\t'}, {' ', ' '}};
    static const CharSet cntrl = {{0, 0x1F}, {0x7F, 0x7F}};
    static const CharSet graph = {{'!', '~'}};
    static const CharSet lower = {{'a', 'z'}};
    static const CharSet print = {{' ', '~'}};
    static const CharSet punct = {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}};
    // ASCII only, and therefore narrower than SPACES: [[:s:]] doesn't take U+00A0, while \s does.
    static const CharSet space = {{'\t', '\r'}, {' ', ' '}};
    static const CharSet upper = {{'A', 'Z'}};
    static const CharSet xdigit = {{'0', '9'}, {'A', 'F'}, {'a', 'f'}};
    static const std::pair<std::u32string_view, const CharSet*> classes[] = {
        {U"alnum", &alnum}, {U"alpha", &alpha},       {U"blank", &blank},  {U"cntrl", &cntrl},
        {U"d", &DIGITS},    {U"digit", &DIGITS},      {U"graph", &graph},  {U"lower", &lower},
        {U"print", &print}, {U"punct", &punct},       {U"s", &space},      {U"space", &space},
        {U"upper", &upper}, {U"w", &WORD_CHARACTERS}, {U"xdigit", &xdigit}};
    for (const auto& [known, set] : classes) {
        if (known == name) return set;
    }
    return nullptr;
}

bool is_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

bool is_word_character(char32_t c) {
    return contains(WORD_CHARACTERS, c);
}

// A fragment's states name their targets from the fragment's own start; appended at `offset`,
// they move with it.
void append(Fragment& to, const Fragment& from) {
    const auto offset = static_cast<std::uint32_t>(to.size());
    for (State state : from) {
        // Only these two kinds hold targets. In a consuming state `first` is an index into the
        // character sets and must stay as it is.
        if (state.kind == State::fork || state.kind == State::jump) {
            state.first += offset;
            state.second += offset;
        }
        to.push_back(state);
    }
}

// What a class item or an escape stands for: one character, or a set of them.
struct Item {
    CharSet set;
    // Tells a lone character from a class; bracket() accepts only the former as an end of a range.
    bool single = false;
    char32_t character = 0;
};

Item single(char32_t c) {
    return {{{c, c}}, true, c};
}

// Holds the cursor `at_` into the pattern and a reference to the caller's list of sets, to which
// consuming() adds as it goes. The pattern is held as a view, so its text must outlive the
// compiler.
class Compiler {
  public:
    Compiler(std::u32string_view pattern, std::vector<CharSet>& sets)
        : pattern_(pattern), sets_(sets) {}

    // Without recursion, so that a pattern's nesting costs no stack: the open groups, each with
    // its alternatives so far and the sequence of terms after the last '|'.
    Fragment compile() {
        // The whole pattern counts as a group that is open from the start. It must be the only one
        // left at the end, and a ')' that would close it is unmatched.
        std::vector<OpenGroup> open(1);
        for (;;) {
            if (at_end() || peek() == ')') {
                Fragment group = closed(open.back());
                if (at_end() && open.size() > 1) fail("a missing ')'");
                if (at_end()) return group;
                if (open.size() == 1) fail("an unmatched ')'");
                ++at_;
                open.pop_back();
                // The inner group has been popped, so back() is now the group around it. A
                // quantifier after the ')' is read here and applies to the group as a whole.
                append_checked(open.back().sequence, quantified(std::move(group)));
            } else if (take('|')) {
                // Alternatives are folded from the left: at the second '|' of a|b|c the choice
                // becomes a|b as one fragment, and c is joined to it when the group closes.
                open.back().choice = closed(open.back());
                // An empty `choice` can't stand for "no alternative yet", because the first
                // alternative of (|a) is itself empty.
                open.back().has_choice = true;
                open.back().sequence.clear();
            } else if (take('(')) {
                read_group_kind();
                open.emplace_back();
            } else {
                append_checked(open.back().sequence, term());
            }
        }
    }

  private:
    struct OpenGroup {
        Fragment choice;  // the alternatives before the last '|'
        bool has_choice = false;
        Fragment sequence;
    };

    // Reports the cursor's place counted from 1. Callers that have read past the faulty construct
    // move `at_` back first.
    [[noreturn]] void fail(const char* what) const {
        throw PatternError(std::string(what) + " at character " + std::to_string(at_ + 1));
    }

    bool at_end() const { return at_ >= pattern_.size(); }
    // Gives 0 past the end, which a U+0000 in the pattern gives too; where the difference matters,
    // the position has to be checked as well.
    char32_t peek(std::size_t ahead = 0) const {
        return at_ + ahead < pattern_.size() ? pattern_[at_ + ahead] : 0;
    }
    bool take(char32_t c) {
        if (at_end() || pattern_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool at_quantifier() const {
        return !at_end() && (peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{');
    }

    // The states of a fragment, with the final accepting state.
    void check_size(std::size_t states) const {
        if (states + 1 > MOST_PATTERN_STATES) {
            throw PatternError("more than " + std::to_string(MOST_PATTERN_STATES) +
                               " automaton states");
        }
    }

    void append_checked(Fragment& to, const Fragment& from) const {
        // Checked before anything is copied, so an oversized pattern is refused without first
        // being built.
        check_size(to.size() + from.size());
        append(to, from);
    }

    // The group's alternatives: its choice so far, or its sequence.
    Fragment closed(OpenGroup& group) const {
        // Moves the sequence out, so the caller must drop the group or clear its sequence
        // afterwards, as both branches in compile() do.
        if (!group.has_choice) return std::move(group.sequence);
        const Fragment& first = group.choice;
        const Fragment& other = group.sequence;
        check_size(first.size() + other.size() + 2);
        // The layout is fork, first, jump, other. For a|b that is 0: fork to 1 or 3, 1: a, 2: jump
        // to 4, 3: b. Target 4 lies just past the fragment, which is valid because another state,
        // at the latest the accepting one, is always put after it.
        const auto after_first = static_cast<std::uint32_t>(first.size() + 2);
        Fragment both{{State::fork, 1, after_first}};
        append(both, first);
        both.push_back({State::jump, static_cast<std::uint32_t>(after_first + other.size())});
        append(both, other);
        return both;
    }

    // After "(": "?:" or nothing (a group that captures nothing here) goes on.
    void read_group_kind() {
        if (!take('?')) return;
        if (peek() == '=' || peek() == '!') {
            // The cursor stands behind "(?", so two steps back make the message point at the '('.
            // For a(?=b) it names character 2.
            at_ -= 2;
            fail("a lookahead (?= or (?!");
        }
        if (!take(':')) {
            at_ -= 2;
            fail("an unknown group kind");
        }
    }

    Fragment term() {
        if (std::optional<State::Kind> assertion = read_assertion()) {
            if (at_quantifier()) fail("nothing to repeat");
            return {{*assertion}};
        }
        return quantified(atom());
    }

    Fragment quantified(Fragment fragment) {
        // A loop, because a quantifier may follow another and then repeats the result so far:
        // a{2}{3} takes six a's.
        while (at_quantifier()) {
            const auto [least, most] = read_quantifier();
            take('?');  // lazy or greedy: the same texts match as a whole
            fragment = repeated(fragment, least, most);
        }
        return fragment;
    }

    std::optional<State::Kind> read_assertion() {
        if (take('^')) return State::at_start;
        if (take('$')) return State::at_end;
        // Both characters are looked at before either is taken, so that any other escape is left
        // whole for atom().
        if (peek() == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
            at_ += 2;
            return pattern_[at_ - 1] == 'b' ? State::at_word_edge : State::off_word_edge;
        }
        return std::nullopt;
    }

    // A character, a class or an escape: groups are compile()'s.
    Fragment atom() {
        const char32_t c = peek();
        if (at_quantifier()) fail("nothing to repeat");
        if (take('[')) return consuming(bracket());
        if (take('.')) return consuming(complement(LINE_TERMINATORS));
        if (take('\\')) return consuming(escape(false).set);
        // Every other character stands for itself, including a ']' or '}' that closes nothing.
        // '(', ')' and '|' don't get here, as compile() handles them first.
        ++at_;
        return consuming({{c, c}});
    }

    Fragment consuming(const CharSet& set) {
        // bracket() may hand over ranges unsorted and overlapping, so the set is normalized here,
        // once, for the binary search that matches() runs on it.
        sets_.push_back(normalized(set));
        return {{State::consume, static_cast<std::uint32_t>(sets_.size() - 1)}};
    }

    std::pair<std::size_t, std::size_t> read_quantifier() {
        if (take('*')) return {0, UNBOUNDED};
        if (take('+')) return {1, UNBOUNDED};
        if (take('?')) return {0, 1};
        // The callers have seen a quantifier, so after the three tests above this can only be '{'.
        take('{');
        const std::size_t least = read_count();
        std::size_t most = least;
        // After the comma anything but a digit means no maximum, as in {2,}; text such as {2,x} is
        // then refused by the test for '}'.
        if (take(',')) most = is_digit(peek()) ? read_count() : UNBOUNDED;
        if (!take('}')) fail("a repetition count that is no {n}, {n,} or {n,m}");
        if (most < least) fail("a repetition count whose maximum is below its minimum");
        return {least, most};
    }

    std::size_t read_count() {
        if (!is_digit(peek())) fail("a repetition count that is no {n}, {n,} or {n,m}");
        std::size_t count = 0;
        while (is_digit(peek())) {
            // The cap is applied at each digit, so a count of any length can't overflow.
            count = std::min(LARGEST_COUNT, count * 10 + (pattern_[at_++] - '0'));
        }
        return count;
    }

    Fragment repeated(const Fragment& fragment, std::size_t least, std::size_t most) {
        const std::size_t size = fragment.size();
        // Counts are at most LARGEST_COUNT, so that the product can't overflow.
        check_size(least * size + (most == UNBOUNDED ? size + 2 : (most - least) * (size + 1)));
        Fragment result;
        for (std::size_t i = 0; i < least; ++i) append(result, fragment);
        if (most == UNBOUNDED) {
            const auto loop = static_cast<std::uint32_t>(result.size());
            // The fork either enters the copy behind it or leaves the loop, and the jump after the
            // copy comes back to the fork. For a+ that is 0: a, 1: fork to 2 or 4, 2: a, 3: jump
            // to 1.
            result.push_back({State::fork, loop + 1, static_cast<std::uint32_t>(loop + size + 2)});
            append(result, fragment);
            result.push_back({State::jump, loop});
            return result;
        }
        for (std::size_t i = least; i < most; ++i) {
            const auto start = static_cast<std::uint32_t>(result.size());
            // Each optional copy has a fork of its own, and skipping a copy leads to the next
            // copy's fork. Any number of the copies can therefore be taken, from none to all.
            result.push_back(
                {State::fork, start + 1, static_cast<std::uint32_t>(start + size + 1)});
            append(result, fragment);
        }
        return result;
    }

    CharSet bracket() {
        const bool negated = take('^');
        CharSet set;
        // A ']' closes the class even when it comes first: [] is an empty set that matches no
        // character, and [^] takes every code point.
        while (!take(']')) {
            if (at_end()) fail("a missing ']'");
            const Item low = bracket_item();
            // A '-' before the closing ']' is a plain character, as in [a-]. The size is tested
            // too because peek() gives 0 past the end, which would pass for a character.
            if (peek() == '-' && peek(1) != ']' && at_ + 1 < pattern_.size()) {
                ++at_;
                const Item high = bracket_item();
                if (!low.single || !high.single) fail("a range with a class at one end");
                if (high.character < low.character) fail("a range whose end is before its start");
                set.push_back({low.character, high.character});
            } else {
                set.insert(set.end(), low.set.begin(), low.set.end());
            }
        }
        // complement() needs the ranges in order; the plain set can stay as it is, since
        // consuming() normalizes it.
        return negated ? complement(normalized(set)) : set;
    }

    Item bracket_item() {
        if (take('\\')) return escape(true);
        if (peek() == '[' && (peek(1) == ':' || peek(1) == '=' || peek(1) == '.')) {
            return posix_item();
        }
        // A '[' that opens no [: :], [= =] or [. .] item is a plain character here.
        return single(pattern_[at_++]);
    }

    // [:name:] names a class, [=c=] and [.c.] one character.
    Item posix_item() {
        const char32_t kind = pattern_[at_ + 1];
        at_ += 2;
        const std::size_t start = at_;
        while (!at_end() && !(peek() == kind && peek(1) == ']')) ++at_;
        if (at_end()) fail("a missing ']'");
        const std::u32string_view name = pattern_.substr(start, at_ - start);
        at_ += 2;
        if (kind == ':') {
            const CharSet* set = posix_class(name);
            if (set == nullptr) fail("an unknown character class");
            // Not marked single, so a named class can't be the end of a range, whereas [=a=] and
            // [.a.] can.
            return {*set};
        }
        if (name.size() != 1) fail("a collating element of more than one character");
        return single(name[0]);
    }

    Item escape(bool in_bracket) {
        if (at_end()) fail("a '\\' at the end");
        const char32_t c = pattern_[at_++];
        switch (c) {
            case 'd':
                return {DIGITS};
            case 'D':
                return {complement(DIGITS)};
            case 'w':
                return {WORD_CHARACTERS};
            case 'W':
                return {complement(WORD_CHARACTERS)};
            case 's':
                return {SPACES};
            case 'S':
                return {complement(SPACES)};
            case 't':
                return single('\t');
            case 'n':
                return single('\n');
            case 'v':
                return single('\v');
            case 'f':
                return single('\f');
            case 'r':
                return single('\r');
            case 'b':
                return single('\b');  // only in brackets: outside it is an assertion
            case '0':
                return single(0);
            case 'c':
                return control_escape();
            case 'x':
                return single(hexadecimal(2));
            case 'u':
                return single(utf16_escape());
            default:
                break;
        }
        if (c >= '1' && c <= '9') {
            // Steps back so that the message points at the digit.
            --at_;
            fail(in_bracket ? "a back-reference in brackets" : "a back-reference");
        }
        // Any other escaped character stands for itself, letters included: \. is '.' and \q is
        // 'q'.
        return single(c);
    }

    Item control_escape() {
        const char32_t letter = peek();
        if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) {
            fail("a '\\c' without a letter");
        }
        ++at_;
        // Upper and lower case letters differ by 32, so both give the same control character: 'J'
        // (74) and 'j' (106) both leave 10, a line feed.
        return single(letter % 32);
    }

    char32_t hexadecimal(int digits) {
        char32_t value = 0;
        for (int i = 0; i < digits; ++i) {
            // The cursor moves on only after a good digit, so a failure points at the character
            // that is none. At the end peek() gives 0, which is no digit either.
            const char32_t c = peek();
            int digit = c >= '0' && c <= '9'   ? int(c - '0')
                        : c >= 'a' && c <= 'f' ? int(c - 'a' + 10)
                        : c >= 'A' && c <= 'F' ? int(c - 'A' + 10)
                                               : -1;
            if (digit < 0) fail("a '\\x' or '\\u' without its hexadecimal digits");
            value = value * 16 + digit;
            ++at_;
        }
        return value;
    }

    // \uHHHH, where a high and a low surrogate in a row stand for the character they encode.
    char32_t utf16_escape() {
        const char32_t unit = hexadecimal(4);
        if (unit >= 0xD800 && unit < 0xDC00 && peek() == '\\' && peek(1) == 'u') {
            const std::size_t before = at_;
            at_ += 2;
            const char32_t low = hexadecimal(4);
            if (low >= 0xDC00 && low < 0xE000) {
                return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            // The second escape is no low surrogate, so it is given back and read as a character
            // of its own, and the first unit is returned alone.
            at_ = before;
        }
        return unit;
    }

    std::u32string_view pattern_;
    std::vector<CharSet>& sets_;
    std::size_t at_ = 0;
};

bool holds(State::Kind assertion, std::u32string_view text, std::size_t at) {
    // The places before the start and after the end count as no word character. \b thus holds at
    // the start of "ab", and in an empty text \B holds but \b doesn't.
    const bool word_before = at > 0 && is_word_character(text[at - 1]);
    const bool word_after = at < text.size() && is_word_character(text[at]);
    switch (assertion) {
        case State::at_start:
            return at == 0;
        case State::at_end:
            return at == text.size();
        case State::at_word_edge:
            return word_before != word_after;
        default:
            return word_before == word_after;
    }
}

}  // namespace

Pattern::Pattern(std::u32string_view pattern) {
    program_ = Compiler(pattern, sets_).compile();
    // Fragments may have targets just past their last state; this state is what those of the
    // outermost fragment reach. check_size() has already counted it.
    program_.push_back({State::accept});
}

bool Pattern::matches(std::u32string_view text) const {
    // The states reached at the current place that consume a character or accept, and the
    // place (plus one) at which each state was last reached: every state is followed at most
    // once per place.
    std::vector<std::uint32_t> current;
    std::vector<std::uint32_t> next;
    // 0 means not reached yet, which is why the marks are the place plus one.
    std::vector<std::uint32_t> reached(program_.size(), 0);
    std::vector<std::uint32_t> pending;
    const auto follow = [&](std::uint32_t index, std::size_t at, std::vector<std::uint32_t>& into) {
        const auto mark = static_cast<std::uint32_t>(at + 1);
        for (;;) {
            // Besides saving work, this test ends loops that consume nothing: in (a*)* the jumps
            // lead back to forks already marked at this place, and the path stops there.
            if (reached[index] != mark) {
                reached[index] = mark;
                const State& state = program_[index];
                switch (state.kind) {
                    case State::fork:
                        // The second branch waits on `pending` while the first is followed; it is
                        // taken up once that path ends.
                        pending.push_back(state.second);
                        index = state.first;
                        continue;
                    case State::jump:
                        index = state.first;
                        continue;
                    case State::consume:
                    case State::accept:
                        into.push_back(index);
                        break;
                    default:
                        // An assertion takes no character. Where it holds, the path goes on to the
                        // next state at the same place; otherwise the path is dropped.
                        if (holds(state.kind, text, at)) {
                            ++index;
                            continue;
                        }
                        break;
                }
            }
            if (pending.empty()) return;
            index = pending.back();
            pending.pop_back();
        }
    };
    // Collects what can be reached before the first character. For an empty text the loop below
    // doesn't run, and this alone decides the result.
    follow(0, 0, current);
    for (std::size_t at = 0; at < text.size() && !current.empty(); ++at) {
        next.clear();
        for (std::uint32_t index : current) {
            const State& state = program_[index];
            // An accepting state isn't carried over to the next character, so a match that ends
            // before the text does is lost. That is what makes the match cover the whole text.
            if (state.kind == State::consume && contains(sets_[state.first], text[at])) {
                follow(index + 1, at + 1, next);
            }
        }
        current.swap(next);
    }
    // If the loop stopped early because no path was left, `current` is empty and the result is
    // false.
    return std::any_of(current.begin(), current.end(),
                       [&](std::uint32_t index) { return program_[index].kind == State::accept; });
}
