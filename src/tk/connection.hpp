// The connection to the display, per windowing system: connection_x11.cpp on X, where the X
// server can go away under the program, and connection_windows.cpp, where Tk draws through the
// system itself and no connection can be lost.
#pragma once

namespace tk::connection {

// Installs the handler of a lost connection; called once Tk has opened the display.
void watch();

}  // namespace tk::connection
