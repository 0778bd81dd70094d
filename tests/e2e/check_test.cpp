// The description checker and the dialog agree: for each kind of bad value that the README's
// table lists, the checker reports exactly the ERROR lines that the dialog logs while it builds
// the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/x_tools.hpp"

namespace {

// Each Row's description is written as user_context_data.json into a fresh folder and goes through
// two programs: checker_errors runs the checker over the file, and dialog_errors starts the dialog
// in that folder and reads its log. The checker runs first, because its last message is the line
// that dialog_errors waits for after it presses a row's button. Both lists are cut down to the
// bare messages, then sorted and compared. A separate test gives the checker a broken text and
// looks at the place and the hint that it prints, as plain text and as JSON.
struct Row {
    const char* name;
    // Written to the file as it stands, so a row may hold broken JSON or start with a byte order
    // mark.
    std::string description;
    // The row's message comes when its one button is pressed, which the test does by keyboard.
    bool press = false;
    // The row's message comes when its countdown ends: the line that the dialog logs last.
    const char* last = nullptr;
};

// Rows nested one inside the other, the innermost empty: deep_rows(1) gives {"elements": [{"type":
// "horizontal_layout", "elements": []}]}. Each level opens an object and a list, so each needs its
// own "]}", and the outer object needs the one added at the end.
std::string deep_rows(int depth) {
    std::string text = R"({"elements": [)";
    for (int i = 0; i < depth; ++i) text += R"({"type": "horizontal_layout", "elements": [)";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "]}";
}

// A row's name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores. A row with press set needs the title "Press", by which dialog_errors finds the
// window. deep_rows gets 101 because the dialog refuses rows nested deeper than 100 levels, so
// this is the smallest depth that fails.
const std::vector<Row> ROWS = {
    {"unreadable", R"({"elements": [)"},
    {"byte_order_mark", "\xEF\xBB\xBF{}"},
    {"no_object", "[1, 2]"},
    {"wrong_types", R"({"title": 3, "options": [], "elements": {}})"},
    {"font_and_padding",
     R"({"elements": [{"type": "text", "options": {"fontsize": "big", "padding": "wide"}}]})"},
    {"window_sizes", R"({"window_width": 0.5, "window_height": 40000})"},
    {"wraplength", R"({"elements": [{"type": "text", "options": {"wraplength": "wide"}}]})"},
    {"dialog_colour", R"({"options": {"background": "nosuchcolour"}})"},
    {"element_colour",
     R"({"elements": [{"type": "text", "options": {"foreground": "nosuchcolour"}}]})"},
    {"no_object_element", R"({"elements": [5, {"text": "no type"}]})"},
    {"numbers_shown",
     R"({"elements": [{"type": 3}, {"type": "text", "options": {"justify": 7}}]})"},
    {"other_values_shown", R"({"elements": [{"type": null}, {"type": [true]}]})"},
    {"image_source",
     R"({"elements": [{"type": "image", "url": 5}, {"type": "image", "file": []}]})"},
    {"row_elements", R"({"elements": [{"type": "horizontal_layout", "elements": {}}]})"},
    {"deep_rows", deep_rows(101)},
    {"input_values",
     R"({"elements": [{"type": "input", "value": [1]}, {"type": "input", "name": {"a": 1}}]})"},
    {"no_url_to_open",
     R"({"title": "Press", "elements": [{"type": "button", "action": "open_url"}]})", true},
    {"url_no_web_address",
     R"({"title": "Press", "elements": [{"type": "button", "action": "open_url",
         "options": {"url": "-x"}}]})",
     true},
    {"reboot_delay_no_whole_number",
     R"({"title": "Press", "elements": [{"type": "button", "action": "reboot",
         "options": {"timeout": 1.5}}]})",
     true},
    {"answer_name_no_string",
     R"({"title": "Press", "elements": [{"type": "button", "action": "answer_to_server",
         "name": ["n"]}]})",
     true},
    {"translated_texts",
     R"({"title": {"en": 3}, "status_label": {}, "elements": [{"type": "text", "text": {}},
        {"type": "button", "text": {"en": "Later", "de": null}}]})"},
    {"translated_controls",
     R"({"countdown": {"seconds": 300, "text": {"de": 2}}, "elements": [
        {"type": "checkbox", "text": {"en": null}},
        {"type": "input", "options": {"placeholder": {"en": 1}, "message": {"en": []}}},
        {"type": "choice", "values": [{"answer": "a", "text": {"de": 3}}],
         "options": {"message": {"x": false}}}]})"},
    {"countdown_ending_keyboard",
     R"({"answer_ending": 5, "countdown": {"seconds": "300", "text": 7, "then": "close"},
         "options": {"keyboard": "yes"}, "elements": [{"type": "button", "default": 1}]})"},
    {"countdown_then_options", R"({"countdown": {"seconds": 1, "then": {"options": 1}}})", false,
     "The countdown's action was refused: it names no action"},
    {"countdown_refused_delay",
     R"({"countdown": {"seconds": 1, "then": {"action": "reboot", "options": {"timeout": -1}}}})",
     false, "The countdown's action was refused: the reboot delay -1 is invalid"},
    {"checked_inputs", R"({"elements": [
        {"type": "input", "options": {"required": 1, "pattern": "(a)\\1", "max_length": 0.5,
                                      "message": 2, "placeholder": [], "secret": "yes"}},
        {"type": "checkbox", "value": "on"},
        {"type": "choice", "values": ["a", 1], "value": "b", "options": {"style": "list"}},
        {"type": "choice", "values": "a"},
        {"type": "textarea", "value": true, "options": {"lines": 0.5}}]})"},
    {"hostile_patterns", R"({"elements": [
        {"type": "input", "options": {"pattern": "(?:(?=(?:(?=x*)x)*)x)*"}},
        {"type": "input", "options": {"pattern": "(?:(?:[^\\W\\W\\W]?){300})*"}},
        {"type": "input", "options": {"pattern": "a{1,2000}"}}]})"},
};

