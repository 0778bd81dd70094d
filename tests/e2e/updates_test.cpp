// An agent drives the shown dialog: commands written to the program's standard input, or
// appended to a file that it follows, change the window's title and status line and end the
// dialog; bad lines are refused one by one while the dialog goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/log_lines.hpp"
#include "support/program.hpp"
#include "support/x_tools.hpp"

namespace {

using support::Program;
using support::TempDir;

class Updates : public support::Desktop<> {
  protected:
    Program start(const std::string& updates, bool hold_input = false) {
        dir_.write("user_context_data.json", R"({"title": "Agent", "updates": )" + updates + R"(,
            "status_label": "Ready", "answer_ending": "ending",
            "elements": [{"type": "input", "name": "office", "value": "Room 4"}]})");
        return Program(support::ProgramOptions{
            .working_dir = dir_.path(), .display = server_->display(), .hold_input = hold_input});
    }

    void append(const std::string& name, const std::string& lines) {
        std::ofstream(dir_ / name, std::ios::app | std::ios::binary) << lines;
    }

    TempDir dir_;
};

TEST_F(Updates, StandardInputChangesTheTitleAndStatusAndEndsTheDialog) {
    Program program = start(R"("stdin")", true);
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:updates: reading standard input"));
    ASSERT_TRUE(program.write_input("{\"title\": \"Installing\"}\n"));
    EXPECT_TRUE(support::wait_for_window("Installing", server_->display()));
    ASSERT_TRUE(program.write_input("{\"status\": {\"en\": \"Step 2 of 3\"}}\r\n"));
    EXPECT_TRUE(program.wait_for_log_line("INFO:root:update 2: status"));
    ASSERT_TRUE(program.write_input("{\"end\": true}\n"));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(dir_.read("answer.json"), R"({"office": "Room 4", "ending": "agent"})");
    EXPECT_EQ(support::lines_starting(program.log_lines(), "INFO:root:update "),
              (std::vector<std::string>{"INFO:root:update 1: title", "INFO:root:update 2: status",
                                        "INFO:root:update 3: end"}));
    EXPECT_EQ(support::errors_besides_icon(program.log_lines()), std::vector<std::string>{});
}

// Each bad line gives its own ERROR line, the valid commands of a line beside a bad one are
// applied, the end of the input is logged once, and the dialog still answers its window's
// close.
TEST_F(Updates, BadLinesAreRefusedOneByOneAndTheDialogGoesOn) {
    Program program = start(R"("stdin")", true);
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:updates: reading standard input"));
    const std::string huge(2 * 1024 * 1024, 'x');
    ASSERT_TRUE(
        program.write_input("not json\n"
                            "[1]\n"
                            "{\"shout\": 1, \"status\": \"Still here\"}\n"
                            "{\"title\": 7}\n"
                            "{\"element\": \"missing\", \"visible\": false}\n"
                            "{\"end\": \"yes\"}\n" +
                            huge + "\n{\"title\": \"Survived\"}\n"));
    EXPECT_TRUE(support::wait_for_window("Survived", server_->display()));
    program.close_input();
    EXPECT_TRUE(program.wait_for_log_line("INFO:root:updates: the channel has ended"));
    // The ended channel leaves the loop waiting for events, not turning without a pause.
    EXPECT_TRUE(program.wait_until_idle());
    EXPECT_EQ(support::close_window(program, "Survived", server_->display()), 0);
    EXPECT_EQ(support::errors_besides_icon(program.log_lines()),
              (std::vector<std::string>{
                  "ERROR:root:update 1: no JSON object: not json",
                  "ERROR:root:update 2: no JSON object: [1]",
                  "ERROR:root:update 3: unknown key \"shout\"",
                  "ERROR:root:update 4: Invalid title 7: expected a string",
                  "ERROR:root:update 5: no element with id \"missing\"",
                  "ERROR:root:update 6: Invalid end \"yes\": expected true",
                  "ERROR:root:update 7: the line is longer than 1 MiB",
              }));
    EXPECT_EQ(support::lines_starting(program.log_lines(), "INFO:root:update"),
              (std::vector<std::string>{"INFO:root:updates: reading standard input",
                                        "INFO:root:update 3: status", "INFO:root:update 8: title",
                                        "INFO:root:updates: the channel has ended"}));
    EXPECT_EQ(dir_.read("answer.json"), R"({"office": "Room 4", "ending": "window_closed"})");
}

// The lines that the file held before the dialog started are never applied; what is appended
// is, numbered from 1.
TEST_F(Updates, AFileIsFollowedFromItsSizeAtTheStart) {
    const std::string old_lines = "{\"title\": \"Old\"}\n{\"end\": true}\n";
    dir_.write("commands.jsonl", old_lines);
    Program program = start(R"("commands.jsonl")");
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:updates: reading commands.jsonl from byte " +
                                          std::to_string(old_lines.size())));
    append("commands.jsonl", "{\"title\": \"From the file\"}\n{\"status\": ");
    EXPECT_TRUE(support::wait_for_window("From the file", server_->display()));
    append("commands.jsonl", "\"Done\"}\n{\"end\": true}\n");
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(support::lines_starting(program.log_lines(), "INFO:root:update "),
              (std::vector<std::string>{"INFO:root:update 1: title", "INFO:root:update 2: status",
                                        "INFO:root:update 3: end"}));
    EXPECT_EQ(dir_.read("answer.json"), R"({"office": "Room 4", "ending": "agent"})");
}

// A file that is not there at the start is read from its beginning once it appears; its removal
// ends the channel, and nothing else.
TEST_F(Updates, AFileThatAppearsLaterIsReadAndItsRemovalEndsTheChannel) {
    Program program = start(R"("agent/commands.jsonl")");
    ASSERT_TRUE(
        program.wait_for_log_line("INFO:root:updates: reading agent/commands.jsonl from byte 0"));
    std::filesystem::create_directory(dir_ / "agent");
    append("agent/commands.jsonl", "{\"title\": \"Appeared\"}\n");
    EXPECT_TRUE(support::wait_for_window("Appeared", server_->display()));
    EXPECT_TRUE(program.wait_for_log_line("INFO:root:updates: agent/commands.jsonl has appeared"));
    std::filesystem::remove(dir_ / "agent/commands.jsonl");
    EXPECT_TRUE(program.wait_for_log_line("INFO:root:updates: the channel has ended"));
    EXPECT_EQ(support::close_window(program, "Appeared", server_->display()), 0);
    EXPECT_EQ(dir_.read("answer.json"), R"({"office": "Room 4", "ending": "window_closed"})");
}

// A value that can't name the channel: the Invalid line, no channel, the dialog as without.
TEST_F(Updates, AnUpdatesValueOutsideTheFolderIsRefused) {
    Program program = start(R"("../commands.jsonl")");
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    EXPECT_EQ(support::close_window(program, "Agent", server_->display()), 0);
    EXPECT_EQ(support::errors_besides_icon(program.log_lines()),
              (std::vector<std::string>{"ERROR:root:Invalid updates \"../commands.jsonl\": "
                                        "expected \"stdin\" or the name of a file inside the "
                                        "working folder"}));
    EXPECT_TRUE(support::lines_starting(program.log_lines(), "INFO:root:update").empty());
}

}  // namespace
