// Finding the signed-in users' graphical sessions on Linux: logind's list when logind runs
// (through loginctl), else the processes whose environment names a display.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "launch/linux_session.hpp"
#include "platform/platform.hpp"

namespace launch {

namespace {

// What the dialog takes from the session's environment: the display, the bus that the
// accessibility bridge talks through, and the user's languages.
constexpr std::array SESSION_VARIABLES{"DISPLAY",         "WAYLAND_DISPLAY",
                                       "XAUTHORITY",      "DBUS_SESSION_BUS_ADDRESS",
                                       "XDG_RUNTIME_DIR", "LANG",
                                       "LANGUAGE",        "LC_ALL",
                                       "LC_MESSAGES",     "LC_CTYPE"};

constexpr std::array LOGINCTL_PATHS{"/usr/bin/loginctl", "/bin/loginctl"};

// A process of a user that names a display in its environment.
struct DisplayProcess {
    pid_t pid = 0;
    uid_t uid = 0;
    std::string cgroup;
    std::map<std::string, std::string> environment;
    std::string display() const {
        auto x = environment.find("DISPLAY");
        if (x != environment.end()) return x->second;
        return environment.at("WAYLAND_DISPLAY");
    }
};

// The standard output of `argv` (an absolute path first, no shell), with the C locale; nothing
// when it can't start or ends with another status than 0.
std::optional<std::string> capture(const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    char c_locale[] = "LC_ALL=C";
    char no_pager[] = "SYSTEMD_PAGER=";
    char* environment[] = {c_locale, no_pager, nullptr};
    pid_t child = ::fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::execve(words[0], words.data(), environment);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(out[0], buffer, sizeof buffer)) != 0) {
        if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
        if (got < 0 && errno != EINTR) break;
    }
    ::close(out[0]);
    int status = 0;
    if (child < 0) return std::nullopt;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// "Key=Value" lines, as loginctl show-session writes them.
std::map<std::string, std::string> properties_of(const std::string& text) {
    std::map<std::string, std::string> properties;
    for (const std::string& line : lines_of(text)) {
        std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            properties[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return properties;
}

// The uids of people's accounts (login.defs' UID_MIN to UID_MAX): below them lie the system's
// accounts, such as a display manager's greeter, which shows a display but signs nobody in, and
// above them the likes of nobody (65534), whose processes may have a display too.
struct UserIds {
    uid_t first = 1000;
    uid_t last = 60000;
    bool holds(uid_t uid) const { return uid >= first && uid <= last; }
};

UserIds user_ids() {
    UserIds ids;
    std::string error;
    std::optional<std::string> defs = platform::read_file("/etc/login.defs", error, 1 << 20);
    for (const std::string& line : lines_of(defs.value_or(""))) {
        std::istringstream words(line);
        std::string key;
        unsigned long value = 0;
        if (!(words >> key >> value)) continue;
        if (key == "UID_MIN") ids.first = static_cast<uid_t>(value);
        if (key == "UID_MAX") ids.last = static_cast<uid_t>(value);
    }
    return ids;
}

std::map<std::string, std::string> session_variables(const std::string& environ_text) {
    std::map<std::string, std::string> kept;
    std::size_t start = 0;
    while (start < environ_text.size()) {
        std::size_t end = environ_text.find('\0', start);
        if (end == std::string::npos) end = environ_text.size();
        std::string_view entry(environ_text.data() + start, end - start);
        std::size_t equals = entry.find('=');
        if (equals != std::string_view::npos) {
            std::string name(entry.substr(0, equals));
            if (std::find(SESSION_VARIABLES.begin(), SESSION_VARIABLES.end(), name) !=
                SESSION_VARIABLES.end()) {
                kept[name] = std::string(entry.substr(equals + 1));
            }
        }
        start = end + 1;
    }
    return kept;
}

// Every process of a person's account whose environment names a display.
std::vector<DisplayProcess> display_processes() {
    std::vector<DisplayProcess> processes;
    const UserIds people = user_ids();
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return processes;
    while (dirent* entry = ::readdir(proc.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string folder = "/proc/" + name;
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0 || !people.holds(info.st_uid)) continue;
        std::string error;
        std::optional<std::string> environ_text =
            platform::read_file(folder + "/environ", error, 1 << 20);
        if (!environ_text) continue;
        DisplayProcess process{.pid = std::atoi(name.c_str()),
                               .uid = info.st_uid,
                               .cgroup = {},
                               .environment = session_variables(*environ_text)};
        if (!process.environment.contains("DISPLAY") &&
            !process.environment.contains("WAYLAND_DISPLAY")) {
            continue;
        }
        process.cgroup = platform::read_file(folder + "/cgroup", error, 1 << 16).value_or("");
        processes.push_back(std::move(process));
    }
    // The oldest process first: where several tell the same, the session's leader speaks.
    std::sort(processes.begin(), processes.end(),
              [](const DisplayProcess& a, const DisplayProcess& b) { return a.pid < b.pid; });
    return processes;
}

// The process among `processes` that `fits` and tells the most of the session's variables.
template <typename Fits>
const DisplayProcess* best_process(const std::vector<DisplayProcess>& processes, Fits fits) {
    const DisplayProcess* best = nullptr;
    for (const DisplayProcess& process : processes) {
        if (!fits(process)) continue;
        if (!best || process.environment.size() > best->environment.size()) best = &process;
    }
    return best;
}

// The account of `uid`; nothing for a uid without one, which can't be given its groups.
std::shared_ptr<SystemSession> account_of(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return nullptr;
    }
    auto account = std::make_shared<SystemSession>();
    account->uid = uid;
    account->gid = found->pw_gid;
    account->name = found->pw_name;
    account->home = found->pw_dir;
    return account;
}

// Where logind keeps the user's runtime folder and bus: taken when no process told them.
void add_runtime_defaults(SystemSession& session) {
    const std::string runtime = "/run/user/" + std::to_string(session.uid);
    struct stat info {};
    if (::lstat(runtime.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != session.uid) {
        return;
    }
    session.environment.try_emplace("XDG_RUNTIME_DIR", runtime);
    if (::lstat((runtime + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        session.environment.try_emplace("DBUS_SESSION_BUS_ADDRESS",
                                        "unix:path=" + runtime + "/bus");
    }
}

std::uint64_t monotonic_microseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

std::optional<UserSession> logind_session(const std::string& loginctl, const std::string& id,
                                          const std::vector<DisplayProcess>& processes) {
    std::optional<std::string> shown = capture({loginctl, "--no-pager", "show-session", id});
    if (!shown) return std::nullopt;
    std::map<std::string, std::string> properties = properties_of(*shown);
    const std::string type = properties["Type"];
    if (properties["Class"] != "user" || (type != "x11" && type != "wayland" && type != "mir")) {
        return std::nullopt;
    }
    std::shared_ptr<SystemSession> account =
        account_of(static_cast<uid_t>(std::strtoul(properties["User"].c_str(), nullptr, 10)));
    if (!account) return std::nullopt;
    const std::string scope = "/session-" + id + ".scope";
    const std::string display = properties["Display"];
    const DisplayProcess* process = best_process(processes, [&](const DisplayProcess& p) {
        return p.uid == account->uid && p.cgroup.find(scope) != std::string::npos;
    });
    if (!process && !display.empty()) {
        process = best_process(processes, [&](const DisplayProcess& p) {
            return p.uid == account->uid && p.display() == display;
        });
    }
    if (process) account->environment = process->environment;
    if (!display.empty()) account->environment.try_emplace("DISPLAY", display);
    add_runtime_defaults(*account);
    SessionInfo info{.id = id,
                     .user = account->name,
                     .console = properties["Seat"] == "seat0" && properties["Remote"] != "yes",
                     .active = properties["State"] == "active",
                     .locked = properties["LockedHint"] == "yes",
                     .idle_ms = 0};
    if (properties["IdleHint"] == "yes") {
        const std::uint64_t since =
            std::strtoull(properties["IdleSinceHintMonotonic"].c_str(), nullptr, 10);
        const std::uint64_t now = monotonic_microseconds();
        info.idle_ms = now > since ? (now - since) / 1000 : 0;
    }
    return UserSession{info, account};
}

// logind's sessions; nothing when logind does not answer (no systemd, no bus).
std::optional<std::vector<UserSession>> logind_sessions(
    const std::vector<DisplayProcess>& processes) {
    for (const char* loginctl : LOGINCTL_PATHS) {
        if (::access(loginctl, X_OK) != 0) continue;
        std::optional<std::string> listed =
            capture({loginctl, "--no-pager", "--no-legend", "list-sessions"});
        if (!listed) return std::nullopt;
        std::vector<UserSession> sessions;
        // The first word of each line is the session's id, whatever columns follow (they
        // differ between systemd's versions).
        for (const std::string& line : lines_of(*listed)) {
            std::istringstream words(line);
            std::string id;
            if (!(words >> id) || id.find_first_of("=/") != std::string::npos) continue;
            if (auto session = logind_session(loginctl, id, processes)) {
                sessions.push_back(std::move(*session));
            }
        }
        return sessions;
    }
    return std::nullopt;
}

// The number of an X display (":1", ":1.0", "host:1"), for ordering; a Wayland socket's name
// comes after every number.
unsigned long display_number(const std::string& display) {
    std::size_t colon = display.rfind(':');
    if (colon == std::string::npos || colon + 1 == display.size() ||
        !std::isdigit(static_cast<unsigned char>(display[colon + 1]))) {
        return ULONG_MAX;
    }
    return std::strtoul(display.c_str() + colon + 1, nullptr, 10);
}

// Without logind a session is a user's display, told by that user's processes; there is no
// console, lock or idle time to read, and the lowest display number comes first.
std::vector<UserSession> process_sessions(const std::vector<DisplayProcess>& processes) {
    std::vector<UserSession> sessions;
    for (const DisplayProcess& process : processes) {
        const std::string display = process.display();
        auto known = std::find_if(sessions.begin(), sessions.end(), [&](const UserSession& s) {
            return s.info.id == display && s.system->uid == process.uid;
        });
        if (known != sessions.end()) {
            if (process.environment.size() > known->system->environment.size()) {
                known->system->environment = process.environment;
                add_runtime_defaults(*known->system);
            }
            continue;
        }
        std::shared_ptr<SystemSession> account = account_of(process.uid);
        if (!account) continue;
        account->environment = process.environment;
        add_runtime_defaults(*account);
        sessions.push_back(UserSession{SessionInfo{.id = display,
                                                   .user = account->name,
                                                   .console = false,
                                                   .active = true,
                                                   .locked = false,
                                                   .idle_ms = std::nullopt},
                                       account});
    }
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const UserSession& a, const UserSession& b) {
                         return display_number(a.info.id) < display_number(b.info.id);
                     });
    return sessions;
}

}  // namespace

std::optional<std::vector<UserSession>> list_sessions(std::string&) {
    const std::vector<DisplayProcess> processes = display_processes();
    if (auto sessions = logind_sessions(processes)) return sessions;
    return process_sessions(processes);
}

}  // namespace launch
