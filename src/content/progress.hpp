// The progress element: a horizontal bar across its panel's width, filled to its value's share
// of its maximum, or moving while the work can't tell how far it is, with its text under it.
// One object holds the element's widgets, its accessible node and its state, and takes its
// updates.
#pragma once

#include <optional>
#include <string>

#include "core/json.hpp"

class App;
namespace a11y {
struct Node;
}

class ProgressBar {
  public:
    // The bar's thickness in pixels at 96 DPI, scaled with the display.
    static constexpr double THICKNESS = 16;
    // Its length in a row, where it stands beside other elements, at 96 DPI.
    static constexpr double LENGTH_IN_ROW = 200;
    // The style that every progress bar shares.
    static constexpr const char* STYLE = "Progress.Horizontal.TProgressbar";

    // Builds the element on `panel` at its grid place. Throws tk::Error as the toolkit does.
    ProgressBar(App& app, const std::string& panel, const Json& element, int index,
                bool horizontal);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // The element's `id`: nothing where it has none.
    const std::optional<std::string>& id() const { return id_; }
    double maximum() const { return maximum_; }
    // Nothing while the bar moves.
    std::optional<double> value() const { return value_; }
    const std::string& text() const { return text_; }
    const std::string& bar() const { return bar_; }
    const std::string& label() const { return label_; }

    // A value from 0 to the maximum (one beyond is taken as the nearest end); nothing: the bar
    // moves.
    void set_value(std::optional<double> value);
    // The text under the bar; empty: no line under it.
    void set_text(std::string text);
    // Applies a command's "value" (a number, or null for a moving bar) and "text" (a shown
    // text; null: none). A part that is valid is applied whatever the other; the result names
    // what was refused, nothing when all was applied.
    std::optional<std::string> update(const Json& command);

  private:
    void configure_style();

    App& app_;
    std::optional<std::string> id_;
    std::string frame_;
    std::string bar_;
    std::string label_;
    double maximum_ = 0;
    std::optional<double> value_;
    bool moving_ = false;
    std::string text_;
    a11y::Node* node_ = nullptr;
};
