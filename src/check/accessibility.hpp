// What `user_context_check --accessibility` adds: warnings of what screen readers and users of
// low vision would miss.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "check/checker.hpp"
#include "core/json.hpp"

// Fields whose only accessible name is their answer name and pictures without `alt`, placed by
// JSON pointer. Text that stands out too little is the checker's own warning, with or without
// this.
std::vector<Problem> accessibility_problems(const Json& description);

// The same warnings, given the elements one at a time by a walk that goes through the lists in
// their order, rows before the elements after them; `text` is where the deferred elements of a
// list are built from (parse_json).
class AccessibilityWalk {
  public:
    explicit AccessibilityWalk(std::string_view text) : text_(text) {}

    // One element of a list: the elements of a row are the caller's to give. `after_text`: the
    // element before it in its list is a text element, which names it.
    void element(const Json& element, bool after_text, const std::string& pointer);
    // The elements of `list`, a list at `pointer` and `depth` rows deep, from `index` on, rows
    // and all.
    void rest(const Json& list, std::size_t index, bool after_text, const std::string& pointer,
              int depth);
    static bool is_text_element(const Json& element);

    std::vector<Problem> problems;

  private:
    std::string_view text_;
};
