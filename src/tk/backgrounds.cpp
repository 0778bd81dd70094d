// The themed widgets' background, filled where it can be seen.
//
// A themed widget draws itself into an off-screen pixmap of its whole size, which it then
// copies to its window, and every widget's drawing starts with its "background" element, which
// fills all of that pixmap. For the frames that hold a dialog's content inside its scrolled
// area the whole size is far more than the window shows: 1,000 elements make a content frame
// of about 100 MB of pixels, filled at each of the several times the frame is drawn while the
// window is laid out, and 10,000 elements a gigabyte. Only the part of a window inside all of
// its parents can ever reach the screen: the copy to the window is clipped to what shows of
// it, and whatever comes into view later (the area scrolled, the window made bigger) is
// exposed and drawn again. The element below fills that part alone, with the same colour from
// the same option; the rest of the pixmap is never copied anywhere, so every pixel on the
// screen stays as before, for a label's few pixels exactly as for the biggest frame.
//
// The parents are followed up to the one below the top-level window, whose size the window
// manager can change before Tk hears of it; the size and place of every window under it are
// Tk's own, sent to the display before anything is drawn with them.
#include "tk/backgrounds.hpp"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <cstddef>

#if __has_include(<ttkTheme.h>)
#include <ttkTheme.h>
#define USER_CONTEXT_TTK_THEME 1
#endif

namespace tk {

#ifdef USER_CONTEXT_TTK_THEME

namespace {

struct Background {
    Tcl_Obj* colour;
};

// The same option, with the same default, as the built-in background element.
Ttk_ElementOptionSpec background_options[] = {
    {"-background", TK_OPTION_BORDER, offsetof(Background, colour), DEFAULT_BACKGROUND},
    {nullptr, TK_OPTION_BOOLEAN, 0, nullptr},
};

void no_size(void*, void*, Tk_Window, int*, int*, Ttk_Padding*) {}

// What shows of the window, in its own coordinates, as far as the parents under its top-level
// window bound it; empty when nothing does.
struct Area {
    int left, top, right, bottom;
    bool empty() const { return right <= left || bottom <= top; }
};

Area visible_area(Tk_Window window) {
    Area area{0, 0, Tk_Width(window), Tk_Height(window)};
    int x = 0;  // the window's origin in the coordinates of the parent reached
    int y = 0;
    for (Tk_Window child = window; !Tk_IsTopLevel(child);) {
        Tk_Window parent = Tk_Parent(child);
        if (parent == nullptr || Tk_IsTopLevel(parent)) break;
        x += Tk_X(child) + Tk_Changes(child)->border_width;
        y += Tk_Y(child) + Tk_Changes(child)->border_width;
        area.left = std::max(area.left, -x);
        area.top = std::max(area.top, -y);
        area.right = std::min(area.right, Tk_Width(parent) - x);
        area.bottom = std::min(area.bottom, Tk_Height(parent) - y);
        if (area.empty()) break;
        child = parent;
    }
    return area;
}

void draw_background(void*, void* record, Tk_Window window, Drawable drawable, Ttk_Box, Ttk_State) {
    const Area area = visible_area(window);
    if (area.empty()) return;
    Tk_3DBorder border = Tk_Get3DBorderFromObj(window, static_cast<Background*>(record)->colour);
    XFillRectangle(Tk_Display(window), drawable, Tk_3DBorderGC(window, border, TK_3D_FLAT_GC),
                   area.left, area.top, static_cast<unsigned>(area.right - area.left),
                   static_cast<unsigned>(area.bottom - area.top));
}

Ttk_ElementSpec background_element = {
    TK_STYLE_VERSION_2, sizeof(Background), background_options, no_size, draw_background,
};

}  // namespace

bool fill_visible_backgrounds(Tcl_Interp* interp, const char* theme_name) {
    // Tk's themed widgets export their functions only through the table that the Ttk package
    // hands to whoever requires it.
    void* table = nullptr;
    const bool provided = Tcl_PkgRequireEx(interp, "Ttk", TK_VERSION, 0, &table) != nullptr;
    Tcl_ResetResult(interp);
    const auto* ttk = static_cast<const TtkStubs*>(table);
    if (!provided || ttk == nullptr || ttk->magic != static_cast<int>(TCL_STUB_MAGIC) ||
        ttk->epoch != TTK_STUBS_EPOCH || ttk->revision < TTK_STUBS_REVISION)
        return false;
    Ttk_Theme theme = ttk->ttk_GetTheme(interp, theme_name);
    // The theme has no background element of its own and takes the default theme's: one
    // registered in the theme itself is the one that each of its layouts finds first.
    const bool registered =
        theme != nullptr && ttk->ttk_RegisterElement(interp, theme, "background",
                                                     &background_element, nullptr) != nullptr;
    Tcl_ResetResult(interp);
    return registered;
}

#else

bool fill_visible_backgrounds(Tcl_Interp*, const char*) {
    return false;
}

#endif

}  // namespace tk
