#include "core/description.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;

class ReadDescription : public testing::Test {
  protected:
    // The system encoding is the locale's; these files are judged as UTF-8.
    void SetUp() override { setenv("LC_ALL", "C.UTF-8", 1); }

    std::string write(const std::string& bytes) {
        return folder_.write("user_context_data.json", bytes).string();
    }

    support::TempDir folder_;
};

TEST_F(ReadDescription, ReadsTheTextWhateverItsTopLevel) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"title": "x", "title": "caf\u00e9"})", R"({"title": "caf\u00e9"})"},
        {"{\"text\": \"caf\xC3\xA9\"}\n", R"({"text": "caf\u00e9"})"},
        {" [1, 2] ", "[1, 2]"},
        {"\"text\"", R"("text")"},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(bytes);
        std::vector<std::string> details;
        const std::optional<Json> description = read_description(write(bytes), details);
        ASSERT_TRUE(description);
        EXPECT_EQ(to_answer_text(*description), expected);
        EXPECT_TRUE(details.empty());
    }
}

TEST_F(ReadDescription, RefusesUnreadableFilesWithDetails) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string detail_part;
    };
    const std::vector<Case> cases = {
        {"empty", "", "unexpected end of input"},
        {"blank", " \n", "unexpected end of input"},
        {"malformed", "{\"a\": }", "at byte 7"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "the file begins with a byte-order mark"},
        {"Latin-1 bytes", "{\"text\": \"caf\xE9\"}", "can't decode byte at position 13"},
        {"encoded surrogate", "{\"text\": \"\xED\xA0\x80\"}", "can't decode byte at position 10"},
        {"trailing data", "{} {}", "at byte 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> details;
        EXPECT_FALSE(read_description(write(c.bytes), details));
        ASSERT_EQ(details.size(), 1u);
        EXPECT_FALSE(details[0].empty());
        EXPECT_NE(details[0].find(c.detail_part), std::string::npos) << details[0];
    }
}

TEST_F(ReadDescription, RefusesAMissingFile) {
    std::vector<std::string> details;
    EXPECT_FALSE(read_description((folder_ / "user_context_data.json").string(), details));
    ASSERT_EQ(details.size(), 1u);
    EXPECT_FALSE(details[0].empty());
}

TEST_F(ReadDescription, RefusesADirectory) {
    const fs::path directory = folder_ / "user_context_data.json";
    fs::create_directory(directory);
    std::vector<std::string> details;
    EXPECT_FALSE(read_description(directory.string(), details));
    ASSERT_EQ(details.size(), 1u);
    EXPECT_FALSE(details[0].empty());
}

TEST(FallbackDescription, HoldsTheOneText) {
    EXPECT_EQ(
        to_answer_text(fallback_description()),
        R"({"elements": [{"type": "text", "text": "VORQ Agent UI started without configuration file"}]})");
}

}  // namespace
