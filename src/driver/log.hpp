// The log: "LEVEL:root:message" lines on standard output, each flushed at once. A failure's
// details follow its message as lines of their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace logger {

void debug(std::string_view message);
void info(std::string_view message);
void error(std::string_view message, const std::vector<std::string>& details = {});

}  // namespace logger
