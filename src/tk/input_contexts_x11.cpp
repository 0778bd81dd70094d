// Input contexts only for the windows where text is typed.
//
// Tk gives every window an X input context at the first event it handles for it, and Xlib keeps
// one filter per context in a single list that XFilterEvent walks for every event and that each
// destroyed context is searched out of: with thousands of widgets most of the dialog's start
// and end went into that list. A context serves only the window that has the keyboard focus
// while text is typed into it (Xutf8LookupString composes dead keys, Compose sequences and an
// input method's text through it); labels, frames, buttons and the rest take keys only as
// bindings. Before Tk looks at a window's first event, the handler below marks every other
// window as one whose context has been tried, which Tk records for a window where the input
// method gave none. Entries, comboboxes, spin boxes and text areas get theirs from Tk as before.
//
// Tk keeps both marks in its window record (tkInt.h): the flag and the input method's
// generation, which Tk raises when the input method goes away or comes back and which makes it
// try each window again; the mark is made anew for the new generation.
#include <tk.h>

#include <cstring>
#include <initializer_list>

#include "tk/connection.hpp"

#if __has_include(<tkInt.h>)
#include <tkInt.h>
#define USER_CONTEXT_TK_WINDOW_RECORD 1
#endif

namespace tk {

#if defined(USER_CONTEXT_TK_WINDOW_RECORD) && defined(TK_USE_INPUT_METHODS)

namespace {

// The widget classes that take typed text.
bool takes_text(const char* widget_class) {
    if (widget_class == nullptr) return false;
    for (const char* text_class : {"TEntry", "TCombobox", "TSpinbox", "Entry", "Spinbox", "Text"})
        if (std::strcmp(widget_class, text_class) == 0) return true;
    return false;
}

int mark_windows_without_text(ClientData, XEvent* event) {
    Tk_Window tkwin = Tk_IdToWindow(event->xany.display, event->xany.window);
    if (tkwin == nullptr) return 0;
    auto* window = reinterpret_cast<TkWindow*>(tkwin);
    const int generation = window->dispPtr->ximGeneration;
    if ((window->flags & TK_CHECKED_IC) != 0 && window->ximGeneration == generation) return 0;
    if (window->inputContext != nullptr || takes_text(Tk_Class(tkwin))) return 0;
    window->flags |= TK_CHECKED_IC;
    window->ximGeneration = generation;
    return 0;  // the event goes on to Tk as before
}

}  // namespace

void connection::limit_input_contexts() {
    // One handler for the thread, which outlives an interpreter: never registered twice.
    Tk_DeleteGenericHandler(mark_windows_without_text, nullptr);
    Tk_CreateGenericHandler(mark_windows_without_text, nullptr);
}

#else

// Without Tk's window record at build time every window keeps the context that Tk gives it.
void connection::limit_input_contexts() {}

#endif

}  // namespace tk
