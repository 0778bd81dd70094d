// What the environment and the working folder can't do: choose the scripts and packages that
// the program's Tcl and Tk run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

namespace fs = std::filesystem;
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

}  // namespace
