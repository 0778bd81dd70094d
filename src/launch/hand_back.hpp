// What the launcher makes of the description before the run and of the answer after it, and
// its exit statuses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "launch/system.hpp"

namespace launch {

// The dialog's own: 0 answered, 1 no dialog shown or failed, 3 display lost.
inline constexpr int EXIT_NOT_SHOWN = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_NOBODY_SIGNED_IN = 4;
inline constexpr int EXIT_TIMED_OUT = 5;
inline constexpr int EXIT_ONLY_LOCKED = 6;

// The most that the launcher reads of the dialog's answer file.
inline constexpr std::size_t MAX_ANSWER_BYTES = 16 * 1024 * 1024;

// Whether the description asks for updates on standard input ("updates": "stdin"), which then
// reach the dialog through the launcher.
bool takes_standard_input(const FolderContent& content);

// `text` when it is an answer as the dialog writes it: one line holding one JSON object.
// Otherwise nothing, with `error` saying why.
std::optional<std::string> check_answer(std::string_view text, std::string& error);

}  // namespace launch
