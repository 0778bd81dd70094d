// What every libFuzzer target here checks of its own run: a breach aborts, which the fuzzer
// reports with the input that caused it; the log written meanwhile is valid UTF-8, one message
// or detail a line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace fuzz {

inline void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

inline bool is_valid_utf8(std::string_view text) {
    return find_invalid_utf8(text) == std::string_view::npos;
}

// The log written during `step`: standard output goes to memory meanwhile.
template <typename Step>
std::string captured_log(Step step) {
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    check(memory != nullptr, "open_memstream failed");
    FILE* const real = stdout;
    stdout = memory;
    step();
    stdout = real;
    std::fclose(memory);
    std::string log(buffer, size);
    std::free(buffer);
    return log;
}

inline void check_log(std::string_view log) {
    check(is_valid_utf8(log), "the log is no valid UTF-8");
    std::size_t start = 0;
    while (start < log.size()) {
        const std::string_view line = log.substr(start, log.find('\n', start) - start);
        check(line.starts_with("ERROR:root:") || line.starts_with("INFO:root:") ||
                  line.starts_with("DEBUG:root:") || line.starts_with("  "),
              "a log line that is no message and no detail");
        start += line.size() + 1;
    }
}

}  // namespace fuzz
