#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.hpp"
#include "support/process.hpp"

namespace support {

// The program under test: the one built beside the tests, or, when the test process's
// environment names a launcher in USER_CONTEXT_TEST_LAUNCHER (Wine), the Windows program named
// by USER_CONTEXT_TEST_PROGRAM, started through that launcher.
std::filesystem::path program_under_test();
// Whether the program under test is the Windows one. A scenario that only one system has
// skips itself by name when this differs from what it needs.
bool on_windows_launcher();
// `path` as the program under test sees it: on Wine, a path on the drive Z: that maps "/".
std::string program_path(const std::filesystem::path& path);

struct ProgramOptions {
    std::filesystem::path working_dir;  // required: where the program runs
    std::string display;                // DISPLAY for the program; empty: the test's
    // Where the fakes of outside programs are. Put in front of PATH; on Wine, where the system
    // tools and the browser are set up in the prefix, named by USER_CONTEXT_TEST_FAKES instead,
    // for those fakes to record into.
    std::filesystem::path fakes_dir;
    std::map<std::string, std::string> env;  // further variables, set last
    // On the Windows launcher a program named "*.exe" (the program under test or a copy of its
    // bundle) starts through the launcher; any other starts directly.
    std::filesystem::path program = program_under_test();
    std::vector<std::string> args;
    // Where the standard output goes: a log file, which the log functions read; or, for a run
    // whose log nobody reads, nowhere (closed) or a pipe whose read end is already closed.
    enum class Output { log_file, closed, broken_pipe };
    Output standard_output = Output::log_file;
    // The main thread's stack in bytes (RLIMIT_STACK, set by prlimit before the program starts);
    // 0: the test's own. On the Windows launcher the program keeps the stack its executable asks
    // for.
    std::size_t stack_limit = 0;
    // Standard input from a pipe that the test holds (write_input, close_input), as an agent
    // that talks to the dialog does; else from /dev/null.
    bool hold_input = false;
};

// PATH with `dir` in front of the test's own.
std::string path_with(const std::filesystem::path& dir);

// The program under test, started at construction with posix_spawn (no shell), its standard
// output and error going to files of their own (not in the working folder, which the program
// owns). The destructor ends it if it still runs and reaps it.
class Program {
  public:
    explicit Program(const ProgramOptions& options);

    // Polls the standard output until a line contains `text`; fails at once when the program
    // has ended without printing it. The failure message carries the log.
    ::testing::AssertionResult wait_for_log_line(
        std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The exit status (exit code, or 128 + signal). A program still running after `timeout` is
    // killed, the test fails, and the result is -1.
    int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool running() { return !process_.poll().has_value(); }
    // On the Windows launcher, waits until the program has had nothing to do for `quiet`: every
    // thread asleep and no processor time used. Windows hands a window manager's close to the
    // program as a posted message, which it takes before keys that are still queued as input:
    // a test that has typed waits for this before closing the window. Elsewhere the program
    // takes events in the X server's order, and this returns at once. False when the program
    // was still busy at `timeout`.
    bool wait_until_idle(std::chrono::milliseconds quiet = std::chrono::milliseconds(300),
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
    pid_t pid() const { return process_.pid(); }
    // With ProgramOptions::hold_input: writes all of `bytes` to the program's standard input;
    // false when the program has closed it or has not taken them all within `timeout`. And
    // closes it.
    bool write_input(std::string_view bytes,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void close_input() { input_.reset(); }

    std::vector<std::string> log_lines() const;  // standard output, one entry per line
    std::string log_text() const;                // standard output as written
    std::string error_text() const;              // standard error as written
    std::filesystem::path stdout_path() const { return logs_ / "stdout"; }
    std::filesystem::path stderr_path() const { return logs_ / "stderr"; }

  private:
    std::string report() const;

    TempDir logs_;
    UniqueFd input_;  // the write end of the standard input's pipe
    Process process_;
};

// Closes the program's window titled `title` on `display` through the window manager, as a
// person would, once the program has taken the input sent before (see wait_until_idle), and
// waits for the program to end. The exit status, or -1 with the test failed.
int close_window(Program& program, const std::string& title, const std::string& display);

}  // namespace support
