#include "check/accessibility.hpp"

#include <cctype>
#include <cmath>
#include <string>

#include "core/keys.hpp"
#include "core/readings.hpp"

namespace {

// WCAG's least contrast of normal text.
constexpr double LEAST_CONTRAST = 4.5;

struct Rgb {
    double red, green, blue;  // 0 to 1
};

std::optional<Rgb> parse_colour(const std::string& text) {
    if (text == "black") return Rgb{0, 0, 0};
    if (text == "white") return Rgb{1, 1, 1};
    if (text.size() < 4 || text[0] != '#' || (text.size() - 1) % 3 != 0) return std::nullopt;
    const std::size_t digits = (text.size() - 1) / 3;
    if (digits > 4) return std::nullopt;
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::string part = text.substr(1 + i * digits, digits);
        for (char c : part) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        }
        parts[i] = static_cast<double>(std::stoul(part, nullptr, 16)) /
                   (std::pow(16.0, static_cast<double>(digits)) - 1);
    }
    return Rgb{parts[0], parts[1], parts[2]};
}

// The relative luminance of WCAG 2.x, from sRGB.
double luminance(const Rgb& colour) {
    auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
           0.0722 * linear(colour.blue);
}

std::optional<std::string> colour_of(const Json& options, const char* key) {
    const Json* value = find_key(options, key);
    return value && value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt;
}

class Walk {
  public:
    explicit Walk(const Json& window_options) : window_(window_options) {}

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
        } else if (kind == "image") {
            if (!find_key(options, "alt")) {
                warn(pointer, "The image has no alt: screen readers pass it by",
                     "give it \"options\": {\"alt\": ...} unless it is decorative");
            }
        } else if (kind == "text") {
            text_contrast(options, pointer);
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

    void text_contrast(const Json& options, const std::string& pointer) {
        const auto own_foreground = colour_of(options, "foreground");
        const auto own_background = colour_of(options, "background");
        const auto window_foreground = colour_of(window_, "foreground");
        const auto window_background = colour_of(window_, "background");
        if (!own_foreground && !own_background && !window_foreground && !window_background) {
            return;
        }
        const std::string foreground = own_foreground.value_or(window_foreground.value_or("black"));
        const std::string background = own_background.value_or(window_background.value_or("white"));
        const std::optional<double> ratio = contrast_ratio(foreground, background);
        if (!ratio || *ratio >= LEAST_CONTRAST) return;
        char shown[16];
        std::snprintf(shown, sizeof shown, "%.2f", *ratio);
        warn(pointer,
             "The text's colours " + foreground + " on " + background + " contrast " + shown +
                 ":1, less than 4.5:1",
             "darken the text or lighten its background");
    }

    void warn(const std::string& pointer, std::string message, std::string hint) {
        problems.push_back({pointer, {}, "warning", std::move(message), std::move(hint), {}});
    }

    const Json& window_;
};

}  // namespace

std::optional<double> contrast_ratio(const std::string& a, const std::string& b) {
    const std::optional<Rgb> first = parse_colour(a);
    const std::optional<Rgb> second = parse_colour(b);
    if (!first || !second) return std::nullopt;
    double lighter = luminance(*first);
    double darker = luminance(*second);
    if (lighter < darker) std::swap(lighter, darker);
    return (lighter + 0.05) / (darker + 0.05);
}

std::vector<Problem> accessibility_problems(const Json& description) {
    static const Json none = Json::object();
    const Json* options = find_key(description, "options");
    Walk walk(options && options->is_object() ? *options : none);
    if (const Json* elements = find_key(description, "elements")) {
        walk.elements(*elements, "/elements", 0);
    }
    return std::move(walk.problems);
}
