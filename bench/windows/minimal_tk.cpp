// The least a Tk program does before its window is on the screen, for bench/windows-startup:
// Tcl and Tk set up as the dialog sets them up (src/tk/tk.cpp), one label shown, the ready
// line printed, then the event loop. Linked against the bundle's Tcl/Tk like the dialog.
#include <tcl.h>
#include <tk.h>

#include <cstdio>

int main() {
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK ||
        Tcl_Eval(interp, "ttk::label .l -text ready; pack .l; update") != TCL_OK) {
        std::printf("ERROR: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    std::printf("INFO:root:canvas: ready\n");
    std::fflush(stdout);
    Tk_MainLoop();
    return 0;
}
