// Separators and rows: the elements that arrange the others.
#include <string>

#include "content/grid.hpp"
#include "core/keys.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

namespace {

// Tk shows nothing until a geometry manager has the widget, so the caller must hand the returned
// path to place.
std::string create_separator(App& app, const std::string& panel, const char* orientation) {
    std::string separator = app.interp->child_path(panel);
    app.tcl({"ttk::separator", separator, "-orient", orientation});
    return separator;
}

}  // namespace

void App::build_horizontal(const std::string& panel, const Json&, const Json&, int index,
                           bool horizontal) {
    place(create_separator(*this, panel, "horizontal"), Kind::separator, index, horizontal);
}

// Stretched over its columns like a horizontal one, so it shows as a short vertical stroke.
void App::build_vertical(const std::string& panel, const Json&, const Json&, int index,
                         bool horizontal) {
    place(create_separator(*this, panel, "vertical"), Kind::separator, index, horizontal);
}

void App::build_horizontal_layout(const std::string& panel, const Json& element, const Json&,
                                  int index, bool horizontal) {
    // row_depth_ counts the rows being filled at this moment, not those already finished. At the
    // limit a failure label takes this row's index, and the elements inside are not read.
    if (row_depth_ == MAX_ROW_DEPTH) {
        const std::string message = row_depth_message();
        logger::error(message);
        add_failure_label(panel, message, Kind::failure, index, horizontal);
        return;
    }
    const Json& elements = read_array(element, "elements", Default::where_absent);
    std::string row = interp->child_path(panel);
    tcl({"ttk::frame", row});
    tcl({"grid", "columnconfigure", row, 0, "-weight", 1});
    {
        // The depth goes up as the guard is made and down as the block ends, even if add_elements
        // throws. Two rows side by side thus start from the same depth: 0 to 1 and back, then
        // again.
        struct Nesting {
            int& depth;
            ~Nesting() { --depth; }
        } nesting{++row_depth_};
        // `horizontal` tells how the row itself sits in the panel, so it goes to place below; the
        // elements inside get a fixed true.
        add_elements(row, elements, true);
    }
    place(row, Kind::row, index, horizontal);
}
