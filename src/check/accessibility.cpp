/*
 * Walks a description's elements in list order and warns where a field, progress bar or picture
 * lacks the text that a screen reader would say. One Walk does the judging for both ways in:
 * accessibility_problems goes through a whole description by itself, while AccessibilityWalk makes
 * a new Walk for each call and collects its problems, and its caller keeps track of after_text
 * from one element to the next.
 */
#include "check/accessibility.hpp"

#include <string>

#include "core/keys.hpp"
#include "core/readings.hpp"

namespace {

class Walk {
  public:
    explicit Walk(std::string_view text = {}) : text_(text) {}

    // The list's elements from `index` on; `after_text`: the one before is a text element.
    void elements(const Json& list, const std::string& pointer, int depth, std::size_t index = 0,
                  bool after_text = false) {
        // A row passes depth + 1, so the recursion ends once rows nest past MAX_ROW_DEPTH; a value
        // that is no list is passed over without a warning.
        if (!list.is_array() || depth > MAX_ROW_DEPTH) return;
        for (; index < list.size(); ++index) {
            const Json& item = list[index];
            const Json built = is_deferred(item) ? build_deferred(text_, item) : Json();
            // For a deferred item this refers to `built`, which lasts one turn of the loop, so the
            // reference must not be kept past it.
            const Json& element = is_deferred(item) ? built : item;
            element_at(element, after_text, pointer + "/" + std::to_string(index), depth);
            after_text = is_text_element(element);
        }
    }

    // What follows a text element is named by it.
    // With `rows` false, a row's elements are left to the caller.
    void element_at(const Json& element, bool after_text, const std::string& pointer, int depth,
                    bool rows = true) {
        if (!element.is_object()) return;
        const Json* type = find_key(element, "type");
        const std::string kind = type && type->is_string() ? type->get<std::string>() : "";
        static const Json none = Json::object();
        const Json* found = find_key(element, "options");
        const Json& options = found && found->is_object() ? *found : none;
        if (kind == "horizontal_layout") {
            const Json* inner = rows ? find_key(element, "elements") : nullptr;
            if (inner) elements(*inner, pointer + "/elements", depth + 1);
        } else if (kind == "input" || kind == "textarea" || kind == "choice" ||
                   (kind == "checkbox" && !has_text(element))) {
            // The label key is enough, whatever its value. A checkbox gets here only without text
            // of its own, since that text names it.
            if (!find_key(options, "label") && !after_text) {
                warn(pointer, "The " + kind + " has no accessible name but its answer name",
                     "give it \"options\": {\"label\": ...} or a text element before it");
            }
        } else if (kind == "progress") {
            if (!has_text(element)) {
                warn(pointer,
                     "The progress bar has no text: screen readers tell its share but not what "
                     "it counts",
                     "give it a \"text\" that says what is in progress");
            }
        } else if (kind == "image") {
            if (!find_key(options, "alt")) {
                warn(pointer, "The image has no alt: screen readers pass it by",
                     "give it \"options\": {\"alt\": ...} unless it is decorative");
            }
        }
    }

    static bool is_text_element(const Json& element) {
        if (!element.is_object()) return false;
        const Json* type = find_key(element, "type");
        return type && type->is_string() && type->get_ref<const std::string&>() == "text" &&
               has_text(element);
    }

    std::vector<Problem> problems;

  private:
    static bool has_text(const Json& element) {
        const Json* text = find_key(element, "text");
        // Only a missing key or an empty string counts as no text; a value that isn't a string,
        // such as an object of translations, counts as text.
        return text && !(text->is_string() && text->get_ref<const std::string&>().empty());
    }

    void warn(const std::string& pointer, std::string message, std::string hint) {
        problems.push_back({pointer, {}, "warning", std::move(message), std::move(hint), {}});
    }

  private:
    std::string_view text_;  // where the deferred elements are built from
};

}  // namespace

void AccessibilityWalk::element(const Json& element, bool after_text, const std::string& pointer) {
    // Needs no description text: with `rows` false the walk doesn't go down into a row's list, so
    // no deferred element is built here.
    Walk walk;
    walk.element_at(element, after_text, pointer, 0, false);
    for (Problem& problem : walk.problems) problems.push_back(std::move(problem));
}

void AccessibilityWalk::rest(const Json& list, std::size_t index, bool after_text,
                             const std::string& pointer, int depth) {
    Walk walk(text_);
    walk.elements(list, pointer, depth, index, after_text);
    for (Problem& problem : walk.problems) problems.push_back(std::move(problem));
}

bool AccessibilityWalk::is_text_element(const Json& element) {
    return Walk::is_text_element(element);
}

std::vector<Problem> accessibility_problems(const Json& description) {
    Walk walk;
    if (const Json* elements = find_key(description, "elements")) {
        walk.elements(*elements, "/elements", 0);
    }
    // A member isn't moved on return by itself; without std::move the vector would be copied.
    return std::move(walk.problems);
}
