// The launcher run as root, as an agent runs it: a user made for the test, signed in to a
// private Xvfb of their own (with its own XAUTHORITY) through a process that holds the
// session's variables. The launcher must find that session, run the dialog as that user on
// that display, and hand the answer back without writing or reading through a link.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/launched_dialog.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/scoped_env.hpp"
#include "support/wait.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

using support::Program;
using support::TempDir;
using support::launched::BUTTON_AND_INPUT;
using support::launched::RUN_LIMIT;
using support::launched::TITLE;
namespace fs = std::filesystem;

std::string hex_cookie() {
    std::random_device random;
    std::string cookie;
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) cookie += digits[random() % 16];
    return cookie;
}

// A person's account made with useradd for one test, removed with userdel after it.
class TestUser {
  public:
    TestUser() : name_("uclaunch" + std::to_string(::getpid())) {
        support::ToolResult made = support::run_tool(
            {"useradd", "--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin", name_});
        if (!made.ok()) throw std::runtime_error("useradd failed: " + made.err);
        passwd* entry = ::getpwnam(name_.c_str());
        if (!entry) throw std::runtime_error("no passwd entry for " + name_);
        uid_ = entry->pw_uid;
        gid_ = entry->pw_gid;
    }
    ~TestUser() { support::run_tool({"userdel", name_}); }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    const std::string& name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    // The words that run a command as this user, with the user's groups.
    std::vector<std::string> as_user() const {
        return {"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
                "--init-groups"};
    }

  private:
    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

struct ProcessIds {
    std::vector<long> uids;
    std::vector<long> gids;
    std::vector<long> groups;
};

std::vector<long> numbers_after(const std::string& line) {
    std::istringstream words(line.substr(line.find(':') + 1));
    std::vector<long> numbers;
    for (long number = 0; words >> number;) numbers.push_back(number);
    return numbers;
}

// The real, effective, saved and file-system ids and the groups of a process, from /proc.
ProcessIds ids_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    ProcessIds ids;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Uid:")) ids.uids = numbers_after(line);
        if (line.starts_with("Gid:")) ids.gids = numbers_after(line);
        if (line.starts_with("Groups:")) ids.groups = numbers_after(line);
    }
    return ids;
}

// The child of `parent` that runs the dialog, once there is one.
std::optional<pid_t> dialog_of(pid_t parent) {
    std::optional<pid_t> found;
    support::wait_until(
        [&] {
            for (const auto& entry : fs::directory_iterator("/proc")) {
                const std::string name = entry.path().filename();
                if (name.find_first_not_of("0123456789") != std::string::npos) continue;
                const std::optional<std::string> read =
                    support::read_proc_file(entry.path() / "stat");
                if (!read) continue;  // a process that ended meanwhile
                const std::string& text = *read;
                // "pid (comm) state ppid ...": the name may hold blanks, its ")" ends it.
                std::size_t close = text.rfind(')');
                if (close == std::string::npos) continue;
                std::istringstream rest(text.substr(close + 1));
                std::string state;
                long ppid = 0;
                if (rest >> state >> ppid && ppid == parent &&
                    text.find("(user_context_ui)") != std::string::npos) {
                    found = std::stoi(name);
                    return true;
                }
            }
            return false;
        },
        RUN_LIMIT);
    return found;
}

