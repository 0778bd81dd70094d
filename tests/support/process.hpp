#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace support {

// An owned file descriptor, closed on destruction.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// An anonymous in-memory file, for capturing a child's output without touching the disk.
UniqueFd make_memory_file(const char* name);
// Everything written to `fd` so far, read from its start.
std::string read_all(int fd);

struct SpawnOptions {
    std::vector<std::string> argv;           // argv[0] is looked up in PATH
    std::filesystem::path working_dir;       // empty: the test's own
    std::map<std::string, std::string> env;  // set on top of the test's environment
    int stdin_fd = -1;                       // -1: /dev/null
    int stdout_fd = -1;                      // -1: /dev/null
    bool close_stdout = false;               // no standard output at all: stdout_fd is unused
    int stderr_fd = -1;                      // -1: /dev/null
    std::vector<int> inherit_fds;            // kept open under the same number
    // Ends the child with SIGTERM when the test process dies, so that a crashed test leaves no
    // server behind.
    bool die_with_parent = false;
};

// A child started with posix_spawn (no shell), with standard input from /dev/null unless
// given. The
// destructor ends it (SIGTERM, then SIGKILL) and reaps it.
class Process {
  public:
    explicit Process(const SpawnOptions& options);
    Process(Process&& other) noexcept;
    Process& operator=(Process&&) = delete;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    pid_t pid() const { return pid_; }
    // The exit status once the child has ended: its exit code, or 128 + the signal that ended it.
    std::optional<int> poll();
    // Like every limit the support takes, `timeout` is an idle machine's: the wait lasts
    // scaled(timeout) (support/wait.hpp).
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    // Sends `signal`, and SIGKILL when the child is still there after `grace`; the exit status.
    int stop(int signal, std::chrono::milliseconds grace = std::chrono::seconds(5));

  private:
    void reap_blocking();

    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace support
