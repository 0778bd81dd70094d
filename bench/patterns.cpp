// The cost of one pattern check at the longest text that each pattern may be asked to match:
// the program's matcher (src/core/pattern.cpp) against std::regex as the dialog used it before
// (ECMAScript, libstdc++'s polynomial executor, 1000 states, texts of up to 10000 characters).
// Each std::regex run happens in a child process that is stopped after LIMIT_SECONDS.
// bench/patterns builds and runs it; it prints a Markdown table.
#define _GLIBCXX_REGEX_STATE_LIMIT 1000

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "core/pattern.hpp"

namespace {

// One child's whole run falls under this limit, compiling the expression included, though the time
// in the table covers the match alone.
constexpr unsigned LIMIT_SECONDS = 20;
// The dialog's limits: src/core/input_readings.hpp.
constexpr std::size_t LONGEST_MATCHED_TEXT = 10000;
// States times characters that one check may cost. ours() divides it by the state count: up to 50
// states leave the full 10000 characters, 1000 states leave 500.
constexpr std::size_t MATCHING_BUDGET = 500000;
constexpr std::size_t OLD_LONGEST_MATCHED_TEXT = 10000;

struct Case {
    const char* what;
    std::string pattern;
    std::string unit;  // the text repeats it
    // before() reads this; ours() works out its length from the compiled pattern, so the two cells
    // of a row may be for different lengths.
    std::size_t old_length = OLD_LONGEST_MATCHED_TEXT;
};

// Whole units are added until the text is long enough, then the surplus is cut: a unit of nine
// characters reaches 10008 after 1112 rounds and shrinks to 10000. The unit must not be empty, or
// the loop would not end for a length above zero.
std::string repeated(const std::string& unit, std::size_t length) {
    std::string text;
    while (text.size() < length) text += unit;
    text.resize(length);
    return text;
}

// The smallest time is the one least disturbed by other work on the machine. The step hands its
// result out through a captured variable, as only the time is returned.
template <typename Step>
double best_milliseconds(Step step, int runs) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

std::string ours(const Case& c) {
    // Widening char by char gives one code point per byte, which is right because the patterns and
    // units in cases() are plain ASCII.
    const std::u32string pattern(c.pattern.begin(), c.pattern.end());
    try {
        const Pattern compiled(pattern);
        const std::size_t length =
            std::min(LONGEST_MATCHED_TEXT, MATCHING_BUDGET / compiled.states());
        const std::string text = repeated(c.unit, length);
        const std::u32string points(text.begin(), text.end());
        bool matched = false;
        const double ms = best_milliseconds([&] { matched = compiled.matches(points); }, 5);
        char line[160];
        std::snprintf(line, sizeof line, "%zu states, %zu chars: %.3f ms (%s)", compiled.states(),
                      length, ms, matched ? "match" : "no match");
        return line;
    } catch (const PatternError& error) {
        return std::string("refused: ") + error.what();
    }
}

// std::regex as the dialog ran it before, in a child that the alarm stops.
std::string before(const Case& c) {
    // The child's memory is a copy of the parent's, so its line of text can only come back through
    // this pipe.
    int channel[2];
    if (pipe(channel) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // Set before the expression is compiled. SIGALRM's default action ends the process, which
        // the parent then sees through WIFSIGNALED.
        alarm(LIMIT_SECONDS);
        char line[160];
        try {
            const std::wstring pattern(c.pattern.begin(), c.pattern.end());
            const std::wregex regex(
                pattern, std::regex_constants::ECMAScript | std::regex_constants::__polynomial);
            const std::string text = repeated(c.unit, c.old_length);
            const std::wstring wide(text.begin(), text.end());
            bool matched = false;
            // A single run, since one alone may take up to the whole limit.
            const double ms =
                best_milliseconds([&] { matched = std::regex_match(wide, regex); }, 1);
            std::snprintf(line, sizeof line, "%zu chars: %.3f ms (%s)", c.old_length, ms,
                          matched ? "match" : "no match");
        } catch (const std::exception& error) {
            std::snprintf(line, sizeof line, "refused: %s", error.what());
        }
        if (write(channel[1], line, std::char_traits<char>::length(line)) < 0) _exit(1);
        // Unlike exit, this does not flush stdio: the child holds a copy of the parent's buffer,
        // and table text still waiting in it would be printed twice.
        _exit(0);
    }
    // The parent's copy of the writing end must go first: read reports the end only when no writer
    // is left, so the loop below would otherwise wait forever.
    close(channel[1]);
    std::string result;
    char buffer[256];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        return std::to_string(c.old_length) + " chars: stopped after " +
               std::to_string(LIMIT_SECONDS) + " s";
    }
    return result.size() > 100 ? result.substr(0, 100) + "..." : result;
}

std::string times(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// The fourth value, where given, shortens the text for before() alone: 1000 characters for the
// nested lookaheads, 6 for the six digits.
std::vector<Case> cases() {
    return {
        {"3 nested lookaheads", "(?:(?=(?:(?=(?:(?=x*)x)*)x)*)x)*", "x", 1000},
        {"2 nested lookaheads", "(?:(?=(?:(?=x*)x)*)x)*", "x", 1000},
        {"1 lookahead", "(?:(?=x*)x)*", "x"},
        {"330 optional characters, repeated", "(?:(?:x?){330})*", "x"},
        {"240 stars, repeated", "(?:(?:x*){240})*", "x"},
        {"330 optional \\w, repeated", "(?:(?:\\w?){330})*", "x"},
        {"110 negated classes in brackets", "(?:(?:[^" + times("\\W", 110) + "]?){195})*", "x"},
        {"70 ranges in brackets", "(?:(?:[" + times("b-c", 70) + "x]?){195})*", "x"},
        {"100 capturing groups, repeated", "(?:" + times("(x?)", 100) + ")*", "x"},
        {"alternatives of empty and stars", "(?:(?:|x|x?|x*){75})*", "x"},
        {"nested stars without a match", "((((x*)*)*)*)*y", "x"},
        {"(x+x+)+y", "(x+x+)+y", "x"},
        {"six digits", "[0-9]{6}", "1", 6},
        {"an e-mail address", "[^@\\s]+@[^@\\s]+\\.[^@\\s]+", "a"},
        {"a host name", "[A-Za-z0-9-]{1,63}(\\.[A-Za-z0-9-]{1,63})*", "abcdefgh."},
    };
}

}  // namespace

int main() {
    std::printf("| case | this matcher | std::regex before |\n|---|---|---|\n");
    for (const Case& c : cases()) {
        std::printf("| %s | %s | %s |\n", c.what, ours(c).c_str(), before(c).c_str());
        std::fflush(stdout);
    }
}
