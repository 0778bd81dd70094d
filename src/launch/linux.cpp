// The Linux launcher's files and processes: the agent's folder read as root, the dialog's
// folder made and filled as the user, the dialog started as the user, and the answer handed
// back without ever writing through a link.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "launch/hand_back.hpp"
#include "launch/linux_session.hpp"
#include "platform/platform.hpp"

namespace launch {

struct SystemFolder {
    int fd = -1;  // the dialog's folder, opened by root once it was made
    ~SystemFolder() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

constexpr const char* ANSWER_FILE = "answer.json";
constexpr std::size_t MAX_FILE_BYTES = 256u * 1024 * 1024;
constexpr int MAX_FOLDER_DEPTH = 8;
constexpr std::chrono::seconds KILL_GRACE{10};

std::string reason(int error) {
    return std::strerror(error);
}

struct Fd {
    int fd = -1;
    explicit Fd(int descriptor) : fd(descriptor) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Reads what `fd` holds, a regular file of at most MAX_FILE_BYTES.
std::optional<std::string> read_regular(int fd, std::string& error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = reason(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > MAX_FILE_BYTES) {
        error = "not a regular file of at most 256 MiB";
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || bytes.size() + static_cast<std::size_t>(got) > MAX_FILE_BYTES) {
            error = got < 0 ? reason(errno) : "larger than 256 MiB";
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Walks the folder open at `fd`: each entry is opened without following a link, so that what
// is read is what lies there, and anything else than a regular file or a folder is left out.
bool read_tree(int fd, const std::string& prefix, int depth, FolderContent& content,
               std::string& error) {
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(::dup(fd)), ::closedir);
    if (!folder) {
        error = reason(errno);
        return false;
    }
    while (dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (prefix.empty() && name == ANSWER_FILE)) continue;
        Fd item(::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (item.fd < 0 || ::fstat(item.fd, &info) != 0) continue;
        const std::string path = prefix + name;
        if (S_ISDIR(info.st_mode) && depth < MAX_FOLDER_DEPTH) {
            content.push_back(FolderFile{path + "/", {}});
            if (!read_tree(item.fd, path + "/", depth + 1, content, error)) return false;
        } else if (S_ISREG(info.st_mode)) {
            std::optional<std::string> bytes = read_regular(item.fd, error);
            if (!bytes) {
                error += ": '" + path + "'";
                return false;
            }
            content.push_back(FolderFile{path, std::move(*bytes)});
        }
    }
    return true;
}

// The user's groups, group and id, in that order, and no way back.
bool become_user(const SystemSession& session) {
    return ::initgroups(session.name.c_str(), session.gid) == 0 && ::setgid(session.gid) == 0 &&
           ::setuid(session.uid) == 0 && ::setuid(0) != 0;
}

// Runs `work` in a child that has become the user; its exit status, -1 when it could not run.
template <typename Work>
int run_as_user(const SystemSession& session, Work work) {
    pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) ::_exit(become_user(session) ? work() : 126);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The user's runtime folder when logind made it, else the system's temporary folder, where
// only the owner of an entry may remove or rename it.
std::string private_parent(const SystemSession& session) {
    const std::string runtime = "/run/user/" + std::to_string(session.uid);
    struct stat info {};
    if (::lstat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == session.uid) {
        return runtime;
    }
    return "/tmp";
}

// In the user's child: fills the new folder at `fd` with `content`, creating every entry anew.
int fill_folder(int fd, const FolderContent& content) {
    for (const FolderFile& file : content) {
        if (file.path.ends_with("/")) {
            if (::mkdirat(fd, file.path.c_str(), 0700) != 0) return 1;
            continue;
        }
        Fd out(::openat(fd, file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600));
        if (out.fd < 0 || !write_all(out.fd, file.bytes)) return 1;
    }
    return 0;
}

std::vector<std::string> environment_of(const SystemSession& session) {
    std::vector<std::string> environment{"HOME=" + session.home, "USER=" + session.name,
                                         "LOGNAME=" + session.name,
                                         "PATH=/usr/local/bin:/usr/bin:/bin"};
    for (const auto& [name, value] : session.environment) environment.push_back(name + "=" + value);
    if (USER_CONTEXT_SANITIZED) {
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name))
                environment.push_back(name + ("=" + std::string(value)));
        }
    }
    return environment;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> result;
    for (std::string& word : words) result.push_back(word.data());
    result.push_back(nullptr);
    return result;
}

int exit_status_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

// Set when the launcher itself is asked to end (the agent's service stops, which ends its
// processes with SIGTERM): the dialog is then asked to end as at the time limit, and the
// answer still handed back.
volatile std::sig_atomic_t stop_requested = 0;

void watch_for_stop() {
    struct sigaction action {};
    action.sa_handler = [](int) { stop_requested = 1; };
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Hands the dialog's output on, and the launcher's input through where it is taken, until the
// dialog has ended; asks it to end at the time limit and ends it after the grace.
DialogEnd relay_until_end(pid_t child, int output, int input, const DialogRun& run) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> ask_at, kill_at;
    if (run.timeout_seconds) ask_at = Clock::now() + std::chrono::seconds(*run.timeout_seconds);
    DialogEnd end;
    int status = 0;
    bool exited = false;
    bool reading_stdin = input >= 0;
    watch_for_stop();
    while (output >= 0 || !exited) {
        if (!exited && ::waitpid(child, &status, WNOHANG) == child) exited = true;
        const auto now = Clock::now();
        const bool timed_out = ask_at && now >= *ask_at;
        if (timed_out || (stop_requested && !kill_at)) {
            ::kill(child, SIGTERM);
            end.timed_out = timed_out;
            ask_at.reset();
            kill_at = now + KILL_GRACE;
        }
        if (kill_at && now >= *kill_at && !exited) ::kill(child, SIGKILL);
        pollfd fds[2] = {{output, POLLIN, 0}, {reading_stdin ? STDIN_FILENO : -1, POLLIN, 0}};
        // Once the dialog has ended, only what it left in the pipe is read.
        ::poll(fds, 2, exited ? 0 : 100);
        if (fds[0].revents) {
            char buffer[8192];
            ssize_t got = ::read(output, buffer, sizeof buffer);
            if (got > 0) run.output(std::string_view(buffer, static_cast<std::size_t>(got)));
            if (got == 0 || (got < 0 && errno != EINTR)) output = -1;
        } else if (exited) {
            output = -1;
        }
        if (fds[1].revents) {
            char buffer[8192];
            ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0 ||
                !write_all(input, std::string_view(buffer, static_cast<std::size_t>(got)))) {
                reading_stdin = false;
                ::close(input);
                input = -1;
            }
        }
    }
    if (input >= 0) ::close(input);
    end.exit_status = exit_status_of(status);
    return end;
}

