// The log's lines: one per message, valid UTF-8 whatever the bytes of a value or a detail.
#include "core/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LogCase {
    std::string text;
    std::string message;  // as the message line writes it
    std::string detail;   // as a detail line writes it
};

TEST(Log, WritesValidUtf8OneLinePerMessage) {
    const std::vector<LogCase> cases = {
        {"plain", "plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\nb", "a\\nb", "a b"},
        {"a\rb\r\n", "a\\rb\\r\\n", "a b  "},
        {"caf\xE9", "caf\\xe9", "caf\\xe9"},
        {"\xFF\xFE", "\\xff\\xfe", "\\xff\\xfe"},
        {"\xED\xA0\x80!", "\\xed\\xa0\\x80!", "\\xed\\xa0\\x80!"},
        {"\xE2\x82", "\\xe2\\x82", "\\xe2\\x82"},
        {"\xE2\x82"
         "A",
         "\\xe2\\x82A", "\\xe2\\x82A"},
        {"\xC0\xAF", "\\xc0\\xaf", "\\xc0\\xaf"},
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.message);
        testing::internal::CaptureStdout();
        logger::error(c.text, {c.text});
        logger::info(c.text);
        EXPECT_EQ(
            testing::internal::GetCapturedStdout(),
            "ERROR:root:" + c.message + "\n  " + c.detail + "\nINFO:root:" + c.message + "\n");
    }
}

}  // namespace
