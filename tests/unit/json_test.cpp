/*
 * Checks JSON parsing, writing, copying, comparison, display and answer records against expected
 * texts written here, against Python's json module and against a corpus of conformance files. For
 * Python's opinion a test gathers requests, sends them in one run of a script and matches the
 * answers by index, so the order and number of lines must hold. Most texts reach the parser
 * through a helper that turns a refusal into a test failure and a null value. Very deep texts are
 * built by loops, and the corpus tests are skipped where the corpus is absent.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/answer_record.hpp"
#include "core/keys.hpp"
#include "support/conformance.hpp"
#include "support/files.hpp"
#include "support/small_stack.hpp"

namespace {

namespace fs = std::filesystem;

// Reads each request line and prints what Python's json.dumps writes for it: "v" + a JSON
// text, "r" + a JSON array of [key, value] pairs taken as a dict, "f" + the path of a file read
// as strict UTF-8 (a line "refused" where that or json.loads fails).
constexpr const char* PYTHON_DUMPS = R"(import json, sys
for line in sys.stdin.buffer.read().decode("utf-8").split("\n")[:-1]:
    kind, text = line[0], line[1:]
    if kind == "f":
        try:
            with open(text, "rb") as f:
                value = json.loads(f.read().decode("utf-8"))
        except ValueError:
            print("refused")
            continue
    else:
        value = json.loads(text)
        if kind == "r":
            value = dict(value)
    print(json.dumps(value))
)";

// Python's answer to each request, one line each, in order.
std::vector<std::string> python_dumps(const std::vector<std::string>& requests) {
    // The folder has to outlive the pipe, as the shell command reads both the script and the
    // requests from it.
    const support::TempDir folder;
    std::string input;
    // The line feed ends a request, and the script drops the empty piece after the last one. A
    // request therefore may not hold a line feed itself, and needs at least its kind letter, which
    // the script reads as line[0].
    for (const std::string& request : requests) input += request + "\n";
    const std::string command = "python3 '" + folder.write("dumps.py", PYTHON_DUMPS).string() +
                                "' < '" + folder.write("requests.txt", input).string() + "'";
    // Nothing is reported here when python3 cannot be started or stops early: the output is then
    // empty or short. Callers must compare the number of answers with the number of requests
    // before they pair them up.
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        pclose(pipe);
    }
    std::vector<std::string> lines;
    std::istringstream stream(output);
    // One answer is one line because json.dumps, called without an indent, escapes line feeds
    // within strings and adds none of its own.
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// A refusal is recorded as a non-fatal failure and yields a null value, so the calling test runs
// on. Only the first 200 bytes of the text are shown, since some tests pass texts of hundreds of
// kilobytes.
Json parse(const std::string& text) {
    std::string error;
    std::optional<Json> value = parse_json(text, error);
    EXPECT_TRUE(value) << text.substr(0, 200) << ": " << error;
    return value ? std::move(*value) : Json();
}

// Expects an array of two-element arrays, as in [[null, "a"], [3, "d"]]. The keys stay Json values
// of their own kind here; turning null or 3 into the text of an object key is left to the writer
// under test.
std::vector<std::pair<Json, Json>> record_of(const Json& pairs) {
    std::vector<std::pair<Json, Json>> record;
    for (const Json& pair : pairs) record.emplace_back(deep_copy(pair[0]), deep_copy(pair[1]));
    return record;
}

// `items` between the brackets of an array.
std::string in_array(const std::string& items) {
    std::string text = "[";
    text += items;
    text += "]";
    return text;
}

// For instance, depth 2 with "[", "7" and "]" gives [[7]]. When one step opens several brackets,
// `close` must shut them innermost first, as "]}" does for {"a": [. The loops keep the builder
// itself free of recursion at depths of 200000.
std::string nested(std::size_t depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
    std::string text;
    text.reserve(depth * (open.size() + close.size()) + inner.size());
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

// Values as a description holds them, in JSON source form; each is read by parse_json and by
// Python, and both write it back.
const std::vector<std::string> VALUE_CASES = {
    R"("plain")",
    R"("")",
    R"("\"quoted\" and back\\slash")",
    R"("\b\f\n\r\t")",
    R"("\u0000 \u0001 \u001f \u007f \u0080 \u009f")",
    R"("a/b \/ c")",
    "\"caf\xC3\xA9 \xE2\x82\xAC \xEF\xBF\xBF \xE2\x80\xA8\"",
    "\"\xF0\x9F\x98\x80 \\ud83d\\ude00 \xF4\x8F\xBF\xBF\"",
    R"("~ \u00e9")",
    "0",
    "-0",
    "-1",
    "42",
    "-9223372036854775808",
    "9223372036854775807",
    "18446744073709551615",
    "18446744073709551616",
    "-9223372036854775809",
    "123456789012345678901234567890",
    "-123456789012345678901234567890",
    "1e-4",
    "0.0001",
    "9.999e-5",
    "1e-5",
    "1e15",
    "1e16",
    "9999999999999998.0",
    "123456789012345.6",
    "1234567890123456.7",
    "0.1",
    "0.5",
    "30.0",
    "2.5",
    "1E2",
    "0.5e1",
    "-1.25e-7",
    "1.5e300",
    "1e22",
    "12345678901234567890.0",
    "5e-324",
    "1e-400",
    "1.7976931348623157e308",
    "-0.0",
    "true",
    "false",
    "null",
    "[]",
    "{}",
    "[[], {}, [[]]]",
    R"([1, "two", 3.0, null, true, false])",
    R"({"a": {"b": [1, {"c": null}]}, "d": []})",
    R"({"z": 1, "a": 2, "m": 3})",
    R"({"a": 1, "b": 2, "a": 3})",
    R"({"a": {"x": 1}, "b": 0, "a": [2]})",
    R"({"caf\u00e9": "\ud83d\ude00", "": ""})",
    // Each case is one line to Python: no line feed inside.
    " \t\r[ 1 ,\t2 ] \r",
    R"(["\u0061\u00E9\u20ac"])",
    "1E+2",
    R"("\ud800")",
    R"("\udc00")",
    R"("\uDBFF\uDFFF \ud800\u0041 \ud800\ud800\udc00 \udc00\ud800")",
    R"("\ud800\n\ud800\\udc00 \ud83d")",
    R"({"\udfaa": "\ud888\u1234", "a\\ud800": 1})",
    std::string(400, '9'),
    "-" + std::string(400, '1'),
    "[" + std::string(300, '7') + ", \"\\ud800\", 5, \"\\udc00\", 18446744073709551616, " +
        "{\"k\": -18446744073709551616, \"\\ud801\": 1.5e300}, 1" + std::string(30, '0') + "]",
};

// Answer records as [key, value] pairs; the keys need not be strings.
const std::vector<std::string> RECORD_CASES = {
    "[]",
    R"([["submit", "click"]])",
    R"([[null, "a"], [true, "b"], [false, "c"], [3, "d"], [2.5, "e"]])",
    R"([[1e16, 1], [-7, 2], [123456789012345678901234567890, 3], [0.0001, 4]])",
    R"([["cmd", "shutdown.exe -t 30 -r -f"], ["rebooting", true], ["timeout", 30]])",
    R"([["k\u00e9\n", {"nested": [1, {"x": "\u007f"}]}]])",
};

TEST(AnswerText, WritesWhatPythonWrites) {
    // Values come first and records after them, so the answer to record i stands at
    // VALUE_CASES.size() + i. Both loops below rely on this order.
    std::vector<std::string> requests;
    for (const std::string& text : VALUE_CASES) requests.push_back("v" + text);
    for (const std::string& text : RECORD_CASES) requests.push_back("r" + text);
    const std::vector<std::string> expected = python_dumps(requests);
    // This must be fatal: with fewer answers than requests the loops below would index past the
    // end of `expected`.
    ASSERT_EQ(expected.size(), requests.size()) << "python3 did not answer every request";

    for (std::size_t i = 0; i < VALUE_CASES.size(); ++i) {
        SCOPED_TRACE(VALUE_CASES[i]);
        EXPECT_EQ(to_answer_text(parse(VALUE_CASES[i])), expected[i]);
    }
    for (std::size_t i = 0; i < RECORD_CASES.size(); ++i) {
        SCOPED_TRACE(RECORD_CASES[i]);
        EXPECT_EQ(to_answer_text(record_of(parse(RECORD_CASES[i]))),
                  expected[VALUE_CASES.size() + i]);
    }
}

// Strings that reach the writer from elsewhere than the parser (typed text, for instance) may
// hold encoded surrogates or broken UTF-8; they are written as Python writes such a string.
TEST(AnswerText, DecodesStringsLeniently) {
    // An encoded surrogate becomes its escape, and two that form a pair become two escapes. Broken
    // bytes become U+FFFD, one for a sequence that began well and was cut short (E2 82 gives one),
    // but one for each byte where the start is already impossible (C0 AF gives two, F4 90 80 80
    // gives four). Literals are split after a hex escape where the next letter, such as b or A,
    // would otherwise be read as another hex digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xED\xA0\x80", R"("\ud800")"},
        {"\xED\xBF\xBF", R"("\udfff")"},
        {"\xED\xA0\xBD\xED\xB8\x80", R"("\ud83d\ude00")"},
        {"a\xFF"
         "b",
         R"("a\ufffdb")"},
        {"\x80", R"("\ufffd")"},
        {"\xE2\x82", R"("\ufffd")"},
        {"\xE2\x82"
         "A",
         R"("\ufffdA")"},
        {"\xC0\xAF", R"("\ufffd\ufffd")"},
        {"\xE0\x80\x80", R"("\ufffd\ufffd\ufffd")"},
        {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
        {"\xF0\x9F\x98", R"("\ufffd")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(to_answer_text(Json(bytes)), expected);
    }
}

// The parser refuses them, but a value made elsewhere is written as json.dumps writes it.
TEST(AnswerText, WritesNonFiniteDoublesAsPythonDoes) {
    const double infinity = std::numeric_limits<double>::infinity();
    // A brace list of plain numbers makes a JSON array, so one comparison covers the three values
    // and the separators between them.
    const Json values = {std::numeric_limits<double>::quiet_NaN(), infinity, -infinity};
    EXPECT_EQ(to_answer_text(values), "[NaN, Infinity, -Infinity]");
}

TEST(AnswerText, WritesAnyDepth) {
    // The depth is far beyond what a writer with a call per level could be expected to survive.
    // The object texts are given without a blank after the colon or comma and expected with one,
    // which shows that the writer sets its own separators rather than repeating the source.
    constexpr std::size_t DEPTH = 100000;
    const std::string arrays = nested(DEPTH, "[", "", "]");
    EXPECT_EQ(to_answer_text(parse(arrays)), arrays);
    EXPECT_EQ(to_answer_text(parse(nested(DEPTH, R"({"a":)", "1", "}"))),
              nested(DEPTH, R"({"a": )", "1", "}"));
    // Each step opens an array and an object, so this text is 200000 levels deep and switches
    // between the two kinds at every level.
    EXPECT_EQ(to_answer_text(parse(nested(DEPTH, "[0,{\"k\":", "\"\"", "}]"))),
              nested(DEPTH, "[0, {\"k\": ", "\"\"", "}]"));
}

TEST(ParseJson, LaterDuplicateKeyWinsAtFirstPlace) {
    const Json value = parse(R"({"a": 1, "b": {"x": 1, "x": 2}, "c": 3, "a": [4]})");
    ASSERT_EQ(value.size(), 3u);
    // The iterator moves on inside the expectations below, so their order matters. They show "a"
    // still first though its value [4] was read last, then "b" and "c".
    auto member = value.begin();
    EXPECT_EQ(member.key(), "a");
    EXPECT_EQ(to_answer_text(member.value()), "[4]");
    EXPECT_EQ((++member).key(), "b");
    EXPECT_EQ(to_answer_text(member.value()), R"({"x": 2})");
    EXPECT_EQ((++member).key(), "c");
}

// The top-level elements left unbuilt, then built one at a time from the text, are the values
// that the whole reading gives, whatever their literals, neighbours and repeated keys.
TEST(ParseJson, DefersTheTopLevelElementsAndBuildsEachAsItWas) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<bool> deferred;  // of the top-level elements, in order
    };
    // Objects and arrays directly in the list are expected to be deferred, even empty ones, while
    // numbers, strings and null are built at once. With a repeated "elements" key only the later
    // list counts: [5, {"b": 2}] gives false, true.
    const std::vector<Case> cases = {
        {"containers among scalars, brackets and quotes in strings",
         R"({"title": "]}", "elements": [{"text": "a ] } \" \\ [ {"}, [1, [2]], 3, "s", null, {}]})",
         {true, true, false, false, false, true}},
        {"literals that the parser gets stand-ins for",
         R"({"elements": [{"a": "\ud800"}, {"b": [123456789012345678901234567890]},
             {"c": "\u00e9 é \ud83d\ude00"}], "x": "\udfff"})",
         {true, true, true}},
        {"the later list wins",
         R"({"elements": [{"a": 1}], "x": 2, "elements": [5, {"b": 2}]})",
         {false, true}},
        {"a row's elements are built with it",
         R"({"elements": [{"type": "horizontal_layout", "elements": [{"t": 1}, [2]]}]})",
         {true}},
        {"blanks and lines between the brackets",
         "{\n  \"elements\" :\t[ \n {\"a\":\n[1 ]} ,\r\n[ ] , {\"b\" : {\"c\": -0.5e3}}]\n}",
         {true, true, true}},
        {"only the top-level object's list", R"({"x": {"elements": [{}]}, "elements": 1})", {}},
        {"no list at the top of an array", R"([{"elements": [{}]}, {}])", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // The null pointer says that no fault details are wanted, and the final true asks for the
        // deferral.
        std::optional<Json> deferred = parse_json(c.text, error, nullptr, true);
        ASSERT_TRUE(deferred) << error;
        // Stays empty where the top level is no object or "elements" is no array, which is what
        // the last two cases expect. The kind is checked before the key is looked up.
        std::vector<bool> kinds;
        if (const Json* elements =
                deferred->is_object() ? find_key(*deferred, "elements") : nullptr;
            elements && elements->is_array()) {
            // Each unbuilt element is replaced in place, so that the whole value can be compared
            // afterwards. Building needs the very text that was parsed, because the element's
            // content is read from there.
            for (Json& element : (*deferred)["elements"]) {
                kinds.push_back(is_deferred(element));
                if (is_deferred(element)) element = build_deferred(c.text, element);
            }
        }
        EXPECT_EQ(kinds, c.deferred);
        EXPECT_EQ(to_answer_text(*deferred), to_answer_text(parse(c.text)));
    }
    // A large element leaves its own elements unbuilt too, those of its later list; with a
    // literal that needs a stand-in it is built whole.
    const std::string large(300 * 1024, 'x');
    for (const std::string& literal : {std::string("\\u00e9"), std::string("\\ud800")}) {
        SCOPED_TRACE(literal);
        // The row names "elements" twice, and the second list, with four entries, is the one that
        // counts. The tested literal sits in its last entry, yet it decides how the entire row is
        // built.
        const std::string text =
            R"({"elements": [{"type": "horizontal_layout", "elements": [{"a": 1}], "elements": [)"
            R"({"t": ")" +
            large + R"("}, 5, [1, {"a": "]"}], {"b": ")" + literal + R"("}]}]})";
        std::string error;
        std::optional<Json> deferred = parse_json(text, error, nullptr, true);
        ASSERT_TRUE(deferred) << error;
        Json row = build_deferred(text, (*deferred)["elements"][0]);
        std::vector<bool> kinds;
        for (Json& element : row["elements"]) {
            kinds.push_back(is_deferred(element));
            if (is_deferred(element)) element = build_deferred(text, element);
        }
        EXPECT_EQ(kinds, literal == "\\ud800" ? std::vector<bool>(4, false)
                                              : (std::vector<bool>{true, false, true, true}));
        EXPECT_EQ(to_answer_text(row), to_answer_text(parse(text)["elements"][0]));
    }
    // A fault within an element is found and placed as without deferring.
    for (const std::string text : {R"({"elements": [{"a": [1,]}]})", R"({"elements": [{"a": "b)",
                                   R"({"elements": [{}, {"a" 1}], "b": 2})"}) {
        SCOPED_TRACE(text);
        std::string error, deferred_error;
        ParseFault fault, deferred_fault;
        // The same text is read both ways, and message, byte and reason must agree. The texts hold
        // a trailing comma, a string that never ends, and a missing colon in the second element
        // after a good first one.
        EXPECT_FALSE(parse_json(text, error, &fault));
        EXPECT_FALSE(parse_json(text, deferred_error, &deferred_fault, true));
        EXPECT_EQ(deferred_error, error);
        EXPECT_EQ(deferred_fault.byte, fault.byte);
        EXPECT_EQ(deferred_fault.reason, fault.reason);
    }
}

TEST(ParseJson, RefusesWhatIsNotStrictJson) {
    // Several entries sit just beside something accepted elsewhere in these tests: 400 nines are a
    // valid integer, but with ".0" or "e1" they are a double that overflows, and a leading 0 makes
    // them no number at all. Texts with a zero byte are given with their length, since the string
    // would otherwise end at that byte.
    const std::vector<std::string> cases = {
        "\xEF\xBB\xBF{}",
        "\xEF\xBB\xBF",
        "NaN",
        "[NaN]",
        "Infinity",
        "[-Infinity]",
        "1e400",
        "[-1e400]",
        "{} x",
        "[1] [2]",
        "/* c */ {}",
        "{} // c",
        "",
        " ",
        "[1,]",
        "{'a': 1}",
        "[01]",
        "{\"a\" 1}",
        "\"\xFF\"",
        "[\"\t\"]",
        "\"\xED\xA0\x80\"",
        "[\"\\ud800\"",
        "[\"\\ud800\\u12\"]",
        in_array(std::string(400, '9') + ".0"),
        in_array(std::string(400, '9') + "e1"),
        in_array(std::string(400, '9') + "x"),
        in_array(std::string("0").append(400, '9')),
        "[-]",
        std::string("{}\0x", 4),
        std::string("[\"\0\"]", 5),
        std::string("[1,\0 2]", 7),
        "[1",
        "{\"a\": 1",
        "]",
        "{\"a\": 1,}",
        "[.5]",
        "[1.]",
        "[\"\\x\"]",
        "[\"\\u12\"]",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(parse_json(text, error));
        // Callers can count on a position in the message even for an empty text, where there is no
        // offending byte to point at.
        EXPECT_NE(error.find("at byte"), std::string::npos) << error;
    }
}

