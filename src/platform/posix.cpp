#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "core/utf8.hpp"
#include "platform/platform.hpp"

extern char** environ;

namespace platform {

namespace {

// A reader of the log that went away must not end the run before the answer is written: a
// write into the broken pipe fails with EPIPE instead, and its line is lost. Tcl ignores
// SIGPIPE too, but only from its start, after the first log lines; this is set during static
// initialisation, before the program's first line. The programs the dialog starts get the
// default action back. (A standard stream left closed is opened onto /dev/null by Tcl's
// start, before the X connection could take its number.)
const bool broken_pipe_ignored = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}();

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

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// A name for a new file in the folder of `path`, hidden and unlikely to be taken: the
// process id tells concurrent writers apart, `attempt` steps past a name already taken (one
// that a process of the same id left behind when it ended before its rename).
std::string temporary_sibling(const std::string& path, unsigned attempt) {
    static unsigned writes = 0;
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return join_path(parent_directory(path), "." + name + "." + std::to_string(::getpid()) + "-" +
                                                 std::to_string(writes++) + "-" +
                                                 std::to_string(attempt) + ".tmp");
}

// fsync fails so on a file system or a file that has nothing to flush; that is no failure of
// the write.
bool cannot_sync(int failure) {
    return failure == EINVAL || failure == ENOTSUP || failure == EOPNOTSUPP || failure == EROFS;
}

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

// Looks `name` up in the folders of PATH as the shell does, with one difference: only absolute
// folders are searched. An empty element, which the shell takes for the current directory, and
// a relative one (".", "bin") are skipped: they name the folder the dialog runs in, which the
// agent fills, or folders below it. A name holding a slash is taken as it is. On failure
// `error` is an errno value.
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
        if (end > start && folders[start] == '/') {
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

std::optional<FilePart> read_file_part(const std::string& path, unsigned long long offset,
                                       std::size_t most) {
    FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    FilePart part{static_cast<unsigned long long>(info.st_size), {}};
    if (offset >= part.size) return part;
    part.bytes.resize(
        static_cast<std::size_t>(std::min<unsigned long long>(most, part.size - offset)));
    std::size_t got = 0;
    while (got < part.bytes.size()) {
        const ssize_t count = ::pread(file.fd, part.bytes.data() + got, part.bytes.size() - got,
                                      static_cast<off_t>(offset + got));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
    }
    part.bytes.resize(got);
    return part;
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
    // Read at its size, so that a large file costs no growth of the string.
    content.reserve(static_cast<std::size_t>(info.st_size));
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

namespace {

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Rewrites the regular file at `path` itself: opened without following a symbolic link,
// truncated, written and flushed. Only a regular file is opened, so that nothing is written
// through a link and no FIFO or device is touched; the open file is checked to be the one
// looked at. The text is written at once, but a reader may see the file empty or partly
// written meanwhile. On failure `error` holds the reason and the path.
bool write_in_place(const std::string& path, std::string_view text, bool sync, std::string& error) {
    auto fail = [&](const std::string& why) {
        error = why + ": '" + path + "'";
        return false;
    };
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0) return fail(reason(errno));
    if (S_ISLNK(seen.st_mode)) return fail("a symbolic link, which is never written through");
    if (!S_ISREG(seen.st_mode)) return fail("not a regular file");
    FdCloser file{::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) return fail(reason(errno));
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0) return fail(reason(errno));
    if (!S_ISREG(opened.st_mode) || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        return fail("not a regular file");
    }
    if (::ftruncate(file.fd, 0) != 0 || !write_all(file.fd, text)) return fail(reason(errno));
    if (sync && ::fsync(file.fd) != 0 && !cannot_sync(errno)) return fail(reason(errno));
    const int fd = std::exchange(file.fd, -1);
    if (::close(fd) != 0) return fail(reason(errno));
    return true;
}

}  // namespace

bool write_file(const std::string& path, std::string_view text, bool sync, std::string& error) {
    auto fail = [&](int failure, const std::string& name) {
        error = reason(failure) + ": '" + name + "'";
        return false;
    };
    std::string temporary;
    FdCloser file{-1};
    for (unsigned attempt = 0; file.fd < 0; ++attempt) {
        temporary = temporary_sibling(path, attempt);
        file.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd >= 0 || (errno == EEXIST && attempt < 99)) continue;
        // A folder that the user may not write can still hold a file that the user may: the
        // agent makes the folder and an answer file for the user to fill.
        const std::string beside = reason(errno) + ": '" + temporary + "'";
        if (write_in_place(path, text, sync, error)) return true;
        error = beside + "; in place: " + error;
        return false;
    }
    // From here on a failure removes the new file and leaves `path` as it was.
    auto discard = [&](int failure) {
        if (file.fd >= 0) ::close(file.fd);
        file.fd = -1;
        ::unlink(temporary.c_str());
        return fail(failure, path);
    };
    // A file that was there keeps its permissions, as when it was rewritten in place.
    struct stat earlier {};
    if (::lstat(path.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode)) {
        ::fchmod(file.fd, earlier.st_mode & 0777);
    }
    if (!write_all(file.fd, text)) return discard(errno);
    if (sync && ::fsync(file.fd) != 0 && !cannot_sync(errno)) return discard(errno);
    int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) return discard(errno);
    // rename replaces a symbolic link or a FIFO itself, and fails onto a folder.
    if (::rename(temporary.c_str(), path.c_str()) != 0) return discard(errno);
    if (sync) {
        // The new name is durable once the folder is on the disk too.
        const std::string folder = parent_directory(path);
        FdCloser directory{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        if (directory.fd >= 0 && ::fsync(directory.fd) != 0 && !cannot_sync(errno)) {
            return fail(errno, folder);
        }
    }
    return true;
}

namespace {

// A locale name without its codeset and modifier; empty for the C locale, which prefers no
// language.
std::string locale_language(std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return "";
    return std::string(name);
}

}  // namespace

// X has no system-wide high-contrast mode that a program could ask.
std::optional<HighContrastColours> high_contrast_colours() {
    return std::nullopt;
}

std::vector<std::string> user_languages() {
    const char* locale = nullptr;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = std::getenv(variable);
        if (locale != nullptr && *locale != '\0') break;
    }
    const std::string language = locale == nullptr ? "" : locale_language(locale);
    if (language.empty()) return {};
    std::vector<std::string> languages;
    const std::string_view list = std::getenv("LANGUAGE") ? std::getenv("LANGUAGE") : "";
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = std::min(list.find(':', start), list.size());
        std::string entry = locale_language(list.substr(start, end - start));
        if (!entry.empty()) languages.push_back(std::move(entry));
        start = end + 1;
    }
    if (languages.empty()) languages.push_back(language);
    return languages;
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

std::vector<std::string> no_interactive_desktop() {
    return {};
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
    // SIGPIPE is ignored in this process (broken_pipe_ignored); the tool gets the default
    // back.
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
