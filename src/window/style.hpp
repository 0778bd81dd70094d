// What the element builders take from the window's named styles.
#pragma once

#include <string>

#include "core/fonts.hpp"

namespace tk {
class Interp;
}

// The family and size of the font of the named style `style`, as Tk resolves it.
StyleFont style_font(tk::Interp& interp, const std::string& style);