TEST(ParseJson, ErrorNamesTheParsersMessageAndByte) {
    std::string error;
    // Bytes are counted from 1: the t of tru is byte 7, and the closing brace, where the word can
    // no longer become true, is byte 10.
    ASSERT_FALSE(parse_json(R"({"a": tru})", error));
    EXPECT_NE(error.find("syntax error"), std::string::npos) << error;
    EXPECT_NE(error.find("at byte 10"), std::string::npos) << error;

    ASSERT_FALSE(parse_json("[1, 2e999]", error));
    EXPECT_NE(error.find("number overflow"), std::string::npos) << error;

    // The literals that the parser reads through stand-ins leave its message as it is for
    // literals of the same length that need none, but for the bytes last read, which might be
    // a stand-in's.
    ASSERT_FALSE(parse_json("[\"\\ud800\", " + std::string(30, '9') + ", tru]", error));
    std::string plain_error;
    ASSERT_FALSE(parse_json(
        "[\"\\u0800\", " + std::string(15, '9') + ".0e" + std::string(12, '0') + ", tru]",
        plain_error));
    const std::string last_read = "; last read: '999999999999999.0e000000000000, tru]'";
    // This must be fatal, because erase below would throw if the position were npos.
    ASSERT_NE(plain_error.find(last_read), std::string::npos) << plain_error;
    EXPECT_EQ(error, plain_error.erase(plain_error.find(last_read), last_read.size()));
    // The opening bracket is byte 1, the string takes bytes 2 to 9, the digits 12 to 41 and tru 44
    // to 46, which leaves byte 47 for the closing bracket that breaks the word.
    EXPECT_NE(error.find("at byte 47"), std::string::npos) << error;
}

