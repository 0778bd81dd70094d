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

// The ERROR lines of a log other than the icon's, which every system but Windows writes, in
// their order; with `details`, each followed by its detail lines (those that begin with two
// spaces).
inline std::vector<std::string> errors_besides_icon(const std::vector<std::string>& log,
                                                    bool details = false) {
    std::vector<std::string> found;
    bool in_error = false;
    for (const std::string& line : log) {
        if (line.starts_with("ERROR")) {
            in_error = !line.starts_with("ERROR:root:icon ");
            if (in_error) found.push_back(line);
        } else if (details && in_error && line.starts_with("  ")) {
            found.push_back(line);
        } else {
            in_error = false;
        }
    }
    return found;
}

}  // namespace support
