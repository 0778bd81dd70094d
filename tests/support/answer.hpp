#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

namespace support {

// Parses the answer file's text, which must be one line of pure ASCII JSON: no line break (a
// trailing one included), no byte above 0x7F, no white space around the value, no key twice in
// one object. Throws std::runtime_error saying what is wrong.
nlohmann::ordered_json parse_answer_text(std::string_view text);
// The same for the file at `path`.
nlohmann::ordered_json parse_answer(const std::filesystem::path& path);

}  // namespace support
