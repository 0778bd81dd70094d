#include "window/app.hpp"

// Separators, rows and inputs are not built yet: they show the failure label of an unknown kind.
void App::build_horizontal(const std::string& panel, const Json& element, const Json& options,
                           int index, bool horizontal) {
    build_unknown(panel, element, options, index, horizontal);
}

void App::build_vertical(const std::string& panel, const Json& element, const Json& options,
                         int index, bool horizontal) {
    build_unknown(panel, element, options, index, horizontal);
}

void App::build_horizontal_layout(const std::string& panel, const Json& element,
                                  const Json& options, int index, bool horizontal) {
    build_unknown(panel, element, options, index, horizontal);
}

void App::build_input(const std::string& panel, const Json& element, const Json& options,
                      int index, bool horizontal) {
    build_unknown(panel, element, options, index, horizontal);
}
