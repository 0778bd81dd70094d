#include "window/app.hpp"

// Buttons are not built yet: they show the failure label of an unknown kind.
void App::build_button(const std::string& panel, const Json& element, const Json& options,
                       int index, bool horizontal) {
    build_unknown(panel, element, options, index, horizontal);
}

void App::help_connection_test() {}

void App::reboot_now_action(const Json&) {}
