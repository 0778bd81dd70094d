// The description is read in the locale's encoding: here a single-byte one, made for the test.
#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/program.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

TEST(Encoding, LatinOneLocaleDecodesTheDescription) {
    support::TempDir locales;
    support::ToolResult made = support::run_tool(
        {"localedef", "-i", "fr_FR", "-f", "ISO-8859-1", (locales / "fr_FR.ISO-8859-1").string()},
        {}, std::chrono::seconds(60));
    if (!made.ok()) GTEST_SKIP() << "localedef could not make the locale: " << made.err;

    support::XServer server(support::XServerOptions{.window_manager = true});
    support::TempDir dir;
    // "Café" in ISO-8859-1: one byte for the é, which is no valid UTF-8.
    dir.write("user_context_data.json", "{\"elements\": [{\"type\": \"Caf\xE9\"}]}");
    support::Program program(support::ProgramOptions{
        .working_dir = dir.path(),
        .display = server.display(),
        .env = {{"LOCPATH", locales.path().string()}, {"LC_ALL", "fr_FR.ISO-8859-1"}}});
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    EXPECT_EQ(support::close_window(program, "VORQ", server.display()), 0);
    std::string log = program.log_text();
    EXPECT_EQ(log.find("Unable to load"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR:root:Unknown type Caf\xC3\xA9\n"), std::string::npos) << log;
}

}  // namespace
