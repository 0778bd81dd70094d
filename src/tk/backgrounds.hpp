// The themed widgets' background, filled only where a window can show it (backgrounds.cpp).
#pragma once

#include <tcl.h>

namespace tk {

// Makes the theme's widgets fill their background only inside what their parents show of
// them, the same colour as before. Before the theme's first widget; false when Tk's themed
// widgets don't offer it (another Tk, or a build without their header), and nothing changes.
bool fill_visible_backgrounds(Tcl_Interp* interp, const char* theme_name);

}  // namespace tk