std::map<std::string, std::string> environment_of(pid_t pid) {
    std::map<std::string, std::string> environment;
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ");
    for (std::string entry; std::getline(file, entry, '\0');) {
        std::size_t equals = entry.find('=');
        if (equals != std::string::npos)
            environment[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return environment;
}

class Launch : public testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the launcher runs as root, as the agent does; these tests make a "
                            "user and need root";
        }
        if (support::run_tool({"loginctl", "--no-pager", "list-sessions"}).ok()) {
            GTEST_SKIP() << "logind runs here: the launcher would take its sessions, not the "
                            "test's";
        }
        user_.emplace();
        ::chmod(session_dir_.path().c_str(), 0755);
        // One record for any display (family and number left open), written before the server
        // starts, which loads it, and found by every client.
        authority_ = session_dir_ / "Xauthority";
        support::write_file(session_dir_ / "record",
                            "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 " +
                                hex_cookie() + "\n");
        ASSERT_TRUE(
            support::run_tool({"xauth", "-f", authority_, "nmerge", session_dir_ / "record"}).ok());
        ASSERT_EQ(::chown(authority_.c_str(), user_->uid(), user_->gid()), 0);
        authority_env_.emplace("XAUTHORITY", authority_);
        server_.emplace(support::XServerOptions{
            .window_manager = true, .command_prefix = user_->as_user(), .auth_file = authority_});
        ::chmod(folder_.path().c_str(), 0755);
    }

    // A process of the user that holds the session's variables, as a desktop's processes do.
    void sign_in() {
        std::vector<std::string> argv = user_->as_user();
        argv.insert(argv.end(),
                    {"env", "-i", "DISPLAY=" + server_->display(), "XAUTHORITY=" + authority_,
                     "DBUS_SESSION_BUS_ADDRESS=" + BUS, "LANG=C.UTF-8", "sleep", "600"});
        session_.emplace(support::SpawnOptions{.argv = argv, .die_with_parent = true});
        // The launcher reads the environment once the process has become the user's sleep.
        ASSERT_TRUE(support::wait_until(
            [&] { return environment_of(session_->pid()).contains("DISPLAY"); }, RUN_LIMIT));
    }

    Program launch(const std::string& description, std::vector<std::string> options = {}) {
        folder_.write("user_context_data.json", description);
        options.push_back(folder_.path());
        return Program(support::ProgramOptions{
            .working_dir = launcher_dir_.path(), .program = LAUNCH_PROGRAM_PATH, .args = options});
    }

    // The dialog's window, active on the user's display.
    void activate_window() {
        auto window = support::wait_for_window(TITLE, server_->display(), RUN_LIMIT);
        ASSERT_TRUE(window);
        EXPECT_TRUE(
            support::xdotool({"windowactivate", "--sync", *window}, server_->display()).ok());
    }

    static inline const std::string BUS = "unix:path=/nonexistent/launch-test-bus";
    std::optional<TestUser> user_;
    TempDir session_dir_;
    std::string authority_;
    std::optional<support::ScopedEnv> authority_env_;
    std::optional<support::XServer> server_;
    std::optional<support::Process> session_;
    TempDir folder_;
    TempDir launcher_dir_;
};

std::string description_with(const std::string& elements, const std::string& more = "") {
    return R"({"title": ")" + std::string(TITLE) + R"(", )" + more + R"("elements": )" + elements +
           "}";
}

const std::string BUTTONS_DESCRIPTION = description_with(BUTTON_AND_INPUT);

