// The launcher's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace launch {

struct Arguments {
    std::string session = "auto";  // "auto", "console" or a session's id
    std::optional<unsigned> timeout_seconds;
    std::string log_file;  // empty: none
    std::string folder;
};

// Reads `words` (the arguments after the program's name). On failure returns nothing and sets
// `error` to what is wrong.
std::optional<Arguments> parse_arguments(const std::vector<std::string>& words, std::string& error);

inline constexpr const char* USAGE =
    "usage: user_context_launch [--session auto|console|ID] [--timeout SECONDS] [--log FILE] "
    "FOLDER";

}  // namespace launch
