// Text conversions for the Windows files of the platform layer: the program holds UTF-8, the
// system's wide-character functions take UTF-16.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

// The text of a system error code from `module`'s messages, or the system's own when `module`
// is null, without the full stop and line break that it ends with; nothing when neither knows
// the code.
std::string message_text(DWORD error, HMODULE module = nullptr);
// message_text, or "error {code}" when there is none.
std::string reason(DWORD error);

}  // namespace platform
