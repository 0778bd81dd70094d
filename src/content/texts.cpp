/*
 * Shows a text element as one ttk label. The label starts from a named style, and options that are
 * set then override its colours, font, wrapping, justification and padding one by one. The string
 * lives behind a shared pointer, which the accessible name reads, so a changed text needs no new
 * node.
 */
#include <cmath>

#include "content/element.hpp"
#include "content/grid.hpp"
#include "core/fonts.hpp"
#include "core/keys.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"
#include "window/style.hpp"

namespace {

// Whole pixels as integers, so that Tk reports 10 and not 10.0.
tk::Word pixels(double amount) {
    // 10.0 goes to Tk as 10, while 10.5 stays as it is.
    if (amount == std::trunc(amount)) return static_cast<long long>(amount);
    return amount;
}

}  // namespace

namespace content {

namespace {

class Text : public Element {
  public:
    using Element::Element;

    void build(Builder& builder, const Json& element, const Json& options) override {
        App& app = builder.app;
        const std::string style_name = read_text_style(options);
        const std::optional<double> padding = read_text_padding(options);

        *text_ = read_shown_text(element, "text", Default::where_absent).value_or("");
        std::string label = app.interp->child_path(slot.panel);
        app.tcl({"ttk::label", label, "-text", *text_, "-style", style_name, "-wraplength",
                 // A fractional padding is taken off before the one rounding to whole pixels.
                 app.wrap_pixels(static_cast<double>(app.window_width - 2 * App::SPACE_LEFT) -
                                 padding.value_or(0))});
        builder.place(*this, label, Kind::text);
        logger::info("wbinfo width " + app.interp->text({"winfo", "width", label}));

        // The user's high-contrast colours take the place of the text's own.
        for (const char* key : {"foreground", "background"}) {
            if (auto colour = read_string(options, key, Default::where_unset);
                colour && !app.high_contrast) {
                app.configure_option(label, std::string("-") + key, *colour, key, Json(*colour));
            }
        }
        // The style's font is looked up only for a part that the options leave out: "bold" alone
        // takes the style's family and size, while a family and a size together never ask for it.
        if (auto font =
                font_override(options, [&] { return style_font(*app.interp, style_name); })) {
            app.configure_option(label, "-font", tk::Obj::text_list(*font), "font", Json(*font));
        }
        // Replaces the wrap length that the label was created with.
        if (auto wrap = read_wrap_length(options)) {
            app.configure_option(label, "-wraplength", app.px(static_cast<double>(*wrap)),
                                 "wraplength", Json(*wrap));
        }
        if (const Justification* justification = read_justification(options)) {
            app.tcl({label, "configure", "-justify", justification->justify, "-anchor",
                     justification->anchor});
        }
        // A padding of 0 sets nothing, so the label keeps what its style gives.
        if (padding && *padding != 0) {
            app.configure_option(label, "-padding", pixels(app.scaled(*padding)), "padding",
                                 Json(*padding));
        }
        // The callback holds its own share of the string, so it can read it without going through
        // this element.
        std::shared_ptr<const std::string> shown = text_;
        builder.add_access_node(
            *this,
            {.role = a11y::Role::label, .widget = label, .name = [shown] { return *shown; }});
        built_ = true;
    }

    // Null until build has finished, so that a caller can tell a text not yet built from an empty
    // one.
    std::shared_ptr<const std::string> shown_text() const override {
        return built_ ? text_ : nullptr;
    }

  protected:
    // The string is passed itself, not a new pointer: holders of text_ would go on reading the old
    // string if the pointer were replaced.
    Problem set_text(App& app, const Json& text) override {
        return relabel(app, widget, *text_, text);
    }

  private:
    // Shared with the accessible names that read it: the label's, and the next field's.
    std::shared_ptr<std::string> text_ = std::make_shared<std::string>();
    bool built_ = false;
};

}  // namespace

std::unique_ptr<Element> make_text(Slot slot) {
    return std::make_unique<Text>("text", std::move(slot));
}

}  // namespace content
