// The update channel without a window: the source key, the line splitting with its refusal of
// long lines, the followed file, and the commands a line gives with their log lines.
#include "core/updates.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/files.hpp"

namespace {

// A line feed ends a line and does not start another, so "a\n" gives one entry and empty text
// gives none. The tests that expect an empty log rely on that.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Records every call, and answers the element commands with the problem set for them.
class FakeTarget : public UpdateTarget {
  public:
    // One list for all the methods, so that a test can compare the order of calls across different
    // commands, not just each call's arguments.
    std::vector<std::string> calls;
    // Unset means that the element command succeeded. Progress, add and press report success
    // whatever is set here.
    std::optional<std::string> element_problem;

    void set_title(const std::string& title) override { calls.push_back("title " + title); }
    void set_status(const std::string& status) override { calls.push_back("status " + status); }
    std::optional<std::string> update_element(const std::string& id, const Json& command) override {
        // The expected strings below depend on the form of this dump: no spaces, and the keys in
        // alphabetical order rather than in the order of the line.
        calls.push_back("element " + id + " " + command.dump());
        return element_problem;
    }
    std::optional<std::string> update_progress(const std::string& id,
                                               const Json& command) override {
        calls.push_back("progress " + id + " " + command.dump());
        return std::nullopt;
    }
    std::optional<std::string> add_elements_after(
        const Json& elements, const std::optional<std::string>& after) override {
        // An absent `after` is recorded as "(end)", so that the call's text shows the difference
        // from an add behind a named element.
        calls.push_back("add " + elements.dump() + " after " + after.value_or("(end)"));
        return std::nullopt;
    }
    std::optional<std::string> press(const std::string& id) override {
        calls.push_back("press " + id);
        return std::nullopt;
    }
    void end() override { calls.push_back("end"); }
};

// What one line caused: the calls on the target and the lines logged to standard output. Both are
// copies that outlive the target.
struct Applied {
    std::vector<std::string> calls;
    std::vector<std::string> log;
};

// Runs one line against a fresh target. The capture has to start before the call, as the log goes
// to standard output, and reading it ends the capture. The default number is the 7 in the expected
// "update 7:" texts.
Applied apply(std::string_view line, long long number = 7) {
    FakeTarget target;
    testing::internal::CaptureStdout();
    apply_update_line(line, number, target);
    return {target.calls, lines_of(testing::internal::GetCapturedStdout())};
}

TEST(UpdatesSource, StdinOrAFileInsideTheWorkingFolder) {
    struct Case {
        const char* description;
        // For standard input the file is "" and not nullopt: there is a channel, but it has no
        // file name.
        std::optional<std::string> file;  // nothing: no channel
        bool standard_input = false;
        // A part that the log must contain; empty means that nothing at all may be logged.
        const char* log = "";
    };
    // A name is refused for leaving the folder, not for containing dots: "..x/a" is an ordinary
    // name and is taken, while "a/../../commands" climbs one level above the start. Drive letters
    // and backslashes are covered as well as slashes.
    const Case cases[] = {
        {R"({})", std::nullopt},
        {R"({"updates": "stdin"})", "", true},
        {R"({"updates": "agent/commands.jsonl"})", "agent/commands.jsonl"},
        {R"({"updates": "..x/a"})", "..x/a"},
        {R"({"updates": 5})", std::nullopt, false,
         "ERROR:root:Invalid updates 5: expected \"stdin\" or the name of a file inside the "
         "working folder\n"},
        {R"({"updates": ""})", std::nullopt, false, "ERROR:root:Invalid updates \"\""},
        {R"({"updates": "/tmp/commands"})", std::nullopt, false, "/tmp/commands"},
        {R"({"updates": "C:\\commands"})", std::nullopt, false, "Invalid updates"},
        {R"({"updates": "a/../../commands"})", std::nullopt, false, "Invalid updates"},
        {R"({"updates": "..\\commands"})", std::nullopt, false, "Invalid updates"},
    };
    for (const Case& c : cases) {
        // Captured anew for each case, so that the log holds nothing of the case before.
        testing::internal::CaptureStdout();
        const std::optional<UpdatesSource> source = read_updates_source(Json::parse(c.description));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(source.has_value(), c.file.has_value()) << c.description;
        // EXPECT_EQ does not stop the test, so a source that is missing against expectation must
        // not be dereferenced here.
        if (source && c.file) {
            EXPECT_EQ(source->standard_input, c.standard_input) << c.description;
            EXPECT_EQ(source->file, *c.file) << c.description;
        }
        if (*c.log == '\0') {
            EXPECT_EQ(log, "") << c.description;
        } else {
            EXPECT_NE(log.find(c.log), std::string::npos) << c.description << "\n" << log;
        }
    }
}

TEST(UpdateLines, SplitAtLineFeedsWhateverTheChunks) {
    std::vector<std::pair<long long, std::string>> lines;
    std::vector<long long> refused;
    // The splitter hands over a view; storing it as a std::string keeps the text for the
    // comparisons after feed() has returned.
    LineSplitter splitter([&](long long n, std::string_view line) { lines.emplace_back(n, line); },
                          [&](long long n) { refused.push_back(n); });
    for (std::string_view chunk : {"{\"a\"", ":1}\r\n\n", "x\ry\n", "last"}) splitter.feed(chunk);
    EXPECT_EQ(lines, (std::vector<std::pair<long long, std::string>>{
                         {1, "{\"a\":1}"}, {2, ""}, {3, "x\ry"}}));
    splitter.finish();
    EXPECT_EQ(lines.back(), (std::pair<long long, std::string>{4, "last"}));
    EXPECT_TRUE(refused.empty());
}

TEST(UpdateLines, ALineOverOneMebibyteIsRefusedAndTheNextTaken) {
    std::vector<std::pair<long long, std::size_t>> lines;
    std::vector<long long> refused;
    LineSplitter splitter(
        [&](long long n, std::string_view line) { lines.emplace_back(n, line.size()); },
        [&](long long n) { refused.push_back(n); });
    // 16 blocks of 64 KiB are 1,048,576 bytes, exactly 1 MiB.
    const std::string block(64 * 1024, 'a');
    // Exactly the longest line, with a CR: taken.
    for (int i = 0; i < 16; ++i) splitter.feed(block);
    // The CR is byte 1,048,577 of the line, yet the line is taken: the limit counts the text
    // without its line ending.
    splitter.feed("\r\n");
    // One byte longer, in pieces: refused, then the next line taken.
    for (int i = 0; i < 16; ++i) splitter.feed(block);
    splitter.feed("a");
    for (int i = 0; i < 64; ++i) splitter.feed(block);  // discarded as it comes
    splitter.feed("\n{}\n");
    // Over the limit at the end of the stream.
    for (int i = 0; i < 17; ++i) splitter.feed(block);
    splitter.finish();
    EXPECT_EQ(lines,
              (std::vector<std::pair<long long, std::size_t>>{{1, LONGEST_UPDATE_LINE}, {3, 2}}));
    EXPECT_EQ(refused, (std::vector<long long>{2, 4}));
}

TEST(UpdateFile, ReadFromItsSizeAtTheStartThenFollowed) {
    support::TempDir dir;
    const std::string path = (dir / "commands").string();
    dir.write("commands", "old line\n");
    FileFollower follower(path);
    // The 9 bytes of "old line\n" were there before the follower, so they count as read and the
    // first poll gives nothing.
    EXPECT_EQ(follower.offset(), 9u);
    EXPECT_EQ(follower.poll().bytes, "");
    // The temporary stream is closed at the end of the statement, which flushes the text before
    // the next poll.
    std::ofstream(path, std::ios::app) << "new";
    FileFollower::Poll poll = follower.poll();
    EXPECT_EQ(poll.event, FileFollower::Event::none);
    // The follower passes on bytes as they come, without waiting for the line to be complete.
    EXPECT_EQ(poll.bytes, "new");
    std::ofstream(path, std::ios::app) << " line\n";
    EXPECT_EQ(follower.poll().bytes, " line\n");
    // Cut short and rewritten: read from its start.
    dir.write("commands", "again\n");
    // 18 bytes had been read by now (9 + 3 + 6) and the file holds 6, so it is shorter than the
    // offset.
    poll = follower.poll();
    EXPECT_EQ(poll.event, FileFollower::Event::truncated);
    EXPECT_EQ(poll.bytes, "again\n");
    std::filesystem::remove(path);
    EXPECT_EQ(follower.poll().event, FileFollower::Event::removed);
    EXPECT_TRUE(follower.ended());
    // The end is final.
    dir.write("commands", "later\n");
    // A removed file ends the channel, even if the name is used again.
    EXPECT_EQ(follower.poll().bytes, "");
}

TEST(UpdateFile, AFileThatAppearsLaterIsReadFromItsStart) {
    support::TempDir dir;
    const std::string path = (dir / "commands").string();
    // A file missing at the start is waited for and is not an end, unlike one that is removed
    // after it was there.
    FileFollower follower(path);
    EXPECT_EQ(follower.poll().event, FileFollower::Event::none);
    EXPECT_FALSE(follower.ended());
    dir.write("commands", "first\n");
    // One poll both reports the appearance and brings the bytes written until then.
    const FileFollower::Poll poll = follower.poll();
    EXPECT_EQ(poll.event, FileFollower::Event::appeared);
    EXPECT_EQ(poll.bytes, "first\n");
}

TEST(UpdateCommands, AppliedInTheirOrderWithOneInfoLine) {
    // The keys stand in the reverse of the expected order, so the calls can't simply follow the
    // line. "enabled" and "visible" travel with the element, "after" with the add.
    const Applied applied = apply(
        R"({"end": true, "press": "ok", "add": [{"type": "text"}], "after": "intro",
            "progress": "p", "element": "name", "enabled": false, "visible": true,
            "status": {"en": "Working"}, "title": "Setup"})");
    EXPECT_EQ(applied.calls,
              (std::vector<std::string>{
                  "title Setup", "status Working",
                  R"(element name {"element":"name","enabled":false,"visible":true})",
                  R"(progress p {"progress":"p"})", R"(add [{"type":"text"}] after intro)",
                  "press ok", "end"}));
    // The INFO line names the commands applied, not the keys that merely accompany them, such as
    // "after" or "enabled".
    EXPECT_EQ(applied.log.back(),
              "INFO:root:update 7: title, status, element, progress, add, "
              "press, end");
}

