#include "content/progress.hpp"

#include <algorithm>
#include <vector>

#include "a11y/tree.hpp"
#include "content/grid.hpp"
#include "core/default_colours.hpp"
#include "core/keys.hpp"
#include "core/languages.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

ProgressBar::ProgressBar(App& app, const std::string& panel, const Json& element, int index,
                         bool horizontal)
    : app_(app) {
    id_ = read_string(element, "id", Default::where_absent);
    const ProgressSettings settings = read_progress(element);
    maximum_ = settings.maximum;
    const std::string text = read_shown_text(element, "text", Default::where_absent).value_or("");

    configure_style();
    frame_ = app_.interp->child_path(panel);
    app_.tcl({"ttk::frame", frame_});
    app_.tcl({"grid", "columnconfigure", frame_, 0, "-weight", 1});
    // Across the panel, as wide as a text may be; in a row, a length of its own.
    const long long length =
        horizontal ? app_.px(LENGTH_IN_ROW)
                   : app_.wrap_pixels(static_cast<double>(app_.window_width - 2 * App::SPACE_LEFT));
    bar_ = app_.interp->child_path(frame_);
    app_.tcl({"ttk::progressbar", bar_, "-orient", "horizontal", "-style", STYLE, "-maximum",
              maximum_, "-length", length});
    app_.tcl({"grid", bar_, "-row", 0, "-column", 0, "-sticky", "ew"});
    label_ = app_.interp->child_path(frame_);
    app_.tcl({"ttk::label", label_, "-style", "TLabel", "-wraplength", length});
    app_.place(frame_, Kind::progress, index, horizontal);

    set_value(settings.value);
    set_text(text);
    node_ = &app_.add_access_node(
        {.role = a11y::Role::progress_bar,
         .widget = bar_,
         .name = [this] { return text_; },
         .value = [this]() -> std::optional<std::string> {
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
    if (app_.high_contrast) {
        fill = app_.high_contrast->highlight;
        trough = app_.high_contrast->window;
        border = app_.high_contrast->window_text;
    }
    // clam draws the bar as a scrollbar's thumb: its thickness is the element's arrow size.
    app_.tcl({"ttk::style", "configure", STYLE, "-background", fill, "-lightcolor", fill,
              "-darkcolor", fill, "-troughcolor", trough, "-bordercolor", border, "-arrowsize",
              app_.px(THICKNESS)});
}

void ProgressBar::set_value(std::optional<double> value) {
    if (value) {
        value_ = std::clamp(*value, 0.0, maximum_);
        if (moving_) app_.tcl({bar_, "stop"});
        moving_ = false;
        app_.tcl({bar_, "configure", "-mode", "determinate", "-value", *value_});
    } else {
        value_.reset();
        if (!moving_) {
            app_.tcl({bar_, "configure", "-mode", "indeterminate", "-value", 0});
            app_.tcl({bar_, "start"});
        }
        moving_ = true;
    }
    if (node_) app_.access_tree->changed(*node_);
}

void ProgressBar::set_text(std::string text) {
    const bool renamed = text != text_;
    text_ = std::move(text);
    app_.tcl({label_, "configure", "-text", text_});
    if (text_.empty()) {
        app_.tcl({"grid", "remove", label_});
    } else {
        app_.tcl({"grid", label_, "-row", 1, "-column", 0, "-sticky", "w", "-pady",
                  tk::Obj::list({tk::Obj::integer(app_.px(4)), tk::Obj::integer(0)})});
    }
    if (node_ && renamed) app_.access_tree->announce(*node_);
}

std::optional<std::string> ProgressBar::update(const Json& command) {
    std::vector<std::string> problems;
    if (const Json* value = find_key(command, "value")) {
        if (auto problem = progress_value_problem(*value, maximum_)) {
            problems.push_back(*problem);
        } else {
            set_value(value->is_null() ? std::nullopt : std::optional(value->get<double>()));
        }
    }
    if (const Json* text = find_key(command, "text")) {
        if (text->is_null()) {
            set_text("");
        } else if (auto problem = shown_text_problem("text", *text)) {
            problems.push_back(*problem);
        } else {
            set_text(text->is_string() ? text->get<std::string>() : translation_for_user(*text));
        }
    }
    if (problems.empty()) return std::nullopt;
    std::string all = problems.front();
    for (std::size_t i = 1; i < problems.size(); ++i) all += "; " + problems[i];
    return all;
}

std::optional<std::string> App::update_progress(const std::string& id, const Json& command) {
    for (const std::unique_ptr<ProgressBar>& bar : progress_bars) {
        if (bar->id() == id) return bar->update(command);
    }
    const Json name(id);
    return "no progress element with id " + message_text(&name, true);
}

void App::build_progress(const std::string& panel, const Json& element, const Json&, int index,
                         bool horizontal) {
    progress_bars.push_back(
        std::make_unique<ProgressBar>(*this, panel, element, index, horizontal));
}
