// Separators and rows: the elements that arrange the others.
#include <string>

#include "content/element.hpp"
#include "content/grid.hpp"
#include "core/keys.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

namespace content {

namespace {

// A horizontal one, or a vertical one stretched over its columns like a horizontal one, so that
// it shows as a short vertical stroke.
class Separator : public Element {
  public:
    Separator(std::string_view type, Slot slot, const char* orientation)
        : Element(type, std::move(slot)), orientation_(orientation) {}

    void build(Builder& builder, const Json&, const Json&) override {
        std::string separator = builder.app.interp->child_path(slot.panel);
        builder.app.tcl({"ttk::separator", separator, "-orient", orientation_});
        builder.place(*this, separator, Kind::separator);
    }

  private:
    const char* orientation_;
};

// A frame whose elements stand side by side.
class Row : public Element {
  public:
    using Element::Element;

    void build(Builder& builder, const Json& element, const Json&) override {
        App& app = builder.app;
        if (builder.row_depth == MAX_ROW_DEPTH) {
            const std::string message = row_depth_message();
            logger::error(message);
            builder.add_failure_label(*this, message, Kind::failure);
            return;
        }
        const Json& elements = read_array(element, "elements", Default::where_absent);
        std::string row = app.interp->child_path(slot.panel);
        app.tcl({"ttk::frame", row});
        app.tcl({"grid", "columnconfigure", row, 0, "-weight", 1});
        {
            struct Nesting {
                int& depth;
                ~Nesting() { --depth; }
            } nesting{++builder.row_depth};
            builder.build_list({row, true, this, &children}, elements, 0, 0);
        }
        builder.place(*this, row, Kind::row);
    }
};

}  // namespace

std::unique_ptr<Element> make_horizontal(Slot slot) {
    return std::make_unique<Separator>("horizontal", std::move(slot), "horizontal");
}

std::unique_ptr<Element> make_vertical(Slot slot) {
    return std::make_unique<Separator>("vertical", std::move(slot), "vertical");
}

std::unique_ptr<Element> make_row(Slot slot) {
    return std::make_unique<Row>("horizontal_layout", std::move(slot));
}

}  // namespace content
