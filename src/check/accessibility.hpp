// What `user_context_check --accessibility` adds: warnings of what screen readers and users of
// low vision would miss.
#pragma once

#include <cstddef>
#include <vector>

#include "check/checker.hpp"
#include "core/json.hpp"

// Fields whose only accessible name is their answer name and pictures without `alt`, placed by
// JSON pointer. Text that stands out too little is the checker's own warning, with or without
// this.
std::vector<Problem> accessibility_problems(const Json& description);

// The same warnings, the top-level elements given one at a time, in their order.
class AccessibilityWalk {
  public:
    void top_element(const Json& element, std::size_t index);
    std::vector<Problem> problems;

  private:
    bool after_text_ = false;  // the element before was a text element
};
