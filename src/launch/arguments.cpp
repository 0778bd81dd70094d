/*
 * Walks the words once, letting an option consume the word after it and taking the one remaining
 * word as the folder. The first fault ends the walk with a message, and a missing folder shows
 * only after the last word.
 */
#include "launch/arguments.hpp"

#include <charconv>

namespace launch {

namespace {

std::optional<unsigned> parse_seconds(const std::string& text) {
    unsigned seconds = 0;
    const char* end = text.data() + text.size();
    auto [stop, failure] = std::from_chars(text.data(), end, seconds);
    // A partly read number such as "30s" stops before the end and is refused, as are a sign, an
    // overflow and 0.
    if (failure != std::errc() || stop != end || seconds == 0) return std::nullopt;
    return seconds;
}

}  // namespace

std::optional<Arguments> parse_arguments(const std::vector<std::string>& words,
                                         std::string& error) {
    Arguments arguments;
    bool folder_seen = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool is_option = word == "--session" || word == "--timeout" || word == "--log";
        if (is_option) {
            if (i + 1 == words.size() || words[i + 1].empty()) {
                error = word + " needs a value";
                return std::nullopt;
            }
            // Stepping `i` here keeps the value from being judged as a word of its own, so it may
            // begin with a dash. A repeated option overwrites the earlier value.
            const std::string& value = words[++i];
            if (word == "--session") {
                arguments.session = value;
            } else if (word == "--log") {
                arguments.log_file = value;
            } else if (!(arguments.timeout_seconds = parse_seconds(value))) {
                error = "--timeout takes a whole number of seconds from 1 on: '" + value + "'";
                return std::nullopt;
            }
        } else if (word.starts_with("-") || folder_seen || word.empty()) {
            error = "unexpected argument '" + word + "'";
            return std::nullopt;
        } else {
            arguments.folder = word;
            folder_seen = true;
        }
    }
    if (!folder_seen) {
        error = "no FOLDER given";
        return std::nullopt;
    }
    return arguments;
}

}  // namespace launch
