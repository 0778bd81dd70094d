// user_context_check [--json] [--accessibility] FILE...: checks dialog descriptions before they
// are deployed.
// Exit status 0 when every file is clean, 1 when any has problems, 2 when any can't be read
// (the dialog would show its fallback) or the arguments are wrong.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check/checker.hpp"
#include "core/json.hpp"
#include "core/log.hpp"

namespace {

constexpr int EXIT_CLEAN = 0;
constexpr int EXIT_PROBLEMS = 1;
constexpr int EXIT_UNREADABLE = 2;

void print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// One line a problem: FILE:LINE:COLUMN: SEVERITY: MESSAGE [POINTER] (HINT), then the details.
void print_text(const std::string& file, const Problem& problem) {
    std::string line = file;
    if (problem.place.line > 0) {
        line.append(":").append(std::to_string(problem.place.line));
        line.append(":").append(std::to_string(problem.place.column));
    }
    line.append(": ").append(problem.severity).append(": ").append(problem.message);
    // A pointer holds the keys as they are, line breaks too.
    if (!problem.pointer.empty()) {
        line.append(" [").append(logger::line_text(problem.pointer)).append("]");
    }
    if (!problem.hint.empty()) line.append(" (").append(problem.hint).append(")");
    print(line);
    for (const std::string& detail : problem.details) print(std::string("  ").append(detail));
}

// One JSON object a problem, on one line, for CI.
void print_json(const std::string& file, const Problem& problem) {
    Json entry = Json::object();
    entry["file"] = file;
    entry["pointer"] = problem.pointer;
    entry["line"] = problem.place.line;
    entry["column"] = problem.place.column;
    entry["severity"] = problem.severity;
    entry["message"] = problem.message;
    if (!problem.hint.empty()) entry["hint"] = problem.hint;
    if (!problem.details.empty()) entry["details"] = problem.details;
    print(to_answer_text(entry));
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    bool accessibility = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--json") {
            json = true;
        } else if (argument == "--accessibility") {
            accessibility = true;
        } else if (argument == "--") {
            for (++i; i < argc; ++i) files.emplace_back(argv[i]);
        } else if (argument.starts_with("-") && argument != "-") {
            std::fprintf(stderr, "user_context_check: unknown option %s\n", argv[i]);
            files.clear();
            break;
        } else {
            files.emplace_back(argument);
        }
    }
    if (files.empty()) {
        std::fputs("Usage: user_context_check [--json] [--accessibility] FILE...\n", stderr);
        return EXIT_UNREADABLE;
    }
    int status = EXIT_CLEAN;
    for (const std::string& file : files) {
        const CheckReport report = check_description(file, accessibility);
        for (const Problem& problem : report.problems) {
            json ? print_json(file, problem) : print_text(file, problem);
        }
        if (!report.readable) {
            status = EXIT_UNREADABLE;
        } else if (!report.problems.empty() && status == EXIT_CLEAN) {
            status = EXIT_PROBLEMS;
        }
    }
    std::fflush(stdout);
    return status;
}
