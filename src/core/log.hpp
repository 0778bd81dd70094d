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

// `text` as the log writes a message (`in_message`) or a detail line: valid UTF-8, a byte of
// no character as \xNN, on one line.
std::string line_text(std::string_view text, bool in_message = true);

// While a Capture lives, ERROR messages are kept in it instead of being written, and the other
// levels are dropped: the description checker collects what the dialog would log. One at a
// time.
class Capture {
  public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    struct Entry {
        std::string message;
        std::vector<std::string> details;
    };
    // The ERROR lines since the last call, with their details.
    std::vector<Entry> take_entries();
    // The same, without their details.
    std::vector<std::string> take();

  private:
    friend void error(std::string_view, const std::vector<std::string>&);
    std::vector<Entry> entries_;
};

}  // namespace logger
