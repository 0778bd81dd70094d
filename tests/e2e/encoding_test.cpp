// The description is read as UTF-8 when it is well-formed UTF-8 with a multi-byte sequence, else
// in the locale's encoding: here a single-byte one, made for the test (under Wine the ANSI code
// page that the locale gives, 1252).
#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/program.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

TEST(Encoding, LatinOneLocaleReadsUtf8AndItsOwnEncoding) {
    support::TempDir locales;
    if (std::optional<std::string> error = support::make_latin_one_locale(locales.path())) {
        GTEST_SKIP() << "localedef could not make the locale: " << *error;
    }

    struct Case {
        const char* what;
        std::string type;   // the bytes of the unknown type's name
        std::string shown;  // its name in the log, in UTF-8
    };
    const Case cases[] = {
        // One byte for the é, which is no valid UTF-8.
        {"ISO-8859-1", "Caf\xE9", "Caf\xC3\xA9"},
        {"UTF-8", "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},
    };
    support::XServer server(support::XServerOptions{.window_manager = true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        dir.write("user_context_data.json", "{\"elements\": [{\"type\": \"" + c.type + "\"}]}");
        support::Program program(support::ProgramOptions{
            .working_dir = dir.path(),
            .display = server.display(),
            .env = {{"LOCPATH", locales.path().string()}, {"LC_ALL", "fr_FR.ISO-8859-1"}}});
        ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
        EXPECT_EQ(support::close_window(program, "VORQ", server.display()), 0);
        std::string log = program.log_text();
        EXPECT_EQ(log.find("Unable to load"), std::string::npos) << log;
        EXPECT_NE(log.find("ERROR:root:Unknown type " + c.shown + "\n"), std::string::npos) << log;
    }
}

}  // namespace