TEST(UpdateCommands, ValueAndTextGoToTheProgressWithoutAnElement) {
    // The null value must reach the target as null and not be dropped as if the key were absent.
    const Applied applied = apply(R"({"progress": "p", "value": null, "text": "Copying"})", 2);
    EXPECT_EQ(
        applied.calls,
        (std::vector<std::string>{R"(progress p {"progress":"p","text":"Copying","value":null})"}));
    EXPECT_EQ(applied.log, (std::vector<std::string>{"INFO:root:update 2: progress"}));
}

TEST(UpdateCommands, ANullTextGoesToTheProgressThatTakesItForNoLine) {
    // Null is no error here, although a text must otherwise be a string or an object of strings.
    const Applied applied = apply(R"({"progress": "p", "text": null})", 3);
    EXPECT_EQ(applied.calls,
              (std::vector<std::string>{R"(progress p {"progress":"p","text":null})"}));
    EXPECT_EQ(applied.log, (std::vector<std::string>{"INFO:root:update 3: progress"}));
}

TEST(UpdateCommands, AnEmptyLineDoesNothing) {
    // An empty line is no JSON either, but it is skipped without the error that "not json" gets.
    const Applied applied = apply("");
    EXPECT_TRUE(applied.calls.empty());
    EXPECT_TRUE(applied.log.empty());
}

