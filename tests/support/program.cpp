#include "support/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

#include "support/wait.hpp"
#include "support/x_tools.hpp"

namespace fs = std::filesystem;

namespace support {

namespace {

// Empties a file that is already there. A failure throws with the path in its text, before start()
// has spawned anything.
UniqueFd create_log(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) throw std::system_error(errno, std::generic_category(), path.string());
    return fd;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The first matching case wins: a program behind the launcher gets no prlimit, even with a
// stack_limit. Otherwise a stack_limit of 65536 and the argument "a" give prlimit, --stack=65536,
// the program's path, a.
std::vector<std::string> command(const ProgramOptions& options) {
    std::vector<std::string> argv;
    if (on_windows_launcher() && options.program.extension() == ".exe") {
        argv.push_back(environment("USER_CONTEXT_TEST_LAUNCHER"));
    } else if (options.stack_limit > 0) {
        // prlimit execs the program in its own place, so the pid is the program's.
        argv.insert(argv.end(), {"prlimit", "--stack=" + std::to_string(options.stack_limit)});
    } else if (TEST_STACK_BYTES > 0) {
        // A main thread's stack as small as a Windows program's, so that a value's depth that
        // costs stack fails here too. prlimit sets the limit and execs the program in its
        // place: the pid is the program's.
        argv.insert(argv.end(), {"prlimit", "--stack=" + std::to_string(TEST_STACK_BYTES)});
    }
    argv.push_back(options.program.string());
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    return argv;
}

Process start(const ProgramOptions& options, const fs::path& logs, UniqueFd& input) {
    SpawnOptions spawn{.argv = command(options), .working_dir = options.working_dir};
    // Downloads in tests come from a loopback server, which a proxy set for the machine could
    // not reach.
    spawn.env["no_proxy"] = "127.0.0.1,localhost";
    if (!options.display.empty()) spawn.env["DISPLAY"] = options.display;
    if (!options.fakes_dir.empty()) {
        if (on_windows_launcher()) {
            spawn.env["USER_CONTEXT_TEST_FAKES"] = options.fakes_dir.string();
        } else {
            spawn.env["PATH"] = path_with(options.fakes_dir);
        }
    }
    for (const auto& [name, value] : options.env) spawn.env[name] = value;
    UniqueFd out;
    switch (options.standard_output) {
        case ProgramOptions::Output::log_file:
            out = create_log(logs / "stdout");
            break;
        case ProgramOptions::Output::closed:
            spawn.close_stdout = true;
            break;
        case ProgramOptions::Output::broken_pipe: {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                throw std::system_error(errno, std::generic_category(), "pipe");
            }
            ::close(ends[0]);
            out = UniqueFd(ends[1]);
            break;
        }
    }
    const UniqueFd err = create_log(logs / "stderr");
    UniqueFd input_read;
    if (options.hold_input) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe");
        }
        input_read = UniqueFd(ends[0]);
        input = UniqueFd(ends[1]);
        // A write after the program has ended fails instead of ending the test.
        std::signal(SIGPIPE, SIG_IGN);
        spawn.stdin_fd = input_read.get();
    }
    spawn.stdout_fd = out.get();
    spawn.stderr_fd = err.get();
    return Process(spawn);
}

// Finds a piece of a line, not only a whole one: "ready" matches "server ready on 80".
bool contains_line(const std::vector<std::string>& lines, std::string_view text) {
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The states and processor times of all the process's threads, or nothing once it has ended.
std::optional<std::string> activity(pid_t pid) {
    std::string summary;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::optional<std::string> read = read_proc_file(task.path() / "stat");
        if (!read) continue;  // a thread that ended meanwhile
        const std::string& text = *read;
        // After the command name in parentheses: the state, then ten fields, then the user and
        // system times.
        std::istringstream fields(text.substr(text.rfind(')') + 1));
        std::string state, skipped, user, system;
        fields >> state;
        for (int i = 0; i < 10; ++i) fields >> skipped;
        fields >> user >> system;
        if (state == "Z") return std::nullopt;  // ended, not yet reaped
        if (state != "S") return "busy";
        summary += user + "/" + system + " ";
    }
    if (error) return std::nullopt;
    return summary;
}

}  // namespace