class CheckerAgrees : public support::Desktop<testing::TestWithParam<Row>> {};

// The dialog's ERROR messages up to the moment its content is laid out (and, for a row that
// says so, its button is pressed), without their details and without the icon's line, which
// depends on where the program is installed.
std::vector<std::string> dialog_errors(const support::TempDir& dir, const std::string& display,
                                       const Row& row, const std::string& expected_last) {
    // No path is passed: the dialog finds its description through the working directory.
    support::Program program(
        support::ProgramOptions{.working_dir = dir.path(), .display = display});
    // This function returns a value, and gtest's ASSERT macros work only in void functions. A wait
    // that fails is therefore recorded and the code below still runs.
    EXPECT_TRUE(program.wait_for_log_line("INFO:root:canvas: ", std::chrono::seconds(30)));
    if (row.press) {
        auto window = support::wait_for_window("Press", display);
        EXPECT_TRUE(window);
        // The failed expectation above doesn't leave the function, and an empty optional must not
        // be dereferenced.
        if (window) {
            EXPECT_TRUE(support::xdotool({"windowactivate", "--sync", *window}, display).ok());
            EXPECT_TRUE(support::xdotool({"key", "Tab", "space"}, display).ok());
            // The dialog may handle the key after xdotool has returned, so the log is read only
            // once the message has arrived.
            EXPECT_TRUE(program.wait_for_log_line("ERROR:root:" + expected_last));
        }
    }
    // The countdown ends some time after the layout. Without this wait the log could be read too
    // early and lack the messages that the checker reports.
    if (row.last) {
        EXPECT_TRUE(program.wait_for_log_line(std::string("ERROR:root:") + row.last));
    }
    std::vector<std::string> errors;
    for (const std::string& line : program.log_lines()) {
        // Details stand on lines of their own without this prefix, so they drop out here. The
        // prefix is 11 characters long, which is what substr cuts off.
        if (line.starts_with("ERROR:root:") && line.find("icon file") == std::string::npos) {
            errors.push_back(line.substr(11));
        }
    }
    return errors;
}

std::vector<std::string> checker_errors(const support::TempDir& dir) {
    const support::ToolResult run = support::run_tool(
        {CHECK_PROGRAM_PATH, "--json", (dir.path() / "user_context_data.json").string()});
    // Every row holds a bad value, so a status of 0 would mean that the checker missed it.
    EXPECT_NE(run.status, 0) << run.out << run.err;
    std::vector<std::string> errors;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // With --json each problem is one object on its own line. A line that is no JSON makes
        // parse throw, which fails the test.
        const nlohmann::json problem = nlohmann::json::parse(line);
        // Problems of any other severity are left out, since only ERROR lines are collected from
        // the dialog.
        if (problem["severity"] == "error") errors.push_back(problem["message"]);
    }
    return errors;
}

TEST_P(CheckerAgrees, OnTheDialogsMessages) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "the checker under test is the Linux build's";
    }
    support::TempDir dir;
    dir.write("user_context_data.json", GetParam().description);
    std::vector<std::string> reported = checker_errors(dir);
    // Calling back() on an empty vector is undefined, so the test has to end here if nothing was
    // reported.
    ASSERT_FALSE(reported.empty());
    std::vector<std::string> logged =
        dialog_errors(dir, server_->display(), GetParam(), reported.back());
    ASSERT_FALSE(logged.empty()) << "each row holds a value that the dialog logs";
    // The dialog logs in the order it reads, the checker reports in the order of the text.
    std::sort(logged.begin(), logged.end());
    std::sort(reported.begin(), reported.end());
    // Repeats count: a message that the dialog logs twice must be reported twice as well.
    EXPECT_EQ(reported, logged);
}

// A file that isn't JSON: its place as the author's editor counts it, in both forms.
TEST(CheckerOutput, PlacesATextThatIsNoJsonWhereTheFaultIs) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "the checker under test is the Linux build's";
    }
    support::TempDir dir;
    const std::string file =
        dir.write("user_context_data.json",
                  "{\"title\": \"T\",\n \"status_label\": \"S,\n \"elements\": []}")
            .string();
    const support::ToolResult text = support::run_tool({CHECK_PROGRAM_PATH, file});
    EXPECT_EQ(text.status, 2);
    EXPECT_TRUE(text.out.starts_with(file + ":2:21: error: Unable to load user_context_data " +
                                     file +
                                     " (the string runs to the end of the line: a closing \" is "
                                     "missing)\n"))
        << text.out;
    const support::ToolResult json = support::run_tool({CHECK_PROGRAM_PATH, "--json", file});
    EXPECT_EQ(json.status, 2);
    // The whole output is parsed at once, so it must be a single JSON value: one problem for the
    // file.
    const nlohmann::json problem = nlohmann::json::parse(json.out);
    EXPECT_EQ(problem["line"], 2);
    EXPECT_EQ(problem["column"], 21);
    EXPECT_EQ(problem["hint"], "the string runs to the end of the line: a closing \" is missing");
}

// The last argument names each test after its row, as in
// ReadmeRows/CheckerAgrees.OnTheDialogsMessages/deep_rows, so a filter can run one row alone.
INSTANTIATE_TEST_SUITE_P(ReadmeRows, CheckerAgrees, testing::ValuesIn(ROWS),
                         [](const testing::TestParamInfo<Row>& row) { return row.param.name; });

}  // namespace
