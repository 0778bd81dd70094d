#include "tk/connection.hpp"
#include "tk/tk.hpp"

namespace tk {

// Tk on Windows draws through the system: there is no display connection to lose. The end of
// the session reaches the program as a window protocol instead (App::end_session).
void on_display_lost(DisplayLost) {}

void connection::watch() {}

}  // namespace tk
