/*
 * Starts child processes with posix_spawnp and collects their exit statuses. Process's constructor
 * turns the options into arguments, environment, file actions and attributes, which are needed
 * just until the spawn call returns. After that poll() and reap_blocking() do the waiting, and
 * both keep the decoded result in status_, from which the other methods answer. A file from
 * make_memory_file can take a child's output, for read_all to fetch.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "support/wait.hpp"

extern char** environ;

namespace support {

// Releasing `other` before the reset makes self-assignment harmless: the object then holds -1, so
// nothing is closed and the descriptor is put back.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

UniqueFd make_memory_file(const char* name) {
    // Close-on-exec keeps the file out of children that aren't given it; a dup2 in the spawn's
    // file actions makes a copy without that flag.
    UniqueFd fd(::memfd_create(name, MFD_CLOEXEC));
    if (!fd) throw std::system_error(errno, std::generic_category(), "memfd_create");
    return fd;
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    while (true) {
        // pread leaves the file position alone. A child writing through an inherited descriptor
        // shares that position, so an ordinary read or seek would disturb where it writes next.
        const ssize_t count = ::pread(fd, buffer, sizeof buffer, offset);
        if (count < 0 && errno == EINTR) continue;
        // An error ends the loop like the end of the file does, and the caller gets what was read
        // until then.
        if (count <= 0) return text;
        text.append(buffer, static_cast<size_t>(count));
        offset += count;
    }
}

namespace {

void check(int error, const std::string& what) {
    if (error != 0) throw std::system_error(error, std::generic_category(), what);
}

int decode_wait_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The shell's convention, so a child ended by SIGTERM (15) gives 143.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The caller's environment with `additions`, and the tests' time factor, so that whatever the
// child waits for it waits as long as the test does.
std::vector<std::string> environment_with(std::map<std::string, std::string> additions) {
    // try_emplace leaves a time factor that the caller has set itself.
    additions.try_emplace(TIME_FACTOR_VARIABLE, std::to_string(time_factor()));
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Inherited entries that `additions` overrides are left out, so that a name doesn't appear
        // twice with two values.
        if (!additions.contains(text.substr(0, text.find('=')))) entries.push_back(text);
    }
    for (const auto& [name, value] : additions) entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into `strings`, which must outlive them unchanged; the closing null is how the
// spawn call finds the end.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Steps recorded here run in the child, before the program starts, in the order they were added.
class FileActions {
  public:
    FileActions() { check(posix_spawn_file_actions_init(&actions_), "file actions"); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    void open(int fd, const char* path, int flags) {
        check(posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0), "addopen");
    }
    // dup2 onto the same number clears close-on-exec, which keeps `from` open in the child.
    void dup(int from, int to) {
        check(posix_spawn_file_actions_adddup2(&actions_, from, to), "adddup2");
    }
    // A negative `fd` means that the output is discarded.
    void redirect(int fd, int target) {
        if (fd >= 0)
            dup(fd, target);
        else
            open(target, "/dev/null", O_WRONLY);
    }
    void close(int fd) { check(posix_spawn_file_actions_addclose(&actions_, fd), "addclose"); }
    void change_dir(const std::filesystem::path& dir) {
        check(posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str()), "addchdir");
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

// The child starts with every signal at its default and none blocked, whatever the test runner
// set up for itself.
class Attributes {
  public:
    Attributes() {
        check(posix_spawnattr_init(&attributes_), "spawn attributes");
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        // Without these flags the mask and the default set stored above would be ignored.
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~Attributes() { posix_spawnattr_destroy(&attributes_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

}  // namespace

Process::Process(const SpawnOptions& options) {
    std::vector<std::string> argv = options.argv;
    // setpriv sets the parent-death signal and then execs the server in its place, so the pid
    // is the server's own.
    if (options.die_with_parent) argv.insert(argv.begin(), {"setpriv", "--pdeathsig", "TERM"});
    std::vector<std::string> env = environment_with(options.env);

    FileActions actions;
    if (options.stdin_fd >= 0) {
        actions.dup(options.stdin_fd, STDIN_FILENO);
    } else {
        actions.open(STDIN_FILENO, "/dev/null", O_RDONLY);
    }
    if (options.close_stdout) {
        actions.close(STDOUT_FILENO);
    } else {
        actions.redirect(options.stdout_fd, STDOUT_FILENO);
    }
    actions.redirect(options.stderr_fd, STDERR_FILENO);
    for (int fd : options.inherit_fds) actions.dup(fd, fd);
    if (!options.working_dir.empty()) actions.change_dir(options.working_dir);
    Attributes attributes;

    // The temporary pointer lists live until this whole expression ends, which is long enough. The
    // program is looked up through this process's PATH, not one given in `options.env`.
    check(posix_spawnp(&pid_, argv.front().c_str(), actions.get(), attributes.get(),
                       c_strings(argv).data(), c_strings(env).data()),
          "cannot start " + argv.front());
}

// The source's pid becomes -1, so its destructor doesn't stop the child that now belongs here.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}

Process::~Process() {
    if (pid_ > 0) stop(SIGTERM);
}

std::optional<int> Process::poll() {
    // Once reaped, a child can't be waited for again and its pid may go to another process, so the
    // stored status answers from then on. The pid check matters too: waitpid(-1) would reap any
    // child.
    if (status_ || pid_ <= 0) return status_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = decode_wait_status(status);
    return status_;
}

std::optional<int> Process::wait_for(std::chrono::milliseconds timeout) {
    // The result isn't needed, since poll() stores the status; an empty one tells the caller that
    // the child still runs.
    wait_until([this] { return poll().has_value(); }, timeout, std::chrono::milliseconds(10));
    return status_;
}

// A child that has already ended gets no signal. Otherwise it has `grace` to end by itself, then
// SIGKILL, which can't be caught or ignored, so the blocking wait that follows can rely on its
// end.
int Process::stop(int signal, std::chrono::milliseconds grace) {
    if (poll()) return *status_;
    ::kill(pid_, signal);
    if (!wait_for(grace)) {
        ::kill(pid_, SIGKILL);
        reap_blocking();
    }
    return *status_;
}

void Process::reap_blocking() {
    int status = 0;
    // Retries when a signal interrupts the wait, so that `status` is filled in before it is
    // decoded.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = decode_wait_status(status);
}

}  // namespace support