TEST_F(Launch, TheDialogRunsAsTheUserOnTheirDisplayAndItsAnswerComesBack) {
    sign_in();
    Program launcher = launch(BUTTONS_DESCRIPTION);
    std::optional<pid_t> dialog = dialog_of(launcher.pid());
    ASSERT_TRUE(dialog) << launcher.log_text();
    ASSERT_TRUE(launcher.wait_for_log_line("INFO:root:canvas: ", RUN_LIMIT));

    const ProcessIds ids = ids_of(*dialog);
    const long uid = user_->uid();
    const long gid = user_->gid();
    EXPECT_EQ(ids.uids, (std::vector<long>{uid, uid, uid, uid}));
    EXPECT_EQ(ids.gids, (std::vector<long>{gid, gid, gid, gid}));
    EXPECT_EQ(ids.groups, (std::vector<long>{gid}));
    std::map<std::string, std::string> environment = environment_of(*dialog);
    EXPECT_EQ(environment["DISPLAY"], server_->display());
    EXPECT_EQ(environment["XAUTHORITY"], authority_);
    EXPECT_EQ(environment["DBUS_SESSION_BUS_ADDRESS"], BUS);
    EXPECT_EQ(environment["LANG"], "C.UTF-8");
    EXPECT_EQ(environment["USER"], user_->name());
    // The dialog works in a folder of the user's own, which nobody else may enter.
    const fs::path work = fs::read_symlink("/proc/" + std::to_string(*dialog) + "/cwd");
    struct stat info {};
    ASSERT_EQ(::stat(work.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user_->uid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_NE(work.parent_path(), folder_.path());

    activate_window();
    EXPECT_TRUE(support::xdotool({"key", "Tab", "space"}, server_->display()).ok());
    EXPECT_EQ(launcher.wait_exit(RUN_LIMIT), 0) << launcher.log_text();
    EXPECT_EQ(folder_.read("answer.json"), R"({"choice": "yes", "office": "Room 4"})");
    EXPECT_FALSE(fs::exists(work)) << "the dialog's folder is left behind";
    // The dialog's log reaches the agent through the launcher.
    EXPECT_NE(launcher.log_text().find("INFO:root:main finished\n"), std::string::npos);
}

TEST_F(Launch, WithoutASignedInUserNothingRunsAndTheAnswerIsEmpty) {
    folder_.write("answer.json", R"({"choice": "an earlier run's"})");
    Program launcher = launch(BUTTONS_DESCRIPTION);
    EXPECT_EQ(launcher.wait_exit(RUN_LIMIT), 4);
    EXPECT_EQ(launcher.log_lines(),
              (std::vector<std::string>{"ERROR:launch:No user is signed in"}));
    EXPECT_EQ(folder_.read("answer.json"), "{}");
}

TEST_F(Launch, AtTheTimeLimitTheDialogEndsAsAtTheSessionsEndWithTheInputsTexts) {
    sign_in();
    const fs::path log = launcher_dir_ / "launch.log";
    support::write_file(log, "an earlier line\n");
    Program launcher =
        launch(description_with(R"([{"type": "input", "name": "office", "value": "Room 4"}])",
                                R"("answer_ending": "ended", )"),
               {"--timeout", "2", "--log", log});
    EXPECT_EQ(launcher.wait_exit(RUN_LIMIT), 5) << launcher.log_text();
    EXPECT_EQ(folder_.read("answer.json"), R"({"office": "Room 4", "ended": "session_end"})");
    // The log file keeps what it held, then the run's header and what standard output got.
    const std::string logged = support::read_file(log);
    EXPECT_TRUE(logged.starts_with("an earlier line\n=== user_context_launch ")) << logged;
    EXPECT_TRUE(logged.ends_with(launcher.log_text())) << logged;
}

// The agent's service stopping ends the launcher with SIGTERM: the dialog ends as at the
// session's end, and its answer still comes back.
TEST_F(Launch, AStopOfTheLauncherEndsTheDialogAndStillHandsTheAnswerBack) {
    sign_in();
    Program launcher =
        launch(description_with(R"([{"type": "input", "name": "office", "value": "Room 4"}])",
                                R"("answer_ending": "ended", )"));
    ASSERT_TRUE(launcher.wait_for_log_line("INFO:root:canvas: ", RUN_LIMIT));
    ::kill(launcher.pid(), SIGTERM);
    EXPECT_EQ(launcher.wait_exit(RUN_LIMIT), 0) << launcher.log_text();
    EXPECT_EQ(folder_.read("answer.json"), R"({"office": "Room 4", "ended": "session_end"})");
}

// The launcher's standard input reaches the dialog only for a description that asks for
// updates there; otherwise the dialog's is empty.
struct StandardInputCase {
    const char* name;
    const char* more;
    bool piped;
};

class StandardInput : public Launch, public testing::WithParamInterface<StandardInputCase> {};

TEST_P(StandardInput, ReachesTheDialogOnlyWhenItsUpdatesComeThere) {
    sign_in();
    Program launcher =
        launch(description_with(R"([{"type": "input", "name": "office"}])", GetParam().more),
               {"--timeout", "1"});
    std::optional<pid_t> dialog = dialog_of(launcher.pid());
    ASSERT_TRUE(dialog);
    const std::string input =
        fs::read_symlink("/proc/" + std::to_string(*dialog) + "/fd/0").string();
    EXPECT_EQ(input.starts_with("pipe:"), GetParam().piped) << input;
    if (!GetParam().piped) {
        EXPECT_EQ(input, "/dev/null");
    }
    EXPECT_EQ(launcher.wait_exit(RUN_LIMIT), 5) << launcher.log_text();
}

INSTANTIATE_TEST_SUITE_P(
    Launch, StandardInput,
    testing::Values(StandardInputCase{"updates_on_stdin", R"("updates": "stdin", )", true},
                    StandardInputCase{"no_updates", "", false},
                    StandardInputCase{"updates_elsewhere", R"("updates": "file", )", false}),
    [](const auto& info) { return std::string(info.param.name); });

// What the user can plant where root reads or writes must never be followed: the agent's
// folder here belongs to the user, and links wait at the answer's place and the names that a
// new answer file takes, pointing at a file of root's.
TEST_F(Launch, LinksThatTheUserPlantedInTheAgentsFolderAreNeverWrittenThrough) {
    sign_in();
    TempDir root_dir;
    const fs::path victim = root_dir.write("victim", "root's own\n");
    ASSERT_EQ(::chown(folder_.path().c_str(), user_->uid(), user_->gid()), 0);
    fs::create_symlink(victim, folder_ / "answer.json");
    fs::create_symlink(victim, folder_ / "picture.png");
    Program launcher =
        launch(description_with(R"([{"type": "input", "name": "office", "value": "Room 4"}])"),
               {"--timeout", "2"});
    for (int attempt = 0; attempt < 3; ++attempt) {
        fs::create_symlink(victim, folder_ / (".answer.json." + std::to_string(launcher.pid()) +
                                              "-" + std::to_string(attempt) + ".tmp"));
    }
    std::optional<pid_t> dialog = dialog_of(launcher.pid());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(launcher.wait_for_log_line("INFO:root:canvas: ", RUN_LIMIT));
    // The link to root's file was not copied for the dialog.
    const fs::path work = fs::read_symlink("/proc/" + std::to_string(*dialog) + "/cwd");
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "picture.png")));
    EXPECT_EQ(launcher.wait_exit(RUN_LIMIT), 5) << launcher.log_text();
    EXPECT_EQ(support::read_file(victim), "root's own\n");
    EXPECT_FALSE(fs::is_symlink(folder_ / "answer.json"));
    EXPECT_EQ(folder_.read("answer.json"), R"({"office": "Room 4"})");
}

