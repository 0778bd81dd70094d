#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/platform.hpp"

extern char** environ;

namespace platform {

namespace {

std::string reason(int error) {
    return std::strerror(error);
}

// The locale's codeset, read once from the environment's locale settings.
std::string locale_codeset() {
    static const std::string codeset = [] {
        std::setlocale(LC_CTYPE, "");
        return std::string(nl_langinfo(CODESET));
    }();
    return codeset;
}

bool is_utf8_codeset(const std::string& codeset) {
    // The C and POSIX locales report ASCII; they read the description as UTF-8.
    return codeset == "UTF-8" || codeset == "utf8" || codeset == "ANSI_X3.4-1968" ||
           codeset == "ASCII" || codeset == "US-ASCII";
}

// Checks that `bytes` is well-formed UTF-8: shortest forms, no surrogates, nothing above
// U+10FFFF. Returns the offset of the first bad byte, or npos.
std::size_t find_invalid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        unsigned char c = at(i);
        std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xE  ? 3
                             : (c >> 3) == 0x1E ? 4
                                                : 0;
        if (length == 0 || i + length > bytes.size()) return i;
        for (std::size_t k = 1; k < length; ++k) {
            if ((at(i + k) & 0xC0) != 0x80) return i;
        }
        if (length == 2 && c < 0xC2) return i;
        if (length == 3) {
            unsigned second = at(i + 1);
            if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0)) return i;
        }
        if (length == 4) {
            unsigned second = at(i + 1);
            if ((c == 0xF0 && second < 0x90) || c > 0xF4 || (c == 0xF4 && second >= 0x90)) {
                return i;
            }
        }
        i += length;
    }
    return std::string_view::npos;
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

#ifdef __APPLE__
constexpr const char* BROWSER_LAUNCHER = "open";
#else
constexpr const char* BROWSER_LAUNCHER = "xdg-open";
#endif

