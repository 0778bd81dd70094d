# The folders of Tcl's and Tk's script libraries (init.tcl, tk.tcl), which the program hands to
# Tcl and Tk instead of letting them search: their search takes folders from the environment
# and from beside the program. On Windows the bundle carries them in lib/ beside bin/ (paths
# relative to the bundle's folder); elsewhere they are the system's, where the Tcl library that
# the program links was built to find them.
if(WIN32)
  set(tcl_scripts_default "lib/tcl8.6")
  set(tk_scripts_default "lib/tk8.6")
else()
  set(probe_source ${CMAKE_BINARY_DIR}/tcl_script_library_probe.cpp)
  file(WRITE ${probe_source} [[
#include <tcl.h>
#include <tk.h>
#include <cstdio>
int main() {
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Eval(interp, "::tcl::pkgconfig get scriptdir,runtime") != TCL_OK) return 1;
    std::printf("%s;%s", Tcl_GetStringResult(interp), TK_VERSION);
    return 0;
}
]])
  try_run(probe_run probe_compiled ${CMAKE_BINARY_DIR}/tcl_script_library_probe
    SOURCES ${probe_source}
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${TCL_INCLUDE_PATH};${TK_INCLUDE_PATH}"
    LINK_LIBRARIES ${TCL_LIBRARY}
    COMPILE_OUTPUT_VARIABLE probe_compile_output
    RUN_OUTPUT_VARIABLE probe_output)
  if(NOT probe_compiled OR NOT probe_run EQUAL 0)
    message(FATAL_ERROR "Could not ask Tcl for its script library:\n${probe_compile_output}")
  endif()
  list(GET probe_output 0 tcl_scripts_default)
  list(GET probe_output 1 tk_version)
  # Tk keeps its scripts beside Tcl's (/usr/share/tcltk/tk8.6, /usr/share/tk8.6).
  get_filename_component(scripts_root ${tcl_scripts_default} DIRECTORY)
  set(tk_scripts_default ${scripts_root}/tk${tk_version})
endif()
set(USER_CONTEXT_TCL_SCRIPTS "${tcl_scripts_default}" CACHE STRING
    "The folder of Tcl's init.tcl (on Windows relative to the bundle's folder)")
set(USER_CONTEXT_TK_SCRIPTS "${tk_scripts_default}" CACHE STRING
    "The folder of Tk's tk.tcl (on Windows relative to the bundle's folder)")
if(NOT WIN32)
  foreach(script IN ITEMS "${USER_CONTEXT_TCL_SCRIPTS}/init.tcl" "${USER_CONTEXT_TK_SCRIPTS}/tk.tcl")
    if(NOT EXISTS ${script})
      message(FATAL_ERROR "${script} is missing: set USER_CONTEXT_TCL_SCRIPTS and "
                          "USER_CONTEXT_TK_SCRIPTS to the folders of Tcl's and Tk's scripts")
    endif()
  endforeach()
endif()
