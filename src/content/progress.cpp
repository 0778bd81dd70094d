/*
 * Drives a Tk progress bar with a label under it and keeps what assistive technology reads in step
 * with both. Building creates the widgets and sets the first value and text through show_value and
 * show_text, the same two methods that accepted updates end in. An update arrives by element id,
 * is checked in set_value or set_text, and changes nothing on screen when it is refused.
 */
#include "content/progress.hpp"

#include <algorithm>

#include "a11y/tree.hpp"
#include "content/grid.hpp"
#include "core/default_colours.hpp"
#include "core/keys.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

namespace content {

void ProgressBar::build(Builder& builder, const Json& element, const Json&) {
    app_ = &builder.app;
    App& app = *app_;
    const ProgressSettings settings = read_progress(element);
    // Set before show_value runs, which clamps to it.
    maximum_ = settings.maximum;
    const std::string text = read_shown_text(element, "text", Default::where_absent).value_or("");

    configure_style();
    const std::string frame = app.interp->child_path(slot.panel);
    app.tcl({"ttk::frame", frame});
    // The bar's column takes the spare width, so that "-sticky ew" can stretch the bar beyond its
    // requested length.
    app.tcl({"grid", "columnconfigure", frame, 0, "-weight", 1});
    // Across the panel, as wide as a text may be; in a row, a length of its own.
    const long long length =
        slot.horizontal
            ? app.px(LENGTH_IN_ROW)
            : app.wrap_pixels(static_cast<double>(app.window_width - 2 * App::SPACE_LEFT));
    bar_ = app.interp->child_path(frame);
    app.tcl({"ttk::progressbar", bar_, "-orient", "horizontal", "-style", STYLE, "-maximum",
             maximum_, "-length", length});
    app.tcl({"grid", bar_, "-row", 0, "-column", 0, "-sticky", "ew"});
    label_ = app.interp->child_path(frame);
    app.tcl({"ttk::label", label_, "-style", "TLabel", "-wraplength", length});
    builder.place(*this, frame, Kind::progress);

    // node_ is still null here, so these two calls set the widgets and members without notifying
    // the access tree.
    show_value(settings.value);
    show_text(text);
    // The callbacks read the members through `this` at each call, so later changes need no new
    // node.
    node_ = &builder.add_access_node(
        *this, {.role = a11y::Role::progress_bar,
                .widget = bar_,
                .name = [this] { return text_; },
                .value = [this]() -> std::optional<std::string> {
                    // A moving bar has no share to report; its state is busy instead.
                    if (!value_) return std::nullopt;
                    return progress_percentage(*value_, maximum_);
                },
                .states = [this] { return value_ ? 0u : unsigned(a11y::State::busy); },
                .amount = [this] { return value_; },
                .maximum = maximum_});
}

void ProgressBar::configure_style() {
    // The bar in the buttons' colour on a light trough, with no dark edge around either.
    std::string fill = BUTTON_BACKGROUND;
    std::string trough = PROGRESS_TROUGH;
    std::string border = PROGRESS_TROUGH;
    if (app_->high_contrast) {
        fill = app_->high_contrast->highlight;
        trough = app_->high_contrast->window;
        border = app_->high_contrast->window_text;
    }
    // clam draws the bar as a scrollbar's thumb: its thickness is the element's arrow size.
    app_->tcl({"ttk::style", "configure", STYLE, "-background", fill, "-lightcolor", fill,
               "-darkcolor", fill, "-troughcolor", trough, "-bordercolor", border, "-arrowsize",
               app_->px(THICKNESS)});
}

void ProgressBar::show_value(std::optional<double> value) {
    if (value) {
        // With a maximum of 100, 130 is held as 100 and -5 as 0.
        value_ = std::clamp(*value, 0.0, maximum_);
        // Stopped before the value is set: the running animation would otherwise go on stepping
        // -value away from it.
        if (moving_) app_->tcl({bar_, "stop"});
        moving_ = false;
        app_->tcl({bar_, "configure", "-mode", "determinate", "-value", *value_});
    } else {
        value_.reset();
        // A bar that already moves is left alone, so a repeated null doesn't throw its animation
        // back to the start.
        if (!moving_) {
            app_->tcl({bar_, "configure", "-mode", "indeterminate", "-value", 0});
            app_->tcl({bar_, "start"});
        }
        moving_ = true;
    }
    if (node_) app_->access_tree->changed(*node_);
}

void ProgressBar::show_text(std::string text) {
    // Compared before the move below overwrites the old text.
    const bool renamed = text != text_;
    text_ = std::move(text);
    app_->tcl({label_, "configure", "-text", text_});
    if (text_.empty()) {
        // "grid remove" takes the label's row away but keeps the widget, which a later text puts
        // back.
        app_->tcl({"grid", "remove", label_});
    } else {
        // The gap of 4 scaled pixels lies above the label only.
        app_->tcl({"grid", label_, "-row", 1, "-column", 0, "-sticky", "w", "-pady",
                   tk::Obj::list({tk::Obj::integer(app_->px(4)), tk::Obj::integer(0)})});
    }
    // Setting the same text again announces nothing.
    if (node_ && renamed) app_->access_tree->announce(*node_);
}

Problem ProgressBar::set_value(App&, const Json& value) {
    if (auto problem = progress_value_problem(value, maximum_)) return problem;
    // Null becomes an empty optional, which sets the bar moving.
    show_value(value.is_null() ? std::nullopt : std::optional(value.get<double>()));
    return std::nullopt;
}

Problem ProgressBar::set_text(App&, const Json& text) {
    if (text.is_null()) {
        show_text("");
        return std::nullopt;
    }
    std::optional<std::string> shown = shown_text_value(text);
    if (!shown) return shown_text_problem("text", text);
    show_text(std::move(*shown));
    return std::nullopt;
}

std::unique_ptr<Element> make_progress(Slot slot) {
    return std::make_unique<ProgressBar>(std::move(slot));
}

}  // namespace content

std::optional<std::string> App::update_progress(const std::string& id, const Json& command) {
    content::Element* element = find_element(id);
    // An id that belongs to another type of element gets the same answer as an unknown one.
    if (!element || element->type != "progress")
        return "no progress element with id " + quoted_text(id);
    return element->update(
        *this, {.text = find_key(command, "text"), .value = find_key(command, "value")});
}