// The folders of PATH, or the system's default search path when PATH is not set.
std::string search_path() {
    if (const char* path = std::getenv("PATH")) return path;
    std::string fallback(::confstr(_CS_PATH, nullptr, 0), '\0');
    ::confstr(_CS_PATH, fallback.data(), fallback.size());
    fallback.resize(std::strlen(fallback.c_str()));
    return fallback;
}

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Looks `name` up in the folders of PATH as the shell does, with one difference: an empty
// element, which the shell takes for the current directory, is skipped. The dialog runs in a
// folder that the agent fills, and only a PATH that names "." on purpose may run a program from
// there. A name holding a slash is taken as it is. On failure `error` is an errno value.
std::optional<std::string> find_on_path(const std::string& name, int& error) {
    if (name.find('/') != std::string::npos) {
        if (is_executable_file(name)) return name;
        error = ::access(name.c_str(), F_OK) == 0 ? EACCES : ENOENT;
        return std::nullopt;
    }
    error = ENOENT;
    const std::string folders = search_path();
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        if (end > start) {
            std::string candidate = join_path(folders.substr(start, end - start), name);
            if (is_executable_file(candidate)) return candidate;
            if (::access(candidate.c_str(), F_OK) == 0) error = EACCES;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// A null-terminated argv whose pointers stay valid as long as `words` does.
std::vector<char*> argument_vector(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

std::string family() {
    return "posix";
}

std::string current_directory() {
    std::string path(PATH_MAX, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

std::string executable_path() {
    std::string path(PATH_MAX, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) return {};
    path.resize(static_cast<std::size_t>(length));
    return path;
}

std::string join_path(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string parent_directory(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> read_file(const std::string& path, std::string& error,
                                     std::size_t max_bytes) {
    auto fail = [&](const std::string& why) {
        error = why + ": '" + path + "'";
        return std::nullopt;
    };
    // Without O_NONBLOCK the open of a FIFO waits for a writer; the type is checked on the
    // open file, so that nothing can be swapped in between.
    FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) return fail(reason(errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return fail(reason(errno));
    if (S_ISDIR(info.st_mode)) return fail(reason(EISDIR));
    if (!S_ISREG(info.st_mode)) return fail("not a regular file");
    const std::string too_large = "larger than " + std::to_string(max_bytes) + " bytes";
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return fail(too_large);
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(reason(errno));
        }
        if (got == 0) break;
        // The file may have grown since fstat.
        if (static_cast<std::size_t>(got) > max_bytes - content.size()) return fail(too_large);
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

bool write_file(const std::string& path, std::string_view text, bool sync, std::string& error) {
    FdCloser file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (file.fd < 0) {
        error = reason(errno) + ": '" + path + "'";
        return false;
    }
    while (!text.empty()) {
        ssize_t written = ::write(file.fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            error = reason(errno) + ": '" + path + "'";
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    if (sync && ::fsync(file.fd) != 0) {
        error = reason(errno) + ": '" + path + "'";
        return false;
    }
    int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) {
        error = reason(errno) + ": '" + path + "'";
        return false;
    }
    return true;
}

std::optional<std::string> decode_system_text(std::string_view bytes, std::string& error) {
    const std::string codeset = locale_codeset();
    if (is_utf8_codeset(codeset)) {
        std::size_t bad = find_invalid_utf8(bytes);
        if (bad != std::string_view::npos) {
            error = "'utf-8' codec can't decode byte at position " + std::to_string(bad) +
                    ": invalid UTF-8";
            return std::nullopt;
        }
        return std::string(bytes);
    }
    iconv_t converter = ::iconv_open("UTF-8", codeset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        error = "unknown text encoding " + codeset;
        return std::nullopt;
    }
    std::unique_ptr<void, int (*)(iconv_t)> closer(converter, ::iconv_close);
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in_ptr = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    if (::iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left) ==
        static_cast<std::size_t>(-1)) {
        error = "'" + codeset + "' codec can't decode byte at position " +
                std::to_string(bytes.size() - in_left) + ": " + reason(errno);
        return std::nullopt;
    }
    out.resize(out.size() - out_left);
    return out;
}

bool run_and_wait(const std::string& program, const std::vector<std::string>& arguments,
                  std::string& error) {
    int lookup_error = 0;
    std::optional<std::string> path = find_on_path(program, lookup_error);
    if (!path) {
        error = reason(lookup_error) + ": '" + program + "'";
        return false;
    }
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = argument_vector(words);
    // Tcl ignores SIGPIPE for itself; the tool gets the default back.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    int status = ::posix_spawn(&child, path->c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (status != 0) {
        error = reason(status) + ": '" + *path + "'";
        return false;
    }
    int exit_status = 0;
    while (::waitpid(child, &exit_status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

void start_browser(const std::string& address) {
    int lookup_error = 0;
    std::optional<std::string> launcher = find_on_path(BROWSER_LAUNCHER, lookup_error);
    if (!launcher) return;
    // Everything the children use is made here: between fork and exec only async-signal-safe
    // calls are allowed, since the toolkit runs a thread of its own.
    std::vector<std::string> words{BROWSER_LAUNCHER, address};
    std::vector<char*> argv = argument_vector(words);
    FdCloser null{::open("/dev/null", O_RDWR | O_CLOEXEC)};
    if (null.fd < 0) return;

    // A double fork: the launcher's parent ends at once and is reaped here, so the launcher
    // belongs to init, which reaps it in turn; the dialog neither waits for the browser nor
    // keeps a zombie.
    pid_t middle = ::fork();
    if (middle < 0) return;
    if (middle == 0) {
        if (::fork() == 0) {
            ::setsid();
            ::signal(SIGPIPE, SIG_DFL);
            // The launcher's chatter must not mix with the log on standard output.
            ::dup2(null.fd, STDIN_FILENO);
            ::dup2(null.fd, STDOUT_FILENO);
            ::execv(launcher->c_str(), argv.data());
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace platform
