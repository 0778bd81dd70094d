// The log: "LEVEL:root:message" lines on standard output, each flushed at once. A failure's
// details follow its message as lines of their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace logger {

// What the log shows in place of a secret input's value: the log goes to the agent's logs,
// where the answer file doesn't.
inline constexpr const char* HIDDEN_VALUE = "********";

void debug(std::string_view message);
void info(std::string_view message);
void error(std::string_view message, const std::vector<std::string>& details = {});

// While a Capture lives, ERROR messages are kept in it instead of being written, and the other
// levels are dropped: the description checker collects what the dialog would log. One at a
// time.
class Capture {
  public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // The ERROR messages since the last call, without their details.
    std::vector<std::string> take();

  private:
    friend void error(std::string_view, const std::vector<std::string>&);
    std::vector<std::string> messages_;
};

}  // namespace logger
