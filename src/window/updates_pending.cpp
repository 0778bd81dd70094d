// The update channel's commands on elements, until the elements can take them: every id is
// unknown.
#include "window/app.hpp"

namespace {

std::string no_element(const std::string& id) {
    const Json shown(id);
    return "no element with id " + message_text(&shown, true);
}

}  // namespace

std::optional<std::string> App::update_element(const std::string& id, const Json&) {
    return no_element(id);
}

std::optional<std::string> App::update_progress(const std::string& id, const Json&) {
    return no_element(id);
}

std::optional<std::string> App::add_elements_after(const Json&,
                                                   const std::optional<std::string>& after) {
    if (after) return no_element(*after);
    return std::string("elements can't be added yet");
}

std::optional<std::string> App::press(const std::string& id) {
    return no_element(id);
}