TEST(ParseJson, HoldsALoneSurrogateInItsThreeByteForm) {
    // U+D800 put into the ordinary three-byte pattern gives ED A0 80. Strict UTF-8 forbids these
    // bytes, and the parser refuses them when they stand raw in the input, so within a parsed
    // string they can only come from an escape.
    EXPECT_EQ(parse(R"("\ud800")").get<std::string>(), "\xED\xA0\x80");
    EXPECT_EQ(parse(R"("a\udfffb")").get<std::string>(),
              "a\xED\xBF\xBF"
              "b");
    // Two escapes that form a pair are joined into one character of four bytes, not kept as two
    // three-byte halves.
    EXPECT_EQ(parse(R"("\ud83d\ude00")").get<std::string>(), "\xF0\x9F\x98\x80");
    const Json object = parse(R"({"\udc00": "\u00e9\ud800", "plain": "x"})");
    EXPECT_EQ(object.begin().key(), "\xED\xB0\x80");
    EXPECT_EQ(object.begin().value().get<std::string>(), "\xC3\xA9\xED\xA0\x80");
    EXPECT_EQ(object.at("plain").get<std::string>(), "x");
}

TEST(ParseJson, KeepsTheDigitsOfBigIntegers) {
    struct Case {
        std::string text;
        bool big;
    };
    // The limits are those of 64-bit integers: 18446744073709551615 and -9223372036854775808 still
    // fit, and one step beyond either is big. A fraction or an exponent makes the number a double,
    // however many digits it has.
    const std::vector<Case> cases = {
        {"123456789012345678901234567890", true},
        {"-98765432109876543210", true},
        {"18446744073709551616", true},
        {"-9223372036854775809", true},
        {"18446744073709551615", false},
        {"-9223372036854775808", false},
        {"1e30", false},
        {"123456789012345678901234567890.0", false},
        {std::string(400, '9'), true},
        {"-1" + std::string(4000, '0'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Json value = parse(c.text);
        EXPECT_EQ(is_big_integer(value), c.big);
        if (c.big) {
            EXPECT_EQ(to_answer_text(value), c.text);
            EXPECT_EQ(display_text(&value), c.text);
        }
    }
    // Bytes that happen to be digits do not make an ordinary binary value a big integer.
    EXPECT_FALSE(is_big_integer(Json::binary({'1', '2'})));
}

// A depth that a recursive parse, copy, comparison, write, message or destruction would pay
// for in stack frames: every way a description value travels, on a small stack.
TEST(DeepValues, CostNoStack) {
    // One step of `objects` opens an object and an array, so that text is 400000 levels deep.
    constexpr std::size_t DEPTH = 200000;
    const std::string arrays = nested(DEPTH, "[", "7", "]");
    const std::string objects = nested(DEPTH, R"({"a": [)", "null", "]}");
    // The typed readers below log each value of the wrong kind to standard output. Capturing it
    // lets the test look at the message and keeps these huge values out of the test's own output.
    testing::internal::CaptureStdout();
    support::on_windows_stack([&] {
        Json value = parse(arrays);
        Json copy = deep_copy(value);
        EXPECT_TRUE(equal_values(value, copy));
        // Stripping the outer brackets leaves 199999 levels, so the two values differ only at the
        // innermost place and the comparison has to go all the way down. The assignment also
        // destroys the earlier deep copy while still on the small stack.
        copy = parse(arrays.substr(1, arrays.size() - 2));
        EXPECT_FALSE(equal_values(value, copy));
        EXPECT_EQ(to_answer_text(value), arrays);
        EXPECT_EQ(display_text(&value), arrays);

        const Json description = parse(R"({"deep": )" + objects + R"(, "list": )" + arrays + "}");
        EXPECT_EQ(to_answer_text(description),
                  R"({"deep": )" + objects + R"(, "list": )" + arrays + "}");
        for (const char* key : {"deep", "list"}) {
            // Both values are of the wrong kind for these three readers, which then give nothing
            // and log the value. The key still counts as set, because its value is not null.
            EXPECT_FALSE(read_string(description, key, Default::where_unset));
            EXPECT_FALSE(read_whole_number(description, key, Default::where_unset, 0, 10));
            EXPECT_FALSE(read_number(description, key, Default::where_unset, 0, 10));
            EXPECT_TRUE(is_set(find_key(description, key)));
        }
        // Each reader gets the other kind of container: "deep" is an object and "list" an array.
        EXPECT_TRUE(read_array(description, "deep", Default::where_unset).empty());
        EXPECT_TRUE(read_object(description, "list", Default::where_unset).empty());

        AnswerRecord record;
        record.store(Json("list"), deep_copy(value));
        record.store(Json("deep"), deep_copy(description.at("deep")));
        // Storing "list" again replaces the deep value stored first but keeps its place ahead of
        // "deep". The value may be moved, as nothing below uses it.
        record.store(Json("list"), std::move(value));
        EXPECT_EQ(to_answer_text(record.entries()),
                  R"({"list": )" + arrays + R"(, "deep": )" + objects + "}");
    });
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("ERROR:root:Invalid deep {\"a\": [{\"a\": [{"), std::string::npos);
    std::string error;
    // Half of the 200000 arrays are never closed, so the parser must give up with a deep, partly
    // built value on its hands.
    EXPECT_FALSE(parse_json(std::string(DEPTH, '[') + std::string(DEPTH / 2, ']'), error));
}

// Names and keys of every other kind share one order of first storing; a key equal to a stored
// one (1.0 to 1, the same name again) replaces that entry's value in its place.
TEST(AnswerRecord, KeepsTheFirstPlaceOfEveryKindOfKey) {
    AnswerRecord record;
    for (const char* pair :
         {R"(["b", 1])", "[null, 2]", "[1, 3]", R"(["a", 4])", "[[1, {}], 5]", R"(["b", 6])",
          "[1.0, 7]", "[null, 8]", R"(["1", 9])", "[[1, {}], 10]"}) {
        const Json entry = parse(pair);
        record.store(entry[0], entry[1]);
    }
    // The number 1 and the string "1" are different keys that are written alike, so "1" appears
    // twice: 7 came in under 1.0, which equals 1, and 9 under the string. A container serves as a
    // key too: [1, {}] keeps its fifth place and takes the later value 10.
    EXPECT_EQ(to_answer_text(record.entries()),
              R"({"b": 6, "null": 8, "1": 7, "a": 4, "[1, {}]": 10, "1": 9})");
    ASSERT_NE(record.find(Json(1.0)), nullptr);
    EXPECT_EQ(*record.find(Json(1.0)), Json(7));
    EXPECT_EQ(record.find(Json("c")), nullptr);
}

TEST(EqualValues, ComparesAsNlohmannDoes) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"1", "1.0"},
        {"1", "true"},
        {"null", "null"},
        {"[]", "{}"},
        {"[1, [2]]", "[1, [2]]"},
        {"[1, [2]]", "[1, [2, 3]]"},
        {R"({"a": 1, "b": [2]})", R"({"a": 1, "b": [2]})"},
        {R"({"a": 1, "b": 2})", R"({"b": 2, "a": 1})"},
        {R"({"a": 1})", R"({"b": 1})"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"123456789012345678901234567890", "123456789012345678901234567891"},
        {R"("\ud800")", R"("\ud800")"},
        {R"("\ud800")", R"("\ufffd")"},
        {R"([0.5, "x", {}])", R"([0.5, "x", {}])"},
    };
    for (const auto& [left, right] : pairs) {
        SCOPED_TRACE(left + " " + right);
        const Json a = parse(left);
        const Json b = parse(right);
        // The expected result is not written down but taken from the library's own operator, in
        // both directions. These texts are shallow enough for its recursion.
        EXPECT_EQ(equal_values(a, b), a == b);
        EXPECT_EQ(equal_values(b, a), b == a);
    }
}

