/*
 * Decides from parsed JSON whether input is passed on and whether an answer is acceptable. Both
 * checks require an object at the top level.
 */
#include "launch/hand_back.hpp"

#include "core/json.hpp"

namespace launch {

namespace {

constexpr const char* DESCRIPTION_FILE = "user_context_data.json";

}  // namespace

bool takes_standard_input(const FolderContent& content) {
    for (const FolderFile& file : content) {
        if (file.path != DESCRIPTION_FILE) continue;
        std::string error;
        std::optional<Json> description = parse_json(file.bytes, error);
        // A description that cannot be parsed counts as not asking for input, and the parser's
        // error is dropped.
        if (!description || !description->is_object()) return false;
        auto updates = description->find("updates");
        return updates != description->end() && *updates == "stdin";
    }
    return false;
}

std::optional<std::string> check_answer(std::string_view text, std::string& error) {
    // Checked on the raw text, since JSON allows line breaks between tokens; even one trailing
    // newline is refused.
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        error = "the answer file holds more than one line";
        return std::nullopt;
    }
    std::optional<Json> answer = parse_json(text, error);
    if (!answer) return std::nullopt;
    if (!answer->is_object()) {
        error = "the answer file holds no JSON object";
        return std::nullopt;
    }
    return std::string(text);
}

}  // namespace launch
