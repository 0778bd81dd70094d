#include "window/app.hpp"

// Images are not built yet: they show the failure label of an unknown kind.
void App::build_image(const std::string& panel, const Json& element, const Json& options,
                      int index, bool horizontal) {
    build_unknown(panel, element, options, index, horizontal);
}