TEST(DeepCopy, CopiesEveryKindIndependently) {
    const std::string text =
        R"({"z": [1, -2, 3.5, "s", null, true, {"b": 123456789012345678901234567890}], "a": {}})";
    const Json original = parse(text);
    Json copy = deep_copy(original);
    EXPECT_EQ(to_answer_text(copy), to_answer_text(original));
    EXPECT_TRUE(is_big_integer(copy["z"][6]["b"]));
    // The element with index 6 is the object that holds the big integer. After both changes to the
    // copy, the original must still be written like a fresh reading of the text, which would fail
    // if the two shared any part.
    copy["z"][6]["b"] = 0;
    copy["a"]["new"] = 1;
    EXPECT_EQ(to_answer_text(original), to_answer_text(parse(text)));
    EXPECT_EQ(to_answer_text(deep_copy(Json("scalar"))), R"("scalar")");
}

TEST(DisplayText, ShowsValuesAsLogMessagesDo) {
    // A string by itself is shown bare, without quotes or escapes, and a null by itself as None.
    // Within a container both keep their JSON form, so {"k":null} shows null. Booleans stay in
    // JSON's lower case.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"null", "None"},
        {"\"caf\xC3\xA9 \\\"q\\\"\"", "caf\xC3\xA9 \"q\""},
        {"\"\"", ""},
        {"3", "3"},
        {"-2.5", "-2.5"},
        {"1e16", "1e+16"},
        {"2.0", "2.0"},
        {"true", "true"},
        {R"([1, "a"])", R"([1, "a"])"},
        {R"({"k":null})", R"({"k": null})"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const Json value = parse(text);
        EXPECT_EQ(display_text(&value), expected);
    }
    EXPECT_EQ(display_text(nullptr), "None");
}