// The dialog's folder is the user's: a link or a hard link that the user puts in the answer's
// place there, to a file that only root may read, must not bring that file to the agent.
struct PlantedAnswer {
    const char* name;
    bool hard;
};

class PlantedInTheDialogsFolder : public Launch,
                                  public testing::WithParamInterface<PlantedAnswer> {};

TEST_P(PlantedInTheDialogsFolder, IsNotTakenForTheAnswer) {
    sign_in();
    // Beside the dialog's folder, on the same file system, for a hard link.
    const fs::path secret = fs::path("/tmp") / ("launch-secret-" + std::to_string(::getpid()));
    support::write_file(secret, R"({"secret": "root's"})");
    ::chmod(secret.c_str(), 0600);
    Program launcher = launch(BUTTONS_DESCRIPTION);
    std::optional<pid_t> dialog = dialog_of(launcher.pid());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(launcher.wait_for_log_line("INFO:root:canvas: ", RUN_LIMIT));
    const fs::path work = fs::read_symlink("/proc/" + std::to_string(*dialog) + "/cwd");
    // The dialog ends without writing, and what was planted stays.
    ::kill(*dialog, SIGKILL);
    if (GetParam().hard) {
        fs::create_hard_link(secret, work / "answer.json");
    } else {
        fs::create_symlink(secret, work / "answer.json");
    }
    EXPECT_EQ(launcher.wait_exit(RUN_LIMIT), 1) << launcher.log_text();
    EXPECT_EQ(folder_.read("answer.json"), "{}");
    EXPECT_NE(launcher.log_text().find("ERROR:launch:The dialog left no answer: "),
              std::string::npos)
        << launcher.log_text();
    fs::remove(secret);
}

INSTANTIATE_TEST_SUITE_P(Launch, PlantedInTheDialogsFolder,
                         testing::Values(PlantedAnswer{"symbolic_link", false},
                                         PlantedAnswer{"hard_link", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
