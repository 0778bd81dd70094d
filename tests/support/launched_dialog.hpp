// What the launcher's tests on both systems show: a dialog of a known title with a button that
// answers and an input, and how long a launched run may take on a busy machine.
#pragma once

#include <chrono>
#include <string>

namespace support::launched {

inline constexpr const char* TITLE = "Launched";
inline constexpr auto RUN_LIMIT = std::chrono::seconds(90);

// Pressed with Tab and space, it answers {"choice": "yes", "office": "Room 4"}.
inline const std::string BUTTON_AND_INPUT = R"([
    {"type": "button", "text": "Yes", "action": "answer_to_server", "name": "choice",
     "value": "yes"},
    {"type": "input", "name": "office", "value": "Room 4"}])";

}  // namespace support::launched
