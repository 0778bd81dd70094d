// The scripts Tk's start reads: whichever it passes over, the dialog's widgets keep every binding
// and theme setting that a full start gives them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tk/tk.hpp"

namespace {

// The classes of the windows that the dialog makes (the combobox's drop-down among them).
constexpr const char* DIALOG_CLASSES =
    "Canvas Frame Text Scrollbar Listbox Toplevel TFrame TLabel TButton TCheckbutton "
    "TRadiobutton TEntry TCombobox ComboboxListbox ComboboxPopdown TScrollbar TProgressbar "
    "TSeparator";

// Every binding of those classes and of "all", event by event, the virtual events, and under
// clam the settings, maps and layouts of the styles those widgets draw with.
constexpr const char* READ_BINDINGS_AND_STYLES = R"tcl(
    set out {}
    foreach tag [linsert $classes 0 all] {
        foreach sequence [lsort [bind $tag]] {
            lappend out [list bind $tag $sequence [bind $tag $sequence]]
        }
    }
    foreach virtual [lsort [event info]] {
        lappend out [list event $virtual [lsort [event info $virtual]]]
    }
    ttk::style theme use clam
    lappend out [list elements [lsort [ttk::style element names]]]
    foreach style {. TFrame TLabel TButton TCheckbutton TRadiobutton TEntry TCombobox
                   ComboboxPopdownFrame TScrollbar Vertical.TScrollbar Horizontal.TScrollbar
                   TProgressbar Horizontal.TProgressbar TSeparator} {
        set layout [expr {[catch {ttk::style layout $style} found] ? "" : $found}]
        lappend out [list style $style [ttk::style configure $style] [ttk::style map $style] \
            $layout]
    }
    set out
)tcl";

std::string bindings_and_styles(tk::Scripts scripts) {
    tk::Interp interp(scripts);
    interp.set_var("classes", DIALOG_CLASSES);
    return interp.text({"eval", READ_BINDINGS_AND_STYLES});
}

TEST(TkScripts, DialogsWidgetsKeepTheBindingsAndStylesOfTheFullStart) {
    const std::string full = bindings_and_styles(tk::Scripts::all);
    const std::string used = bindings_and_styles(tk::Scripts::used);
    EXPECT_NE(full.find("bind TCombobox"), std::string::npos);
    EXPECT_NE(full.find("bind Text"), std::string::npos);
    EXPECT_EQ(used, full);
}

// The start with the used scripts does leave the others out, and the full one reads them.
TEST(TkScripts, OnlyTheFullStartBindsTheWidgetsTheDialogNeverMakes) {
    for (tk::Scripts scripts : {tk::Scripts::used, tk::Scripts::all}) {
        tk::Interp interp(scripts);
        const bool full = scripts == tk::Scripts::all;
        for (const char* tag : {"Treeview", "TNotebook", "TSpinbox", "Entry", "Button", "Scale"}) {
            EXPECT_EQ(interp.text({"bind", tag}).empty(), !full) << tag;
        }
        // The settings of a theme that the dialog doesn't draw with.
        interp.call({"ttk::style", "theme", "use", "alt"});
        EXPECT_EQ(interp.text({"ttk::style", "configure", "TButton"}).empty(), !full);
    }
}

// Each procedure that a binding of the dialog's classes calls is defined or autoloads, so that
// no key or click in the dialog meets a missing command.
TEST(TkScripts, EveryProcedureTheDialogsBindingsCallIsFound) {
    tk::Interp interp;
    interp.set_var("classes", DIALOG_CLASSES);
    const std::string missing = interp.text({"eval", R"tcl(
        set missing {}
        foreach tag [linsert $classes 0 all] {
            foreach sequence [bind $tag] {
                set script [bind $tag $sequence]
                # Names of commands: not of variables ($tk_strictMotif, tk::Priv(x)).
                set pattern {\$?(?:::)?t?tk(?:::|_)[A-Za-z0-9_:-]+\(?}
                foreach name [regexp -all -inline $pattern $script] {
                    if {[string match {[$]*} $name] || [string match {*(} $name]} continue
                    if {[info commands $name] eq "" && ![auto_load $name]} {
                        lappend missing "$tag $sequence $name"
                    }
                }
            }
        }
        set missing
    )tcl"});
    EXPECT_EQ(missing, "");
}

struct VersionCase {
    const char* tk_version;
    bool used_only;
};

class TkScriptsVersion : public testing::TestWithParam<VersionCase> {};

// Another release than the one whose scripts were read gets the full start.
TEST_P(TkScriptsVersion, OnlyTk86LeavesScriptsOut) {
    EXPECT_EQ(tk::reads_used_scripts_only(GetParam().tk_version), GetParam().used_only);
}

INSTANTIATE_TEST_SUITE_P(Cases, TkScriptsVersion,
                         testing::Values(VersionCase{"8.6", true}, VersionCase{"8.5", false},
                                         VersionCase{"8.7", false}, VersionCase{"9.0", false},
                                         VersionCase{"", false}));

}  // namespace
