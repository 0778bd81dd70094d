#include "window/app.hpp"

// The window's vertical position, icon and attributes are set by the placement code; until it
// is in place these steps leave the window as the window manager put it.

void App::correct_vertical_position() {}

void App::set_window_icon() {}

void App::apply_window_attributes(const Json&) {}
