// The live value of an element whose state goes into the answer (an input, a checkbox, a
// choice, a text area): a Tcl variable that the widget keeps up to date, and how the answer
// reads its text. Reading it needs no window, so an answer is written after the window is gone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "tk/tk.hpp"

class InputValue : public tk::TextVar {
  public:
    // The answer's value from the variable's text; without one, the text itself.
    using Reading = std::function<Json(const std::string& text)>;

    InputValue(tk::Interp& interp, std::string_view initial, Reading reading = {})
        : tk::TextVar(interp, initial), reading_(std::move(reading)) {}

    Json answer() const { return reading_ ? reading_(get()) : Json(get()); }

    // A secret input's: the log never shows the value.
    bool secret = false;

  private:
    Reading reading_;
};
