// Input elements: single-line entries whose live texts reach the answer record.
#include <memory>
#include <string>

#include "content/grid.hpp"
#include "core/readings.hpp"
#include "core/keys.hpp"
#include "window/app.hpp"

void App::build_input(const std::string& panel, const Json& element, const Json&, int index,
                      bool horizontal) {
    auto text = std::make_shared<tk::TextVar>(*interp, read_input_text(element));
    text_vars.store(read_input_name(element), text);
    std::string entry = interp->child_path(panel);
    tcl({"ttk::entry", entry, "-textvariable", text->name()});
    place(entry, Kind::input, index, horizontal);
}