// The folder's entry for answer.json replaced in one step by a new file made beside it.
bool replace_answer(int folder, std::string_view text, std::string& error) {
    std::string temporary;
    Fd file(-1);
    for (unsigned attempt = 0; file.fd < 0 && attempt < 100; ++attempt) {
        temporary =
            ".answer.json." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        file.fd = ::openat(folder, temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file.fd < 0 && errno != EEXIST) break;
    }
    if (file.fd < 0) {
        error = reason(errno);
        return false;
    }
    const bool written = write_all(file.fd, text) && ::fsync(file.fd) == 0;
    const int failure = errno;
    if (!written || ::renameat(folder, temporary.c_str(), folder, ANSWER_FILE) != 0) {
        error = reason(written ? errno : failure);
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    ::fsync(folder);
    return true;
}

// Where no new file can be made: answer.json rewritten in place, when it is a regular file
// with no other name (a link, or a hard link to another file, is refused).
bool rewrite_answer(int folder, std::string_view text, std::string& error) {
    Fd file(::openat(folder, ANSWER_FILE, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
        error = reason(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
        error = "answer.json is no regular file of its own";
        return false;
    }
    if (::ftruncate(file.fd, 0) != 0 || !write_all(file.fd, text) || ::fsync(file.fd) != 0) {
        error = reason(errno);
        return false;
    }
    return true;
}

}  // namespace

void prepare_standard_streams() {
    // A reader of standard output that went away must not end the hand-back.
    ::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> command_line(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::FILE* open_log(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "a");
    if (!file) {
        error = reason(errno) + ": '" + path + "'";
        if (fd >= 0) ::close(fd);
    }
    return file;
}

std::optional<FolderContent> read_folder(const std::string& folder, std::string& error) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0) {
        error = reason(errno) + ": '" + folder + "'";
        return std::nullopt;
    }
    FolderContent content;
    if (!read_tree(fd.fd, "", 0, content, error)) return std::nullopt;
    return content;
}

std::optional<PrivateFolder> make_private_folder(const UserSession& session,
                                                 const FolderContent& content, std::string& error) {
    const SystemSession& user = *session.system;
    std::string path = private_parent(user) + "/user_context.XXXXXX";
    // The child makes the folder with mkdtemp as the user and fills it; its name comes back
    // through the pipe.
    int names[2];
    if (::pipe2(names, O_CLOEXEC) != 0) {
        error = reason(errno);
        return std::nullopt;
    }
    const int status = run_as_user(user, [&] {
        ::umask(077);
        if (!::mkdtemp(path.data())) return 1;
        Fd made(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made.fd < 0 || fill_folder(made.fd, content) != 0) return 1;
        return write_all(names[1], path) ? 0 : 1;
    });
    ::close(names[1]);
    char made_name[4096];
    ssize_t got = ::read(names[0], made_name, sizeof made_name);
    ::close(names[0]);
    if (status != 0 || got <= 0) {
        error = "the user " + user.name + " could not make and fill a folder in " +
                private_parent(user);
        return std::nullopt;
    }
    PrivateFolder folder{std::string(made_name, static_cast<std::size_t>(got)),
                         std::make_shared<SystemFolder>()};
    // Opened once, so that the answer is read from this folder whatever the user renames later.
    folder.system->fd =
        ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (folder.system->fd < 0 || ::fstat(folder.system->fd, &info) != 0 ||
        info.st_uid != user.uid || (info.st_mode & 0077) != 0) {
        error = "the folder " + folder.path + " is not the user's own";
        return std::nullopt;
    }
    return folder;
}

void remove_private_folder(const UserSession& session, const PrivateFolder& folder) {
    run_as_user(*session.system, [&] {
        return ::nftw(
            folder.path.c_str(),
            [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    });
}

std::string dialog_program() {
    return platform::join_path(platform::parent_directory(platform::executable_path()),
                               "user_context_ui");
}

std::optional<DialogEnd> run_dialog(const UserSession& session, const PrivateFolder& folder,
                                    const DialogRun& run, std::string& error) {
    const SystemSession& user = *session.system;
    std::string program = dialog_program();
    std::vector<std::string> argv_words{program};
    std::vector<std::string> environment_words = environment_of(user);
    std::vector<char*> argv = pointers(argv_words);
    std::vector<char*> environment = pointers(environment_words);
    int output[2];
    int input[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC) != 0 ||
        (run.pass_standard_input && ::pipe2(input, O_CLOEXEC) != 0)) {
        error = reason(errno);
        return std::nullopt;
    }
    // Reported by the child when the exec fails.
    int failure[2];
    if (::pipe2(failure, O_CLOEXEC) != 0) {
        error = reason(errno);
        return std::nullopt;
    }
    pid_t child = ::fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(run.pass_standard_input ? input[0] : null, STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        if (::fchdir(folder.system->fd) == 0 && become_user(user)) {
            ::execve(program.c_str(), argv.data(), environment.data());
        }
        const int code = errno;
        [[maybe_unused]] ssize_t told = ::write(failure[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(output[1]);
    ::close(failure[1]);
    if (input[0] >= 0) ::close(input[0]);
    if (child < 0) {
        error = reason(errno);
        return std::nullopt;
    }
    int code = 0;
    if (::read(failure[0], &code, sizeof code) == sizeof code) {
        ::close(failure[0]);
        ::close(output[0]);
        if (input[1] >= 0) ::close(input[1]);
        ::waitpid(child, nullptr, 0);
        error = reason(code) + ": '" + program + "' as " + user.name;
        return std::nullopt;
    }
    ::close(failure[0]);
    DialogEnd end = relay_until_end(child, output[0], input[1], run);
    ::close(output[0]);
    return end;
}

std::optional<std::string> read_private_answer(const UserSession& session,
                                               const PrivateFolder& folder, std::string& error) {
    Fd file(
        ::openat(folder.system->fd, ANSWER_FILE, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
        error = reason(errno) + ": '" + folder.path + "/" + ANSWER_FILE + "'";
        return std::nullopt;
    }
    // A hard link to a file of another owner is no answer of the dialog's.
    if (!S_ISREG(info.st_mode) || info.st_uid != session.system->uid ||
        static_cast<std::uintmax_t>(info.st_size) > MAX_ANSWER_BYTES) {
        error = "no regular file of the user's of at most 16 MiB: '" + folder.path + "/" +
                ANSWER_FILE + "'";
        return std::nullopt;
    }
    return read_regular(file.fd, error);
}

bool write_folder_answer(const std::string& folder, std::string_view text, std::string& error) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0) {
        error = reason(errno) + ": '" + folder + "'";
        return false;
    }
    std::string replace_error;
    if (replace_answer(fd.fd, text, replace_error)) return true;
    if (rewrite_answer(fd.fd, text, error)) return true;
    error = replace_error + "; in place: " + error + ": '" + folder + "/answer.json'";
    return false;
}

}  // namespace launch
