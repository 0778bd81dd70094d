// The connection to the display, per windowing system: connection_x11.cpp on X, where the X
// server can go away under the program, and connection_windows.cpp, where Tk draws through the
// system itself and no connection can be lost.
#pragma once

namespace tk {
class Interp;
}

namespace tk::connection {

// Readies the process for Tk's opening of the display (`prepare`, before it) and undoes what
// the programs that the dialog starts need not inherit (`opened`, once it is open).
void prepare();
void opened();

// Installs the handler of a lost connection; called once Tk has opened the display.
void watch();

// Leaves X input contexts to the windows that take typed text (on X; nothing elsewhere, where
// the system composes typed characters). Called once Tk has opened the display.
void limit_input_contexts();

// The display's resolution in dots per inch, as the windowing system states it: on Windows the
// system's DPI setting (96 for a program that declares no DPI awareness, which Windows scales
// as a bitmap instead), on X what Tk measures from the screen's size in millimetres.
double dots_per_inch(Interp& interp);

// Whether the session has announced an accessibility bus on the display, as AT-SPI's bus
// launcher does on X (the root window's AT_SPI_BUS): where a screen reader may listen. A
// question of one round trip that loads nothing; false where the system has no such bus.
bool accessibility_bus_announced(Interp& interp);

}  // namespace tk::connection
