// The description checker: reads a description file as the dialog does and reports every value
// that the dialog would log about, with the dialog's own message, and what only a checker can
// see (keys that nothing reads, unknown action and style words, missing picture files, ...).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/positions.hpp"

struct Problem {
    std::string pointer;  // JSON pointer of the value ("" for the whole description)
    TextPlace place;
    // "error": the dialog logs this message; "warning": the dialog says nothing, but the
    // description very likely doesn't do what its author meant.
    std::string severity;
    std::string message;
    std::string hint;                  // a likely fix, such as the known key nearest a typo
    std::vector<std::string> details;  // the reason of an unreadable file
};

struct CheckReport {
    bool readable = true;  // false: the dialog would show its fallback instead
    std::vector<Problem> problems;
};

// The keys that the dialog reads, by where they stand: "description" (the top level), "options"
// (the window options), each element kind by its name, and "{kind} options".
struct KnownKeys {
    std::string_view where;
    std::span<const std::string_view> keys;
};
std::span<const KnownKeys> known_keys();

// Checks the description file at `path`; pictures named by `file` are looked for beside it,
// where the dialog, started in the description's folder, looks for them. With `accessibility`
// the report also warns of what screen readers and users of low vision would miss
// (check/accessibility.hpp).
CheckReport check_description(const std::string& path, bool accessibility = false);