fs::path program_under_test() {
    return on_windows_launcher() ? fs::path(environment("USER_CONTEXT_TEST_PROGRAM"))
                                 : fs::path(PROGRAM_PATH);
}

bool on_windows_launcher() {
    return !environment("USER_CONTEXT_TEST_LAUNCHER").empty();
}

std::string program_path(const fs::path& path) {
    if (!on_windows_launcher()) return path.string();
    // A relative path is made absolute first, or it would not start at the drive's root:
    // /tmp/a.txt becomes Z:\tmp\a.txt.
    std::string windows = "Z:" + fs::absolute(path).string();
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

std::string path_with(const fs::path& dir) {
    const char* path = std::getenv("PATH");
    return dir.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

Program::Program(const ProgramOptions& options) : process_(start(options, logs_.path(), input_)) {}

bool Program::write_input(std::string_view bytes, std::chrono::milliseconds timeout) {
    // Without waiting in write: a program that stops reading fails the test instead of holding
    // it (under Wine the wineserver keeps the pipe open after the program has ended).
    ::fcntl(input_.get(), F_SETFL, ::fcntl(input_.get(), F_GETFL) | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
    while (!bytes.empty()) {
        const ssize_t count = ::write(input_.get(), bytes.data(), bytes.size());
        if (count > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno != EINTR && errno != EAGAIN) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{input_.get(), POLLOUT, 0};
        ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
    return true;
}

::testing::AssertionResult Program::wait_for_log_line(std::string_view text,
                                                      std::chrono::milliseconds timeout) {
    bool ended = false;
    // Also true when the program has ended, which stops the wait early; the log is therefore
    // searched again below.
    const bool found = wait_until(
        [&] {
            // Read the log after looking at the process, so that a line printed just before the
            // end is still seen.
            ended = !running();
            return contains_line(log_lines(), text) || ended;
        },
        timeout);
    if (found && contains_line(log_lines(), text)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no log line containing \"" << text << "\" "
           << (ended ? "before the program ended" : "within " + describe_limit(timeout))
           << report();
}

bool Program::wait_until_idle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    if (!on_windows_launcher()) return true;
    const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
    std::optional<std::string> last = activity(pid());
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::optional<std::string> now = activity(pid());
        if (!now) return true;
        if (*now != last || *now == "busy") {
            last = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since >= quiet) {
            return true;
        }
    }
    return false;
}

// The failure does not stop the test, so the caller goes on with -1, which no exit code or 128 +
// signal can equal.
int Program::wait_exit(std::chrono::milliseconds timeout) {
    if (auto status = process_.wait_for(timeout)) return *status;
    process_.stop(SIGKILL);
    ADD_FAILURE() << "the program did not end within " << describe_limit(timeout) << report();
    return -1;
}

// A last line without its newline is an entry too, so a wait can match a line still being written.
std::vector<std::string> Program::log_lines() const {
    std::vector<std::string> lines;
    std::istringstream text(log_text());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

std::string Program::log_text() const {
    // A run without a log file (ProgramOptions::standard_output) has an empty log.
    return fs::exists(stdout_path()) ? read_file(stdout_path()) : "";
}

// Needs no check that the file exists, unlike log_text(): start() creates it for every kind of
// standard output.
std::string Program::error_text() const {
    return read_file(stderr_path());
}

std::string Program::report() const {
    return "\n--- standard output ---\n" + log_text() + "--- standard error ---\n" + error_text();
}

// EXPECT rather than ASSERT lets a missing window or a failed close still reach wait_exit(), which
// ends the program.
int close_window(Program& program, const std::string& title, const std::string& display) {
    EXPECT_TRUE(wait_for_window(title, display)) << title;
    program.wait_until_idle();
    EXPECT_TRUE(wmctrl({"-c", title}, display).ok()) << title;
    return program.wait_exit();
}

}  // namespace support
