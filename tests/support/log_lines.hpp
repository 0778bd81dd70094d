#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace support {

// The lines of a log that begin with `prefix`, in their order.
inline std::vector<std::string> lines_starting(const std::vector<std::string>& log,
                                               std::string_view prefix) {
    std::vector<std::string> found;
    for (const std::string& line : log) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

}  // namespace support
