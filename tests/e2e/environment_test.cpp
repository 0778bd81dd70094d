// What the environment and the working folder can't do: choose the scripts and packages that
// the program's Tcl and Tk run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Program;
using support::TempDir;

struct PlantCase {
    const char* name;
    // Where the planted script lies, relative to the planted folder.
    const char* script;
    // The variable that names the planted folder; none: the script lies in the working folder.
    const char* variable;
    // The script is an X resource file that gives Tk's widgets a scroll command.
    bool resources = false;
};

class PlantedScript : public support::Desktop<testing::TestWithParam<PlantCase>> {};

// Each script would write the marker file when Tcl or Tk ran it: as Tcl's or Tk's library, as
// a folder on the package path, as a newer version of the module that Tk asks for, or as a
// widget's option from the user's X resources.
TEST_P(PlantedScript, NeverRuns) {
    const PlantCase& c = GetParam();
    TempDir work;
    TempDir planted;
    const fs::path marker = planted / "marker";
    const std::string write_marker = "close [open {" + support::program_path(marker) + "} w]";
    const std::string script = c.resources ? "*Canvas.yScrollCommand: " + write_marker + "; list\n"
                                           : write_marker + "\npackage provide msgcat 99.0\n";
    std::map<std::string, std::string> env;
    if (c.variable != nullptr) {
        planted.write(c.script, script);
        env[c.variable] = support::program_path(planted.path());
    } else {
        work.write(c.script, script);
    }
    work.write("user_context_data.json", R"({"title": "Planted"})");
    Program program(support::ProgramOptions{
        .working_dir = work.path(), .display = server_->display(), .env = env});
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    ASSERT_TRUE(support::wait_for_window("Planted", server_->display()));
    program.wait_until_idle();
    EXPECT_TRUE(support::wmctrl({"-c", "Planted"}, server_->display()).ok());
    EXPECT_EQ(program.wait_exit(), 0) << program.log_text();
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(work.read("answer.json"), "{}");
}

INSTANTIATE_TEST_SUITE_P(
    Places, PlantedScript,
    testing::Values(PlantCase{"tcl_library", "init.tcl", "TCL_LIBRARY"},
                    PlantCase{"tk_library", "tk.tcl", "TK_LIBRARY"},
                    // The package path's folders come before the system's in Tk's search for
                    // its library.
                    PlantCase{"package_path", "tk8.6/tk.tcl", "TCLLIBPATH"},
                    PlantCase{"module_path", "msgcat-99.0.tm", "TCL8_6_TM_PATH"},
                    PlantCase{"module_path_dotted", "msgcat-99.0.tm", "TCL8.5_TM_PATH"},
                    // Tcl's module path holds "lib" beside the program's folder,
                    // which is the working folder when Tcl doesn't know where the program is.
                    PlantCase{"working_folder_module", "lib/tcl8/8.6/msgcat-99.0.tm", nullptr},
                    // Tk reads ~/.Xdefaults when the display holds no resources, as the test's
                    // server doesn't.
                    PlantCase{"home_resources", ".Xdefaults", "HOME", true}),
    [](const testing::TestParamInfo<PlantCase>& info) { return std::string(info.param.name); });

class StartedPrograms : public support::Desktop<> {};

// The programs that the dialog starts, the reboot tool and the browser, get every library,
// package and module path variable empty, whatever the dialog was started with.
TEST_F(StartedPrograms, GetTheLibraryVariablesEmpty) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "on Windows the variables are removed, and the fakes record no environment";
    }
    std::vector<std::string> names = {"TCL_LIBRARY", "TK_LIBRARY", "TCLLIBPATH"};
    for (int minor = 0; minor <= 6; ++minor) {
        names.push_back("TCL8_" + std::to_string(minor) + "_TM_PATH");
        names.push_back("TCL8." + std::to_string(minor) + "_TM_PATH");
    }
    TempDir work;
    TempDir fakes;
    // Each fake writes its environment whole: the test reads the file once it is there.
    for (const char* fake : {"shutdown.exe", "xdg-open"}) {
        const std::string record = (fakes / fake).string() + ".env";
        support::write_fake(fakes.path(), fake,
                            "#!/bin/sh\ntr '\\0' '\\n' < /proc/$$/environ > '" + record +
                                ".tmp'\nmv '" + record + ".tmp' '" + record + "'\n");
    }
    std::map<std::string, std::string> env;
    for (const std::string& name : names) env[name] = work.path().string();
    work.write("user_context_data.json", R"({"title": "Started", "elements": [
        {"type": "button", "action": "reboot", "options": {"timeout": 30}},
        {"type": "button", "action": "open_url", "options": {"url": "https://example.org/"}}]})");
    Program program(support::ProgramOptions{.working_dir = work.path(),
                                            .display = server_->display(),
                                            .fakes_dir = fakes.path(),
                                            .env = env});
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    const auto window = support::wait_for_window("Started", server_->display());
    ASSERT_TRUE(window);
    EXPECT_TRUE(support::xdotool({"windowactivate", "--sync", *window}, server_->display()).ok());
    // Tab and space press the first button, then the second.
    EXPECT_TRUE(support::xdotool({"key", "Tab", "space"}, server_->display()).ok());
    EXPECT_TRUE(support::xdotool({"key", "Tab", "space"}, server_->display()).ok());
    for (const char* fake : {"shutdown.exe.env", "xdg-open.env"}) {
        SCOPED_TRACE(fake);
        ASSERT_TRUE(support::wait_until([&] { return fakes.exists(fake); }, 10s))
            << program.log_text();
        std::set<std::string> entries;
        std::istringstream recorded(fakes.read(fake));
        for (std::string line; std::getline(recorded, line);) entries.insert(line);
        for (const std::string& name : names) EXPECT_TRUE(entries.contains(name + "=")) << name;
    }
    EXPECT_EQ(support::close_window(program, "Started", server_->display()), 0);
}

}  // namespace
