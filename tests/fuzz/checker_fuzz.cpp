// libFuzzer target: the description checker on a file of the input's bytes. Whatever the file,
// the checker ends with a report whose problems' messages, hints and details each are one line
// of valid UTF-8, with a JSON pointer (the keys as they are), a known severity and a place in
// the file, and logs nothing of its own.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "check/checker.hpp"
#include "fuzz_checks.hpp"

namespace {

using fuzz::check;

bool is_one_line(std::string_view text) {
    return fuzz::is_valid_utf8(text) && text.find('\n') == std::string_view::npos;
}

// The file that each input is written to, in a folder of this process.
const std::string& description_path() {
    static const std::string path = [] {
        char folder[] = "/tmp/checker_fuzz.XXXXXX";
        check(mkdtemp(folder) != nullptr, "mkdtemp failed");
        return std::string(folder) + "/user_context_data.json";
    }();
    return path;
}

void check_problem(const Problem& problem, std::size_t lines) {
    check(problem.pointer.empty() || problem.pointer.starts_with("/"), "a pointer without '/'");
    check(problem.severity == "error" || problem.severity == "warning", "an unknown severity");
    check(is_one_line(problem.message) && !problem.message.empty(), "a message that is no line");
    check(is_one_line(problem.hint), "a hint that is no line");
    for (const std::string& detail : problem.details) {
        check(is_one_line(detail), "a detail that is no line");
    }
    check(problem.place.line <= lines, "a place beyond the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = description_path();
    FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr, "the description can't be written");
    check(std::fwrite(data, 1, size, file) == size, "the description can't be written");
    std::fclose(file);
    CheckReport report;
    const std::string log = fuzz::captured_log([&] { report = check_description(path); });
    check(log.empty(), "the checker logged");
    check(report.readable || !report.problems.empty(), "an unreadable file without a problem");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t lines = std::count(text.begin(), text.end(), '\n') + 1;
    for (const Problem& problem : report.problems) check_problem(problem, lines);
    return 0;
}
