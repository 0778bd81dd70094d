/*
 * Parses an answer file strictly, in two passes. The raw bytes are checked first, because the JSON
 * library itself accepts blanks and line breaks around a value; the library then parses with a
 * callback that watches the keys. Form, syntax and duplicate-key failures leave as
 * std::runtime_error, to which the file variant adds the path.
 */
#include "support/answer.hpp"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace support {

namespace {

void check_form(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The cast above matters where char is signed: byte 0xC3 would be negative there and pass
        // this test.
        if (byte > 0x7F)
            throw std::runtime_error("byte " + std::to_string(byte) + " above ASCII at " +
                                     std::to_string(i));
        if (byte == '\n' || byte == '\r')
            throw std::runtime_error("line break at " + std::to_string(i));
    }
    // Must come before front() and back(), which are undefined on an empty view.
    if (text.empty()) throw std::runtime_error("empty answer file");
    if (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t')
        throw std::runtime_error("white space around the value");
}

// The library lets a later duplicate key win silently; a writer that stores a key twice would
// go unnoticed, so each object's keys are tracked while parsing.
class DuplicateKeyCheck {
  public:
    bool operator()(int, nlohmann::ordered_json::parse_event_t event,
                    nlohmann::ordered_json& parsed) {
        using Event = nlohmann::ordered_json::parse_event_t;
        // One set per open object, innermost last: {"a": {"a": 1}} passes, {"a": 1, "a": 2} throws
        // at the second key.
        if (event == Event::object_start) keys_.emplace_back();
        if (event == Event::object_end) keys_.pop_back();
        if (event == Event::key && !keys_.back().insert(parsed.get<std::string>()).second)
            throw std::runtime_error("key \"" + parsed.get<std::string>() + "\" appears twice");
        // Returning false would drop the value from the result.
        return true;
    }

  private:
    std::vector<std::set<std::string>> keys_;
};

}  // namespace

nlohmann::ordered_json parse_answer_text(std::string_view text) {
    check_form(text);
    try {
        return nlohmann::ordered_json::parse(text, DuplicateKeyCheck());
    } catch (const nlohmann::json::exception& error) {
        // The library's exceptions do not derive from std::runtime_error, so without this
        // parse_answer would not catch them.
        throw std::runtime_error(std::string("not valid JSON: ") + error.what());
    }
}

nlohmann::ordered_json parse_answer(const std::filesystem::path& path) {
    try {
        return parse_answer_text(read_file(path));
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(path.string() + ": " + error.what());
    }
}

}  // namespace support