const std::string JSON_CORPUS = "json/test_parsing";
// `text` between quotation marks: a JSON string where it needs no escape.
std::string in_quotes(const std::string& text) {
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

TEST(MessageText, QuotesOnRequestAndCutsAtACharactersEnd) {
    struct Case {
        std::string text;
        bool quoted;
        std::string shown;
    };
    // The characters take two bytes each, so after a single "x" they all start at odd offsets, and
    // a cut at byte 200 would fall within one.
    std::string e_acutes;  // 300 bytes, 150 characters
    for (int i = 0; i < 150; ++i) e_acutes += "\xC3\xA9";
    // The limit is 200 bytes before the dots, and the quotation marks count: 199 letters in quotes
    // are 201 bytes, so the closing mark is lost. For "x" and the accented letters the cut moves
    // back to byte 199, which is 1 + 198, to keep the last character whole.
    const std::vector<Case> cases = {
        {"null", true, "None"},
        {"null", false, "None"},
        {R"("caf\u00e9")", true, R"("caf\u00e9")"},
        {R"("caf\u00e9")", false, "caf\xC3\xA9"},
        {R"(["a"])", true, R"(["a"])"},
        {in_quotes(std::string(200, 'x')), false, std::string(200, 'x')},
        {in_quotes(std::string(201, 'x')), false, std::string(200, 'x').append("...")},
        {in_quotes(std::string(199, 'x')), true, std::string("\"").append(199, 'x').append("...")},
        {in_quotes(std::string("x").append(e_acutes)), false,
         std::string("x").append(e_acutes, 0, 198).append("...")},
        {nested(1000, "[", "", "]"), false, std::string(200, '[').append("...")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const Json value = parse(c.text);
        EXPECT_EQ(message_text(&value, c.quoted), c.shown);
    }
    EXPECT_EQ(message_text(nullptr), "None");
}

std::vector<fs::path> conformance_files() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(support::conformance_corpus(JSON_CORPUS))) {
        files.push_back(entry.path());
    }
    // A directory is listed in no particular order; sorting makes the order of the checks and of
    // the requests to Python the same on each run.
    std::sort(files.begin(), files.end());
    return files;
}

