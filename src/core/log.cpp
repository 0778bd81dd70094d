#include "core/log.hpp"

#include <cstdio>
#include <utility>

#include "core/utf8.hpp"

namespace logger {

namespace {

Capture* capture = nullptr;

// Appends `text` so that the log is valid UTF-8: a byte that is no part of a UTF-8 character
// (a broken file's, a surrogate's three-byte form) is written as \xNN. A line break is written
// as "\n" or "\r" in a message, so that a description value can't start a line of its own in
// the log, and as a blank in a detail line.
void append_text(std::string& line, std::string_view text, bool in_message) {
    constexpr char HEX[] = "0123456789abcdef";
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\n' || c == '\r') {
            line += !in_message ? " " : c == '\n' ? "\\n" : "\\r";
            ++at;
            continue;
        }
        const Utf8Char read = read_utf8(text, at, false);
        if (read.valid) {
            line.append(text, at, read.length);
        } else {
            for (std::size_t i = at; i < at + read.length; ++i) {
                const auto byte = static_cast<unsigned char>(text[i]);
                line += "\\x";
                line += HEX[byte >> 4];
                line += HEX[byte & 0xF];
            }
        }
        at += read.length;
    }
}

// One message is one line.
void write_line(std::string_view level, std::string_view message) {
    if (capture) return;
    std::string line;
    line.reserve(level.size() + message.size() + 8);
    line += level;
    line += ":root:";
    append_text(line, message, true);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

std::string line_text(std::string_view text, bool in_message) {
    std::string line;
    append_text(line, text, in_message);
    return line;
}

void debug(std::string_view message) {
    write_line("DEBUG", message);
}

void info(std::string_view message) {
    write_line("INFO", message);
}

void error(std::string_view message, const std::vector<std::string>& details) {
    if (capture) {
        capture->entries_.push_back({std::string(message), details});
        return;
    }
    write_line("ERROR", message);
    for (const std::string& detail : details) {
        std::string line = "  ";
        append_text(line, detail, false);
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

std::vector<Capture::Entry> Capture::take_entries() {
    return std::exchange(entries_, {});
}

std::vector<std::string> Capture::take() {
    std::vector<std::string> messages;
    for (Entry& entry : take_entries()) messages.push_back(std::move(entry.message));
    return messages;
}

}  // namespace logger
