// The checker's exit status over several files: 2 when any file can't be read (or the arguments
// are wrong), else 1 when any has problems, else 0, whatever the files' order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/program.hpp"
#include "support/x_tools.hpp"

namespace {

// Each case runs the checker once, over files that the fixture writes into a fresh folder, and
// compares the exit status alone. File names in a case are turned into paths in that folder, while
// options are passed on as they are. The same files appear in different orders, to show that
// neither the first nor the last one decides the status.
struct StatusCase {
    const char* name;
    std::vector<std::string> files;  // each a file name below, or an option
    int status;
};

// gtest finds this through the argument's namespace and prints the name instead of the struct's
// raw bytes.
void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.name;
}

class CheckerStatus : public testing::TestWithParam<StatusCase> {
  protected:
    // One file for each status from 0 to 2. The cases also name missing.json, which must not be
    // written here, as it stands for a file that can't be opened.
    CheckerStatus() {
        dir_.write("clean.json", R"({"title": "Fine"})");
        dir_.write("problems.json", R"({"window_width": 0.5})");
        dir_.write("not_json.json", R"({"elements": [)");
    }
    support::TempDir dir_;
};

TEST_P(CheckerStatus, IsTheWorstOfAllFiles) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "the checker under test is the Linux build's";
    }
    // With an empty list the program runs without arguments, which is the no_file case.
    std::vector<std::string> argv = {CHECK_PROGRAM_PATH};
    for (const std::string& file : GetParam().files) {
        argv.push_back(file.starts_with("-") ? file : (dir_ / file).string());
    }
    const support::ToolResult run = support::run_tool(argv);
    EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
}

// For clean, problems and missing the single results are 0, 1 and 2, so the run must give 2.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckerStatus,
    testing::Values(
        StatusCase{"clean", {"clean.json"}, 0}, StatusCase{"problems", {"problems.json"}, 1},
        StatusCase{"not_json", {"not_json.json"}, 2}, StatusCase{"missing", {"missing.json"}, 2},
        StatusCase{"clean_then_problems", {"clean.json", "problems.json"}, 1},
        StatusCase{"problems_then_clean", {"problems.json", "clean.json"}, 1},
        StatusCase{"unreadable_then_problems", {"not_json.json", "problems.json"}, 2},
        StatusCase{"problems_then_unreadable", {"problems.json", "not_json.json"}, 2},
        StatusCase{
            "missing_then_problems_then_clean", {"missing.json", "problems.json", "clean.json"}, 2},
        StatusCase{
            "clean_then_problems_then_missing", {"clean.json", "problems.json", "missing.json"}, 2},
        StatusCase{"json_output_same_status", {"--json", "clean.json", "problems.json"}, 1},
        StatusCase{"no_file", {}, 2}, StatusCase{"unknown_option", {"--nosuch", "clean.json"}, 2}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

}  // namespace
