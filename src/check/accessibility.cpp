#include "check/accessibility.hpp"

#include <string>

#include "core/keys.hpp"
#include "core/readings.hpp"

namespace {

class Walk {
  public:
    void elements(const Json& list, const std::string& pointer, int depth) {
        if (!list.is_array() || depth > MAX_ROW_DEPTH) return;
        const Json* before = nullptr;
        std::size_t index = 0;
        for (const Json& element : list) {
            element_at(element, before, pointer + "/" + std::to_string(index++), depth);
            before = &element;
        }
    }

    std::vector<Problem> problems;

  private:
    void element_at(const Json& element, const Json* before, const std::string& pointer,
                    int depth) {
        if (!element.is_object()) return;
        const Json* type = find_key(element, "type");
        const std::string kind = type && type->is_string() ? type->get<std::string>() : "";
        static const Json none = Json::object();
        const Json* found = find_key(element, "options");
        const Json& options = found && found->is_object() ? *found : none;
        if (kind == "horizontal_layout") {
            const Json* inner = find_key(element, "elements");
            if (inner) elements(*inner, pointer + "/elements", depth + 1);
        } else if (kind == "input" || kind == "textarea" || kind == "choice" ||
                   (kind == "checkbox" && !has_text(element))) {
            if (!find_key(options, "label") && !is_text_element(before)) {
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

    static bool has_text(const Json& element) {
        const Json* text = find_key(element, "text");
        return text && !(text->is_string() && text->get_ref<const std::string&>().empty());
    }

    static bool is_text_element(const Json* element) {
        if (element == nullptr || !element->is_object()) return false;
        const Json* type = find_key(*element, "type");
        return type && type->is_string() && type->get_ref<const std::string&>() == "text" &&
               has_text(*element);
    }

    void warn(const std::string& pointer, std::string message, std::string hint) {
        problems.push_back({pointer, {}, "warning", std::move(message), std::move(hint), {}});
    }
};

}  // namespace

std::vector<Problem> accessibility_problems(const Json& description) {
    Walk walk;
    if (const Json* elements = find_key(description, "elements")) {
        walk.elements(*elements, "/elements", 0);
    }
    return std::move(walk.problems);
}
