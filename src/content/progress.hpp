// The progress element: a horizontal bar across its panel's width, filled to its value's share
// of its maximum, or moving while the work can't tell how far it is, with its text under it.
#pragma once

#include <optional>
#include <string>

#include "content/element.hpp"
#include "core/json.hpp"

namespace content {

class ProgressBar : public Element {
  public:
    // The bar's thickness in pixels at 96 DPI, scaled with the display.
    static constexpr double THICKNESS = 16;
    // Its length in a row, where it stands beside other elements, at 96 DPI.
    static constexpr double LENGTH_IN_ROW = 200;
    // The style that every progress bar shares.
    static constexpr const char* STYLE = "Progress.Horizontal.TProgressbar";

    explicit ProgressBar(Slot slot) : Element("progress", std::move(slot)) {}

    void build(Builder& builder, const Json& element, const Json& options) override;

    double maximum() const { return maximum_; }
    // Nothing while the bar moves.
    std::optional<double> value() const { return value_; }
    const std::string& text() const { return text_; }
    const std::string& bar() const { return bar_; }
    const std::string& label() const { return label_; }

    // A value from 0 to the maximum (one beyond is taken as the nearest end); nothing: the bar
    // moves.
    void show_value(std::optional<double> value);
    // The text under the bar; empty: no line under it.
    void show_text(std::string text);

  protected:
    // An update's "value": a number from 0 to the maximum, or null for a moving bar.
    Problem set_value(App& app, const Json& value) override;
    // An update's "text": a shown text, or null for none.
    Problem set_text(App& app, const Json& text) override;

  private:
    void configure_style();

    App* app_ = nullptr;
    std::string bar_;
    std::string label_;
    double maximum_ = 0;
    std::optional<double> value_;
    bool moving_ = false;
    std::string text_;
    a11y::Node* node_ = nullptr;
};

}  // namespace content
