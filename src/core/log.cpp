#include "core/log.hpp"

#include <cstdio>
#include <utility>

namespace logger {

namespace {

Capture* capture = nullptr;

// One message is one line: line breaks inside a message are written as "\n" and "\r", so that
// a description value can't start a line of its own in the log.
void write_line(std::string_view level, std::string_view message) {
    if (capture) return;
    std::string line;
    line.reserve(level.size() + message.size() + 8);
    line += level;
    line += ":root:";
    for (char c : message) {
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            line += c;
        }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void debug(std::string_view message) {
    write_line("DEBUG", message);
}

void info(std::string_view message) {
    write_line("INFO", message);
}

void error(std::string_view message, const std::vector<std::string>& details) {
    if (capture) {
        capture->messages_.emplace_back(message);
        return;
    }
    write_line("ERROR", message);
    for (const std::string& detail : details) {
        std::string line = "  " + detail;
        for (char& c : line) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fflush(stdout);
}

Capture::Capture() {
    capture = this;
}

Capture::~Capture() {
    capture = nullptr;
}

std::vector<std::string> Capture::take() {
    return std::exchange(messages_, {});
}

}  // namespace logger
