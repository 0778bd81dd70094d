#include "support/x_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "support/wait.hpp"
#include "support/x_tools.hpp"

namespace support {

namespace {

constexpr auto START_TIMEOUT = std::chrono::seconds(15);

// Xvfb writes the display number and a newline to the -displayfd descriptor once it accepts
// connections; end of file means it gave up.
std::optional<std::string> read_display_number(int fd) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + scaled(START_TIMEOUT);
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return std::nullopt;
        char buffer[16];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) return std::nullopt;
        text.append(buffer, static_cast<size_t>(count));
    }
    return text.substr(0, text.find('\n'));
}

constexpr int START_TRIES = 3;

template <typename Start>
void retry(Start&& start) {
    for (int tried = 1;; ++tried) {
        try {
            start();
            return;
        } catch (const std::runtime_error&) {
            if (tried == START_TRIES) throw;
        }
    }
}

std::string tail(const std::string& text) {
    constexpr size_t LIMIT = 2000;
    return text.size() <= LIMIT ? text : text.substr(text.size() - LIMIT);
}

}  // namespace

// A server or window manager that fails to come up is tried again: on a busy machine where
// other tests' servers come and go, a start has been seen to fail once and work the next time.
XServer::XServer(XServerOptions options) : options_(options) {
    retry([this] { start_xvfb(); });
    if (options_.window_manager) retry([this] { start_window_manager(); });
}

// Openbox goes first: it is a client of the display.
XServer::~XServer() {
    openbox_.reset();
    xvfb_.reset();
}

std::optional<pid_t> XServer::window_manager_pid() const {
    if (!openbox_) return std::nullopt;
    return openbox_->pid();
}

void XServer::start_xvfb() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    UniqueFd log = make_memory_file("Xvfb");
    const std::string screen =
        std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24";
    // -noreset: without it the server resets whenever its last client leaves, which a test that
    // starts one program after another would race against. -r: no key repeats; xdotool holds
    // each key for a moment only, but a busy machine can stall it past the repeat delay, and the
    // key would be typed again.
    std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(write_end.get()),
                                     "-screen",   "0",          screen,
                                     "-nolisten", "tcp",        "-noreset",
                                     "-r"};
    if (options_.dpi > 0) argv.insert(argv.end(), {"-dpi", std::to_string(options_.dpi)});
    if (!options_.auth_file.empty()) argv.insert(argv.end(), {"-auth", options_.auth_file});
    argv.insert(argv.begin(), options_.command_prefix.begin(), options_.command_prefix.end());
    xvfb_.emplace(SpawnOptions{.argv = argv,
                               .stdout_fd = log.get(),
                               .stderr_fd = log.get(),
                               .inherit_fds = {write_end.get()},
                               .die_with_parent = true});
    write_end.reset();
    const auto number = read_display_number(read_end.get());
    if (!number) throw std::runtime_error("Xvfb did not start:\n" + tail(read_all(log.get())));
    display_ = ":" + *number;
}

void XServer::start_window_manager() {
    UniqueFd log = make_memory_file("openbox");
    openbox_.emplace(SpawnOptions{.argv = {"openbox", "--sm-disable"},
                                  .env = {{"DISPLAY", display_}},
                                  .stdout_fd = log.get(),
                                  .stderr_fd = log.get(),
                                  .die_with_parent = true});
    // wmctrl -m answers once openbox has taken the window manager selection and set up the
    // properties that say so.
    const bool ready =
        wait_until([this] { return openbox_->poll() || wmctrl({"-m"}, display_).ok(); },
                   START_TIMEOUT, std::chrono::milliseconds(50));
    if (!ready || openbox_->poll())
        throw std::runtime_error("openbox did not start on " + display_ + ":\n" +
                                 tail(read_all(log.get())));
}

FreeDisplay::FreeDisplay() {
    // Far above the numbers that servers pick for themselves, spread by process so that tests
    // side by side seldom try the same ones.
    const int first = 2000 + static_cast<int>(::getpid() % 20000);
    for (int number = first; number < first + 1000; ++number) {
        const std::string name = std::to_string(number);
        if (std::filesystem::exists("/tmp/.X11-unix/X" + name)) continue;
        const std::filesystem::path lock = "/tmp/.X" + name + "-lock";
        UniqueFd fd(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444));
        if (!fd) continue;
        // The form X servers write: the owner's process id in ten characters.
        char pid[16];
        const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
        if (::write(fd.get(), pid, static_cast<size_t>(length)) != length) {
            std::filesystem::remove(lock);
            continue;
        }
        display_ = ":" + name;
        lock_ = lock;
        return;
    }
    throw std::runtime_error("no free display number found");
}

FreeDisplay::~FreeDisplay() {
    std::error_code ignored;
    std::filesystem::remove(lock_, ignored);
}

}  // namespace support
