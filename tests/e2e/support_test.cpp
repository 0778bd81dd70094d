// The test support's own faults that would show up as confusing failures (or leftovers)
// elsewhere: servers that outlive a test, a harness that hangs on a stuck program, an HTTP
// server that answers in a form a real client rejects, an answer check that lets a bad file pass.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/answer.hpp"
#include "support/files.hpp"
#include "support/http_server.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A child that has ended but was never reaped still answers kill(pid, 0); this is false only
// for one that is really gone.
bool process_exists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

TEST(XServer, ServesTheScreenSizeAskedForAndLeavesNoProcessBehind) {
    pid_t pid = 0;
    {
        support::XServer server(support::XServerOptions{.width = 800, .height = 600});
        pid = server.server_pid();
        const auto geometry = support::xdotool({"getdisplaygeometry"}, server.display());
        EXPECT_EQ(geometry.out, "800 600\n") << geometry.err;
    }
    EXPECT_FALSE(process_exists(pid));
}

TEST(XServer, WindowManagerIsRunningOnceConstructed) {
    pid_t server_pid = 0;
    pid_t manager_pid = 0;
    {
        support::XServer server(support::XServerOptions{.window_manager = true});
        server_pid = server.server_pid();
        manager_pid = server.window_manager_pid().value();
        EXPECT_NE(support::wmctrl({"-m"}, server.display()).out.find("Openbox"), std::string::npos);
    }
    EXPECT_FALSE(process_exists(manager_pid));
    EXPECT_FALSE(process_exists(server_pid));
}