TEST(UpdateCommands, EachBadPartGivesItsErrorAndTheRestIsApplied) {
    struct Case {
        std::string line;
        std::vector<std::string> errors;  // after "ERROR:root:update 7: "
        std::vector<std::string> calls;
        const char* applied = nullptr;  // the INFO line's keys; nullptr: none
    };
    // Longer than what an error quotes: the opening quote and 199 letters make 200 characters,
    // then "..." follows. The cut affects the message alone; a title of 300 letters is applied
    // whole.
    const std::string long_text(300, 'x');
    // A bad accompanying key is left out and its command still runs, as with "enabled": "no". A
    // bad "after" however drops the whole add. A value between an element and a progress goes to
    // neither.
    const Case cases[] = {
        {"not json", {"no JSON object: not json", ""}, {}},
        {"[1, 2]", {"no JSON object: [1, 2]"}, {}},
        {"\"" + long_text + "\"", {"no JSON object: \"" + long_text.substr(0, 199) + "..."}, {}},
        {R"({"title": "A", "colour": 1, "status": 5})",
         {"unknown key \"colour\"", "Invalid status 5: expected a string"},
         {"title A"},
         "title"},
        {R"({"status": {"en": 1}, "end": true})",
         {"Invalid status {\"en\": 1}: expected a string or an object from language tags to "
          "strings"},
         {"end"},
         "end"},
        {R"({"end": false, "title": "B"})",
         {"Invalid end false: expected true"},
         {"title B"},
         "title"},
        {R"({"element": 3, "press": "ok"})",
         {"Invalid element 3: expected a string"},
         {"press ok"},
         "press"},
        {R"({"element": "e", "enabled": "no", "text": 4})",
         {"Invalid text 4: expected a string", "Invalid enabled \"no\": expected true or false"},
         {R"(element e {"element":"e"})"},
         "element"},
        {R"({"visible": true, "title": "C"})",
         {"\"visible\" goes with \"element\""},
         {"title C"},
         "title"},
        {R"({"value": 3})", {"\"value\" goes with \"element\" or \"progress\""}, {}},
        {R"({"element": "e", "value": [1], "text": {"de": "Ja"}})",
         {},
         {R"(element e {"element":"e","text":{"de":"Ja"},"value":[1]})"},
         "element"},
        {R"({"element": "e", "progress": "p", "value": 3})",
         {"\"value\" is refused: the line names both an element and a progress"},
         {R"(element e {"element":"e"})", R"(progress p {"progress":"p"})"},
         "element, progress"},
        {R"({"add": {}, "press": "ok"})",
         {"Invalid add {}: expected an array of elements"},
         {"press ok"},
         "press"},
        {R"({"add": [], "after": 1})", {"Invalid after 1: expected a string"}, {}},
        {R"({"after": "x", "end": true})", {"\"after\" goes with \"add\""}, {"end"}, "end"},
        {R"({"press": null})", {"Invalid press None: expected a string"}, {}},
        {R"({"title": ")" + long_text + R"("})", {}, {"title " + long_text}, "title"},
        {R"({")" + long_text + R"(": 1})",
         {"unknown key \"" + long_text.substr(0, 199) + "..."},
         {}},
    };
    for (const Case& c : cases) {
        const Applied applied = apply(c.line);
        std::vector<std::string> errors;
        for (const std::string& line : applied.log) {
            // The prefix is 21 characters long, which holds for a one-digit number such as
            // apply()'s default 7.
            if (line.starts_with("ERROR:root:update 7: ")) {
                errors.push_back(line.substr(21));
            } else if (line.starts_with("  ")) {
                errors.push_back("");  // a detail line, the parser's reason
            }
        }
        EXPECT_EQ(errors, c.errors) << c.line;
        EXPECT_EQ(applied.calls, c.calls) << c.line;
        const std::string info = c.applied ? std::string("INFO:root:update 7: ") + c.applied : "";
        // The INFO line is looked for at the end of the log, and its absence becomes "". Thus a
        // missing line fails the case, and so does an unexpected one.
        EXPECT_EQ(applied.log.empty() || !applied.log.back().starts_with("INFO:root:update")
                      ? ""
                      : applied.log.back(),
                  info)
            << c.line;
    }
}

TEST(UpdateCommands, AProblemOfTheTargetIsTheLinesError) {
    FakeTarget target;
    target.element_problem = "no element with id \"e\"";
    testing::internal::CaptureStdout();
    // The element's problem is logged under the line's number and keeps "element" out of the INFO
    // line; the title is applied all the same.
    apply_update_line(R"({"element": "e", "text": "x", "title": "T"})", 12, target);
    refuse_long_update_line(13);
    EXPECT_EQ(lines_of(testing::internal::GetCapturedStdout()),
              (std::vector<std::string>{"ERROR:root:update 12: no element with id \"e\"",
                                        "INFO:root:update 12: title",
                                        "ERROR:root:update 13: the line is longer than 1 MiB"}));
}

}  // namespace