class Conformance : public testing::Test {
  protected:
    void SetUp() override {
        // An empty path stands for a corpus that is not there. Skipping in SetUp keeps the test
        // body from running, so conformance_files is not called with that empty path.
        if (support::conformance_corpus(JSON_CORPUS).empty()) {
            GTEST_SKIP() << support::missing_corpus(JSON_CORPUS);
        }
    }
};

bool starts_with(const fs::path& file, const char* prefix) {
    return file.filename().string().starts_with(prefix);
}

TEST_F(Conformance, AcceptsYFilesAndRefusesNFiles) {
    const std::vector<fs::path> files = conformance_files();
    // Without this, a corpus folder with no files in it would let the test pass without checking
    // anything.
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::string error;
        const bool parsed = parse_json(support::read_file(file), error).has_value();
        if (starts_with(file, "y_")) {
            EXPECT_TRUE(parsed) << error;
        } else if (starts_with(file, "n_")) {
            EXPECT_FALSE(parsed);
        }
        // Files with neither prefix may be accepted or refused here, but a refusal must come with
        // a message whatever the file's name.
        if (!parsed) {
            EXPECT_FALSE(error.empty());
        }
    }
}

// The conformance files whose names begin with `prefix`, each with what Python writes for it.
std::vector<std::pair<fs::path, std::string>> python_dumps_of_files(const char* prefix) {
    std::vector<fs::path> files;
    std::vector<std::string> requests;
    for (const fs::path& file : conformance_files()) {
        if (!starts_with(file, prefix)) continue;
        files.push_back(file);
        requests.push_back(std::string("f").append(file.string()));
    }
    const std::vector<std::string> expected = python_dumps(requests);
    // Not fatal, since a fatal assertion cannot be used in a function that returns a value. The
    // loop below therefore stops at the shorter of the two lists.
    EXPECT_EQ(expected.size(), requests.size()) << "python3 did not answer every request";
    std::vector<std::pair<fs::path, std::string>> dumps;
    for (std::size_t i = 0; i < std::min(files.size(), expected.size()); ++i) {
        dumps.emplace_back(files[i], expected[i]);
    }
    return dumps;
}

// The files whose reading RFC 8259 leaves to the parser: those that Python reads as strict UTF-8
// (lone surrogate escapes, integers of any length) are read and written back as it writes them;
// a number that overflows a double, which Python takes for an infinity, is refused, as is
// everything Python refuses.
TEST_F(Conformance, ReadsIFilesAsPythonDoes) {
    for (const auto& [file, expected] : python_dumps_of_files("i_")) {
        SCOPED_TRACE(file.filename().string());
        std::string error;
        const std::optional<Json> value = parse_json(support::read_file(file), error);
        // Python reads a number such as 1e400 as an infinity and writes it as Infinity or
        // -Infinity; the search finds both, and this parser must refuse such a file.
        if (expected == "refused" || expected.find("Infinity") != std::string::npos) {
            EXPECT_FALSE(value);
        } else {
            ASSERT_TRUE(value) << error;
            EXPECT_EQ(to_answer_text(*value), expected);
        }
    }
}

TEST_F(Conformance, WritesYFilesAsPythonDoes) {
    for (const auto& [file, expected] : python_dumps_of_files("y_")) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(to_answer_text(parse(support::read_file(file))), expected);
    }
}

}  // namespace
