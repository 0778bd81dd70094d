// What `user_context_check --accessibility` adds: warnings of what screen readers and users of
// low vision would miss.
#pragma once

#include <vector>

#include "check/checker.hpp"
#include "core/json.hpp"

// Fields whose only accessible name is their answer name and pictures without `alt`, placed by
// JSON pointer. Text that stands out too little is the checker's own warning, with or without
// this.
std::vector<Problem> accessibility_problems(const Json& description);
