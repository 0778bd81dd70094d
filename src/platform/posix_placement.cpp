// Outside Windows the window manager places the window and the program never calls these; they
// exist so that the caller needs no system test of its own at build time.
#include "platform/platform.hpp"

namespace platform {

void bottom_rigth_corner(std::uintptr_t) {}

void center_at_main_screen(std::uintptr_t) {}

}  // namespace platform