// A test process that crashes runs no destructor: the servers must end by themselves. This
// process becomes the orphans' parent so that it can see them end and reap them.
TEST(XServer, ServersEndWhenTheTestProcessDies) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child leaves by _exit only, whatever happens, so that it never goes on to run
        // the rest of the tests as a second copy of this process.
        try {
            auto* server = new support::XServer(support::XServerOptions{.window_manager = true});
            const pid_t pids[2] = {server->server_pid(), server->window_manager_pid().value()};
            (void)!::write(ends[1], pids, sizeof pids);
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    pid_t pids[2] = {0, 0};
    const bool started = ::read(ends[0], pids, sizeof pids) == sizeof pids;
    ::close(ends[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(started);

    for (pid_t pid : pids) {
        const bool ended =
            support::wait_until([pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 10s);
        EXPECT_TRUE(ended) << "process " << pid << " outlived the test process";
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// No server answers on a free display, and the number stays reserved until the object goes.
TEST(XServer, FreeDisplayIsHeldUntilReleased) {
    std::string lock;
    {
        support::FreeDisplay free;
        support::FreeDisplay other;
        EXPECT_NE(free.display(), other.display());
        lock = "/tmp/.X" + free.display().substr(1) + "-lock";
        EXPECT_TRUE(fs::exists(lock));
        EXPECT_FALSE(support::run_tool({"xdpyinfo"}, free.display()).ok());
    }
    EXPECT_FALSE(fs::exists(lock));
}

TEST(Program, RunsInItsFolderWithTheGivenEnvironmentAndReportsTheExitCode) {
    support::TempDir dir;
    support::TempDir fakes;
    support::write_fake(fakes.path(), "xdg-open", "#!/bin/sh\nexit 0\n");
    support::Program program(support::ProgramOptions{
        .working_dir = dir.path(),
        .display = ":1234",
        .fakes_dir = fakes.path(),
        .env = {{"EXTRA", "a b"}},
        .program = "/bin/sh",
        .args = {"-c",
                 "pwd; echo \"$DISPLAY|$EXTRA\"; command -v xdg-open; echo oops >&2; exit 3"}});
    EXPECT_EQ(program.wait_exit(), 3);
    EXPECT_EQ(program.log_lines(),
              (std::vector<std::string>{fs::canonical(dir.path()).string(), ":1234|a b",
                                        (fakes.path() / "xdg-open").string()}));
    EXPECT_EQ(program.error_text(), "oops\n");
    EXPECT_FALSE(dir.exists("stdout"));
}

TEST(Program, WaitExitKillsAProgramThatDoesNotEnd) {
    support::TempDir dir;
    support::Program program(support::ProgramOptions{
        .working_dir = dir.path(), .program = "/bin/sleep", .args = {"60"}});
    int status = 0;
    EXPECT_NONFATAL_FAILURE(status = program.wait_exit(200ms), "did not end");
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(process_exists(program.pid()));
}

TEST(Program, WaitForLogLineSeesALateLineAndGivesUpWhenTheProgramEnds) {
    support::TempDir dir;
    support::Program program(
        support::ProgramOptions{.working_dir = dir.path(),
                                .program = "/bin/sh",
                                .args = {"-c", "sleep 0.3; echo INFO:root:ready; sleep 0.3"}});
    EXPECT_TRUE(program.wait_for_log_line("INFO:root:ready"));
    const auto missing = program.wait_for_log_line("never printed", 60s);
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("before the program ended"), std::string::npos)
        << missing.message();
    EXPECT_EQ(program.wait_exit(), 0);
}

// Titles with characters that a regular expression would read as operators.
TEST(XTools, FindWindowMatchesTheWholeTitleLiterally) {
    support::XServer server(support::XServerOptions{.window_manager = true});
    auto show = [&](const std::string& title) {
        return support::Process(
            support::SpawnOptions{.argv = {"xmessage", "-title", title, "hello"},
                                  .env = {{"DISPLAY", server.display()}}});
    };
    support::Process plain = show("abc");
    support::Process grouped = show("Dialog (1)");
    const auto abc = support::wait_for_window("abc", server.display());
    const auto dialog = support::wait_for_window("Dialog (1)", server.display());
    ASSERT_TRUE(abc);
    ASSERT_TRUE(dialog);
    EXPECT_NE(*abc, *dialog);
    EXPECT_FALSE(support::find_window("a.c", server.display()));
    EXPECT_FALSE(support::find_window("ab", server.display()));

    const auto geometry = support::window_geometry(*abc, server.display());
    ASSERT_TRUE(geometry);
    EXPECT_GT(geometry->width, 0);
    EXPECT_GT(geometry->height, 0);
}

// Answers checked with Python's own HTTP client, which follows the redirect.
TEST(HttpServer, ServesTheTableARedirectAndA404) {
    support::HttpServer server;
    server.serve(
        "/image.png?size=2",
        {.status = 200, .headers = {{"Content-Type", "image/png"}}, .body = "PNG\r\n\x1a"});
    server.serve("/moved", support::redirect_to(server.url("/image.png?size=2")));
    const std::string fetch =
        "import sys, urllib.request\n"
        "opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))\n"
        "try:\n"
        "    answer = opener.open(sys.argv[1])\n"
        "    sys.stdout.write(answer.headers['Content-Type'] + '|' + repr(answer.read()))\n"
        "except urllib.error.HTTPError as error:\n"
        "    sys.stdout.write(str(error.code))\n";

    EXPECT_EQ(support::run_tool({"python3", "-c", fetch, server.url("/moved")}).out,
              "image/png|b'PNG\\r\\n\\x1a'");
    EXPECT_EQ(support::run_tool({"python3", "-c", fetch, server.url("/missing")}).out, "404");
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{"/moved", "/image.png?size=2", "/missing"}));
}

// A client's connection to the unanswered port is never made: it gives up at its own limit.
TEST(HttpServer, UnansweredPortMakesNoConnection) {
    support::UnansweredPort port;
    const std::string connect =
        "import socket, sys\n"
        "try:\n"
        "    socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=1)\n"
        "    print('connected')\n"
        "except socket.timeout:\n"
        "    print('timed out')\n";
    EXPECT_EQ(support::run_tool({"python3", "-c", connect, std::to_string(port.port())}).out,
              "timed out\n");
}

struct AnswerCase {
    const char* name;
    const char* text;
    bool accepted;
};

// Test listings show the case by its name rather than by its bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(ParseAnswer, AcceptsOnlyOneLineOfAsciiJsonWithUniqueKeys) {
    const AnswerCase& c = GetParam();
    if (c.accepted)
        EXPECT_NO_THROW(support::parse_answer_text(c.text)) << c.text;
    else
        EXPECT_THROW(support::parse_answer_text(c.text), std::runtime_error) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseAnswer,
    testing::Values(AnswerCase{"empty_object", "{}", true},
                    AnswerCase{"same_key_in_sibling_objects",
                               R"({"a": 1, "b": [{"a": 2}, {"a": 3}], "c": "\u00e9"})", true},
                    AnswerCase{"trailing_newline", "{\"a\": 1}\n", false},
                    AnswerCase{"raw_utf8", "{\"a\": \"\xC3\xA9\"}", false},
                    AnswerCase{"duplicate_key", R"({"a": 1, "a": 2})", false},
                    AnswerCase{"nested_duplicate_key", R"({"a": {"b": 1, "b": 1}})", false},
                    AnswerCase{"leading_space", R"( {"a": 1})", false},
                    AnswerCase{"trailing_text", R"({"a": 1} x)", false},
                    AnswerCase{"unclosed_object", R"({"a": 1)", false},
                    AnswerCase{"empty_file", "", false}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(ParseAnswer, KeepsTheFileOrder) {
    support::TempDir dir;
    const auto answer = support::parse_answer(dir.write("answer.json", R"({"z": 1, "a": null})"));
    std::vector<std::string> keys;
    for (const auto& item : answer.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a"}));
}

}  // namespace
