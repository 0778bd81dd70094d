// The update channel: the lines that an agent sends to the shown dialog, one JSON command a line,
// on standard input or appended to a file. This part splits the bytes into lines, follows the
// file, and turns each line into calls on an UpdateTarget with the log lines that go with them;
// the window (window/updates.cpp) is the target and feeds it from the event loop. Nothing here
// needs the toolkit.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

// ---- Where the lines come from ----

// The top-level `updates`: "stdin", or the name of a file relative to the working folder.
struct UpdatesSource {
    bool standard_input = false;
    std::string file;  // where not standard_input, as written in the description
};
// The channel of `description`; nothing when `updates` is absent, and nothing with
// "Invalid updates {value}: expected ..." for a value that is no string, is empty, is an absolute
// path or leaves the working folder ("..").
std::optional<UpdatesSource> read_updates_source(const Json& description);
// Why `name` can't be the channel's file, or nothing when it can: a relative path that stays
// in the working folder. The checker says the same.
std::optional<std::string> updates_file_fault(std::string_view name);

// The longest line taken, without its line break: a longer one is refused, and never held.
inline constexpr std::size_t LONGEST_UPDATE_LINE = std::size_t(1) << 20;

// Splits a stream's bytes into lines at LF, a CR before the LF dropped. Lines are numbered from
// 1. A line longer than LONGEST_UPDATE_LINE is dropped as its bytes arrive, up to its LF, and
// reported by its number alone.
class LineSplitter {
  public:
    using LineHandler = std::function<void(long long number, std::string_view line)>;
    using RefusalHandler = std::function<void(long long number)>;
    LineSplitter(LineHandler line, RefusalHandler refused);

    void feed(std::string_view bytes);
    // The end of the stream: a last line without its LF counts as a line.
    void finish();
    // Drops the bytes of a line not yet ended (the file was truncated under it).
    void drop_partial();
    long long lines_seen() const { return number_; }

  private:
    void end_line();

    LineHandler line_;
    RefusalHandler refused_;
    std::string pending_;
    bool discarding_ = false;
    long long number_ = 0;
};

// A file that an agent appends to, read from the size it had when following began (from its
// start when it did not exist then, once it appears). The file is opened only while it is read,
// so that the agent may replace or remove it at any time.
class FileFollower {
  public:
    // The most bytes one poll reads.
    static constexpr std::size_t CHUNK = std::size_t(1) << 20;

    explicit FileFollower(std::string path);

    enum class Event { none, appeared, truncated, removed };
    struct Poll {
        Event event = Event::none;
        std::string bytes;  // what was appended since the last poll (after `event`)
    };
    // What has happened to the file since the last poll. Once it is `removed` the file is not
    // followed any more and every later poll gives nothing.
    Poll poll();
    // Where the next read starts.
    unsigned long long offset() const { return offset_; }
    bool ended() const { return ended_; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    unsigned long long offset_ = 0;
    bool seen_ = false;  // the file existed at some poll (or at the start)
    bool ended_ = false;
};

// ---- What the lines do ----

// What a line's commands act on: the dialog window, or a test's fake.
class UpdateTarget {
  public:
    virtual ~UpdateTarget() = default;
    virtual void set_title(const std::string& title) = 0;
    virtual void set_status(const std::string& status) = 0;
    // Each gives the problem, or nothing when the command was applied. `command` is the line's
    // object with the keys that belong to that command.
    virtual std::optional<std::string> update_element(const std::string& id,
                                                      const Json& command) = 0;
    virtual std::optional<std::string> update_progress(const std::string& id,
                                                       const Json& command) = 0;
    virtual std::optional<std::string> add_elements_after(
        const Json& elements, const std::optional<std::string>& after) = 0;
    virtual std::optional<std::string> press(const std::string& id) = 0;
    // Ends the dialog as the window's close does.
    virtual void end() = 0;
};

// The command keys in the order in which a line's commands are applied.
inline constexpr std::string_view UPDATE_COMMANDS[] = {"title", "status", "element", "progress",
                                                       "add",   "press",  "end"};

// Applies the commands of line `number`: each problem is an ERROR line "update {number}:
// {problem}" and leaves the line's other commands to apply; when any was applied, the INFO line
// "update {number}: {commands}" follows, naming them in their order, ", " between. An empty
// line is no command and logs nothing.
void apply_update_line(std::string_view line, long long number, UpdateTarget& target);
// The ERROR line of a line longer than LONGEST_UPDATE_LINE.
void refuse_long_update_line(long long number);
