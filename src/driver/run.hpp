// A run of the dialog from start to end.
#pragma once

// Reads the description from the current directory (or takes the fallback), shows the dialog
// until it ends, writes the answer file and returns the exit status.
int run_dialog();
