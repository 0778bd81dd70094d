// What `user_context_check --accessibility` adds: warnings of what screen readers and users of
// low vision would miss.
#pragma once

#include <optional>
#include <vector>

#include "check/checker.hpp"
#include "core/json.hpp"

// Fields whose only accessible name is their answer name, pictures without `alt`, and texts
// whose colours contrast less than 4.5:1, placed by JSON pointer.
std::vector<Problem> accessibility_problems(const Json& description);

// WCAG 2.x's contrast ratio of two colours "#rgb" to "#rrrrggggbbbb", "black" or "white"
// (1 to 21); nothing for a colour of another form.
std::optional<double> contrast_ratio(const std::string& a, const std::string& b);
