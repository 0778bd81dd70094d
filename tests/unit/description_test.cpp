/*
 * Checks how a description file becomes a JSON value, and how the reader refuses one with exactly
 * one line of detail. A test writes raw bytes to a temporary file, passes its path to
 * read_description and compares the result through to_answer_text, whose ASCII output shows which
 * characters were decoded. The fixture fixes the locale to UTF-8, while the Latin-1 test builds
 * and selects its own locale before anything is decoded in its process. The last test pins the
 * text of the built-in fallback description.
 */
#include "core/description.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/files.hpp"
#include "support/x_tools.hpp"

namespace {

namespace fs = std::filesystem;

// Tests that use this fixture get a fresh folder, so a file left by one can't be read by another.
class ReadDescription : public testing::Test {
  protected:
    // The system encoding is the locale's; these files are judged as UTF-8.
    void SetUp() override { setenv("LC_ALL", "C.UTF-8", 1); }

    // The name is fixed, so a later call in the same test replaces the earlier file. The path
    // comes back as a string because read_description takes one.
    std::string write(const std::string& bytes) {
        return folder_.write("user_context_data.json", bytes).string();
    }

    support::TempDir folder_;
};

TEST_F(ReadDescription, ReadsTheTextWhateverItsTopLevel) {
    // The first case repeats a key, and the later value wins. The others show that blanks around
    // the value are accepted and that the top level may be an array or a plain string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"title": "x", "title": "caf\u00e9"})", R"({"title": "caf\u00e9"})"},
        {"{\"text\": \"caf\xC3\xA9\"}\n", R"({"text": "caf\u00e9"})"},
        {" [1, 2] ", "[1, 2]"},
        {"\"text\"", R"("text")"},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(bytes);
        // A new list for each case lets the check below prove that a successful read adds no
        // detail.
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
    // The two kinds of position count differently. The parser counts bytes from 1, so the brace
    // after "{\"a\": " is byte 7; the decoder counts from 0, so the byte after the 13 characters
    // of "{\"text\": \"caf" is at position 13.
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
    // On Linux a directory can be opened for reading and only the read itself fails, so this case
    // needs an error check after the opening too.
    const fs::path directory = folder_ / "user_context_data.json";
    fs::create_directory(directory);
    std::vector<std::string> details;
    EXPECT_FALSE(read_description(directory.string(), details));
    ASSERT_EQ(details.size(), 1u);
    EXPECT_FALSE(details[0].empty());
}

// In a single-byte locale a file is read as UTF-8 when it is well-formed UTF-8 with a multi-byte
// sequence, and in the locale's encoding otherwise. ctest runs each test in a process of its
// own, which reads its locale when it first decodes.
TEST(ReadDescriptionInLatinOne, ReadsUtf8AndTheLocalesEncoding) {
    support::TempDir locales;
    if (std::optional<std::string> error = support::make_latin_one_locale(locales.path())) {
        GTEST_SKIP() << "localedef could not make the locale: " << *error;
    }
    // Both variables must be set before the first decoding, which is the probe below. The fixture
    // isn't used here because its SetUp would select UTF-8.
    setenv("LOCPATH", locales.path().c_str(), 1);
    setenv("LC_ALL", "fr_FR.ISO-8859-1", 1);
    std::string error;
    // The lone byte E9 is "é" in Latin-1 and malformed in UTF-8, so this answer proves that the
    // new locale is in force.
    if (platform::decode_system_text("\xE9", error) != "\xC3\xA9") {
        GTEST_SKIP() << "this process read its locale before the test (run it alone)";
    }

    support::TempDir folder;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"text\": \"caf\xE9\"}", R"({"text": "caf\u00e9"})"},
        {"{\"text\": \"caf\xC3\xA9 \xE2\x82\xAC\"}", R"({"text": "caf\u00e9 \u20ac"})"},
        // One byte that is no UTF-8, and the whole file is Latin-1.
        {"{\"text\": \"caf\xC3\xA9 \xE9\"}", R"({"text": "caf\u00c3\u00a9 \u00e9"})"},
        // An over-long form and an encoded surrogate are no UTF-8 either.
        {"{\"text\": \"\xC0\xAF\"}", R"({"text": "\u00c0\u00af"})"},
        {"{\"text\": \"\xED\xA0\x80\"}", R"({"text": "\u00ed\u00a0\u0080"})"},
        {R"({"text": "cafe"})", R"({"text": "cafe"})"},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(bytes);
        std::vector<std::string> details;
        const std::optional<Json> description =
            read_description(folder.write("user_context_data.json", bytes).string(), details);
        ASSERT_TRUE(description) << (details.empty() ? "" : details[0]);
        EXPECT_EQ(to_answer_text(*description), expected);
    }
    std::vector<std::string> details;
    // The text after the mark is well-formed UTF-8, so the mark is reported even in a Latin-1
    // locale instead of being read as three Latin-1 characters.
    EXPECT_FALSE(read_description(
        folder.write("user_context_data.json", "\xEF\xBB\xBF{\"a\": \"\xC3\xA9\"}").string(),
        details));
    EXPECT_EQ(details, std::vector<std::string>{"the file begins with a byte-order mark"});
}

TEST(FallbackDescription, HoldsTheOneText) {
    EXPECT_EQ(
        to_answer_text(fallback_description()),
        R"({"elements": [{"type": "text", "text": "VORQ Agent UI started without configuration file"}]})");
}

}  // namespace
