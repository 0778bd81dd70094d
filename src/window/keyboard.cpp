// The keyboard option: Return presses the default button, Escape closes the window as the
// window manager does, the focus starts on the first input, the wheel and Page Up/Down scroll
// content taller than the window, and buttons show a focus ring in their text colour on a
// darker face.
#include <string>
#include <string_view>
#include <vector>

#include "core/keys.hpp"
#include "window/app.hpp"

namespace {

// The widget classes that take what the user types or chooses: the first of them takes the
// focus when the dialog starts.
constexpr std::string_view INPUT_CLASSES[] = {"TEntry",       "Text",         "TCombobox",
                                              "TCheckbutton", "TRadiobutton", "TSpinbox"};

// Widget classes that scroll themselves on the wheel and page keys (a text's own lines, a
// scrollbar's view): the dialog's content does not scroll under them as well.
constexpr std::string_view SELF_SCROLLING_CLASSES[] = {"Text", "Scrollbar", "Listbox"};

template <std::size_t N>
bool is_one_of(std::string_view word, const std::string_view (&words)[N]) {
    for (std::string_view w : words) {
        if (w == word) return true;
    }
    return false;
}

}  // namespace

// The focus ring of ttk's buttons is a dotted line in the focus colour, black by default: on
// the dialog's blue buttons it would hardly show. It takes the button's text colour instead.
// The ring alone, dotted on the button's coloured face, is still easily missed: a focused
// button's face also turns darker, in every style.
void App::style_focus_ring(const std::string& style, const std::string& colour) {
    tcl({"ttk::style", "configure", style, "-focuscolor", colour, "-focusthickness", 2});
    const std::string face = interp->text({"ttk::style", "lookup", style, "-background"});
    if (face.empty()) return;
    std::vector<tk::Obj> faces{tk::Obj::text_list({"focus", "!disabled"}),
                               tk::Obj::text(darker(face))};
    for (const tk::Obj& word : interp->list_of(tcl({"ttk::style", "map", style, "-background"}))) {
        faces.push_back(word);
    }
    tcl({"ttk::style", "map", style, "-background", tk::Obj::list(faces)});
}

std::string App::darker(const std::string& colour) {
    const std::vector<tk::Obj> rgb = interp->list_of(tcl({"winfo", "rgb", root, colour}));
    std::string out = "#";
    for (const tk::Obj& part : rgb) {
        // Two thirds of each 16-bit component, as 8 bits.
        const long long value = interp->integer_of(part) * 2 / 3 / 257;
        const char* digits = "0123456789abcdef";
        out += digits[value / 16];
        out += digits[value % 16];
    }
    return out;
}

// The button that Return presses: the first with `"default": true`, else the first
// "answer_to_server" one.
void App::bind_keyboard() {
    std::string default_button;
    std::string first_answer_button;
    content::visit(elements_, [&](content::Element& element) {
        if (element.default_target && default_button.empty()) default_button = element.widget;
        if (element.answer_target && first_answer_button.empty()) {
            first_answer_button = element.widget;
        }
    });
    const std::string target = default_button.empty() ? first_answer_button : default_button;
    if (!target.empty()) tcl({target, "configure", "-default", "active"});

    // Bound to the main window's tag, which every widget of the dialog carries after its own
    // and its class's: a text's class has put in its new line before this runs.
    tcl({"bind", root, "<Return>", interp->command([this, target] {
             const std::string focus = interp->text({"focus"});
             const std::string kind = focus.empty() ? "" : interp->text({"winfo", "class", focus});
             if (kind == "Text") return;
             if (kind == "TButton") {
                 tcl({focus, "invoke"});
             } else if (!target.empty()) {
                 tcl({target, "invoke"});
             }
         })});
    tcl({"bind", root, "<KP_Enter>", interp->text({"bind", root, "<Return>"})});
    // What the window manager's close does.
    tcl({"bind", root, "<Escape>", interp->command([this] { close_window(); })});

    const std::string scroll =
        interp->command_with_words([this](const std::vector<std::string>& words) {
            if (words.size() != 3) return;
            scroll_content(words[0], std::stoll(words[1]), words[2] == "pages" ? "pages" : "units");
        });
    auto bind_scroll = [&](const char* event, const char* amount, const char* what) {
        tcl({"bind", root, event, tk::Obj::text_list({scroll, "%W", amount, what})});
    };
    bind_scroll("<Prior>", "-1", "pages");
    bind_scroll("<Next>", "1", "pages");
    if (interp->text({"tk", "windowingsystem"}) == "x11") {
        // X reports the wheel as the buttons 4 (up) and 5 (down).
        bind_scroll("<Button-4>", "-1", "units");
        bind_scroll("<Button-5>", "1", "units");
    } else {
        // Windows and macOS report it as MouseWheel with its turn in %D (120 a notch on
        // Windows, up positive); the binding's substitution hands it over.
        const std::string wheel =
            interp->command_with_words([this](const std::vector<std::string>& words) {
                if (words.size() != 2) return;
                const long long delta = std::stoll(words[1]);
                const long long notches =
                    delta / 120 != 0 ? delta / 120 : (delta > 0) - (delta < 0);
                scroll_content(words[0], -notches, "units");
            });
        tcl({"bind", root, "<MouseWheel>", tk::Obj::text_list({wheel, "%W", "%D"})});
    }
    focus_first_input(target);
}

void App::scroll_content(const std::string& widget, long long amount, const char* what) {
    if (is_closed()) return;
    if (interp->integer({"winfo", "exists", widget}) &&
        is_one_of(interp->text({"winfo", "class", widget}), SELF_SCROLLING_CLASSES)) {
        return;
    }
    // Content that fits has nothing to scroll.
    if (interp->integer({"winfo", "height", topframe}) <=
        interp->integer({"winfo", "height", canvas})) {
        return;
    }
    tcl({canvas, "yview", "scroll", amount, what});
}

void App::focus_first_input(const std::string& target) {
    // Depth first in the order of creation, which is the order that Tab follows.
    std::vector<std::string> pending{data_panel};
    while (!pending.empty()) {
        const std::string widget = pending.back();
        pending.pop_back();
        if (is_one_of(interp->text({"winfo", "class", widget}), INPUT_CLASSES)) {
            // As Tab would: the focus moves there and an entry's text is selected.
            tcl({"ttk::traverseTo", widget});
            return;
        }
        const std::vector<tk::Obj> children =
            interp->list_of(interp->call({"winfo", "children", widget}));
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.push_back(interp->text_of(*child));
        }
    }
    if (!target.empty()) tcl({"focus", target});
}
