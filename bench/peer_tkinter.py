#!/usr/bin/env python3
"""The dialog written in Python with tkinter: the benchmark's peer.

Reads `user_context_data.json` from the folder it starts in and builds the same widgets, with
the same options, styles and `update`s, as the wish floor of workloads.py (which mirrors our
program's Tk calls), but as a Python program would: tkinter's widget classes, Python callbacks
for the button commands and the scrolling, StringVars for the texts. It prints the same ready
line and ends when the window manager asks the window to close (tkinter's WM_DELETE_WINDOW
handler destroys the main window). Arguments: the element kinds to show as "Unknown type ..."
labels, as the floor does for kinds that the measured build does not know.

Standard library only and one file, so that a run costs what a small tkinter program costs.
workloads.py takes its layout rules from here, so that the floor and the peer keep one copy.
"""

import json
import re  # tkinter imports it too
import sys

WINDOW_WIDTH = 720
WINDOW_HEIGHT = 850
SPACE_LEFT = 50

# The ttk styles that the dialog configures at its start: name, font size, font style, border
# width and whether it takes the heading's colour.
LABEL_STYLES = (
    ("TLabel", 14, "", 0, False),
    ("Bold.TLabel", 14, "bold", 0, False),
    ("Small.TLabel", 8, "", 0, False),
    ("Heading.TLabel", 24, "bold", 0, True),
    ("TEntry", 14, "", 1, False),
    ("TFrame", 14, "", 0, False),
)
HEADING_FOREGROUND = "#434343"
DEFAULT_COLOURS = (("background", "white"), ("foreground", "#696969"))
BUTTON_COLOURS = (("foreground", "white"), ("background", "#0271b9"),
                  ("background_active", "#005287"), ("background_disabled", "#696969"))
ANCHORS = {"left": "w", "right": "e", "center": "center"}
FONT_KEYS = ("font", "fontsize", "fontstyle", "fontweight")


def is_set(value):
    return value not in (None, False, 0, "", [], {})


def window_size(data, key, fallback):
    value = data.get(key)
    if isinstance(value, int) and not isinstance(value, bool) and value > 0:
        return value
    return fallback


def font_override(options):
    """The font that an element's options ask for, as a list of words, or None."""
    if not any(is_set(options.get(key)) for key in FONT_KEYS):
        return None
    words = [options.get("font") or ""]
    styles = [options[key] for key in ("fontstyle", "fontweight") if is_set(options.get(key))]
    if is_set(options.get("fontsize")) or styles:
        words.append(options.get("fontsize") or 0)
    return words + styles


def grid_cell(kind, index, horizontal):
    """(row, column, column span, sticky) of an element of `kind` at `index` in its panel."""
    if horizontal and kind in ("text", "button"):
        return 0, index, 1, "w"
    if kind in ("button", "separator", "input"):
        return index, 0, 3, "we"
    if kind == "row":
        return index, 0, 3, "ew"
    return index, 0, 3, "w"


def vertical_correction(y, height, screen, window_height):
    """The new top of a window that opened too low, or None where it may stay."""
    if y + height > screen - 100:
        return 50 if screen > window_height + 50 else 0
    if y + height // 2 > screen // 2:
        return screen // 2 - height // 2
    return None


class ElementBuilder:
    """Builds a panel's elements, each by its kind's method (text, button, image, separator,
    row, input); a kind without one, or named in `unknown`, becomes a failure label."""

    unknown = frozenset()

    def add_elements(self, panel, elements, horizontal):
        builders = {"text": self.text, "button": self.button, "image": self.image,
                    "horizontal": self.separator, "vertical": self.separator,
                    "horizontal_layout": self.row, "input": self.input}
        for index, element in enumerate(elements):
            kind = element.get("type") if isinstance(element, dict) else None
            builder = builders.get(kind)
            if builder is None or kind in self.unknown:
                self.failure_label(panel, f"Unknown type {kind}", "failure", index, horizontal)
            else:
                builder(panel, element, element.get("options") or {}, index, horizontal)


class Dialog(ElementBuilder):
    def __init__(self, tkinter, ttk, data, unknown_kinds):
        self.tkinter = tkinter
        self.ttk = ttk
        self.data = data
        self.unknown = unknown_kinds
        self.width = window_size(data, "window_width", WINDOW_WIDTH)
        self.height = window_size(data, "window_height", WINDOW_HEIGHT)
        self.next_name = 0
        # tkinter unsets a variable's Tcl twin and deletes a photo when the Python object goes.
        self.kept = []
        self.root = tkinter.Tk()

    def name(self):
        self.next_name += 1
        return f"w{self.next_name - 1}"

    def build(self):
        root = self.root
        options = self.data.get("options") or {}
        root.tk.call("rename", "send", "")
        root.geometry(f"{self.width}x{self.height}")
        root.configure(background="white")
        root.update()
        self.correct_vertical_position()
        root.title(self.data.get("title", "VORQ"))
        self.create_style(options)

        canvas = self.tkinter.Canvas(root, name=self.name(), background="white",
                                     highlightthickness=0)
        bars = {}
        for key, orient, axis, side in (("v_scrollbar", "vertical", "y", "right"),
                                        ("h_scrollbar", "horizontal", "x", "bottom")):
            if is_set(options.get(key)):
                bar = self.tkinter.Scrollbar(root, name=self.name(), orient=orient,
                                             command=getattr(canvas, f"{axis}view"))
                canvas.configure(**{f"{axis}scrollcommand": bar.set})
                bar.pack(side=side, fill=axis)
                bars[key] = bar
        canvas.pack(side="left", fill="both", expand=1)

        topframe = self.ttk.Frame(canvas, name=self.name())
        canvas.create_window(0, 0, window=topframe, anchor="nw")
        topframe.bind("<Configure>",
                      lambda event: canvas.configure(scrollregion=canvas.bbox("all")))
        status = self.variable(self.data.get("status_label", "VORQ UI Dialog"))
        label = self.ttk.Label(canvas, name=self.name(), textvariable=status,
                               style="Small.TLabel")
        label.pack(in_=canvas, side="bottom", anchor="w", padx=20, ipady=5)
        root.update()
        if is_set(options.get("window_topmost")):
            root.attributes("-topmost", 1)

        self.style.configure("Custom.TFrame")
        panel = self.ttk.Frame(topframe, name=self.name(), style="Custom.TFrame")
        self.add_elements(panel, self.data.get("elements", []), False)
        panel.pack(side="top", fill="x", padx=(50, 50), pady=0)
        root.update()
        topframe.winfo_height()
        topframe.winfo_width()
        print(f"canvas: {canvas.winfo_height()}, {canvas.winfo_width()}", flush=True)
        for key, which, name in (("v_scrollbar", "height", "vertical_scrollbar"),
                                 ("h_scrollbar", "width", "horizontal_scrollbar")):
            if key in bars and (getattr(topframe, f"winfo_{which}")()
                                < getattr(canvas, f"winfo_{which}")()):
                bars[key].pack_forget()
                print(f"{name} forget", flush=True)
                root.update()

    def correct_vertical_position(self):
        root = self.root
        top = vertical_correction(root.winfo_rooty(), root.winfo_height(),
                                  root.winfo_screenheight(), self.height)
        if top is None:
            return
        position = re.match(r"\d+x\d+\+(\d+)", root.geometry())
        left = position.group(1) if position else root.winfo_rootx()
        root.geometry(f"+{left}+{top}")
        root.update()

    def create_style(self, options):
        self.style = style = self.ttk.Style(self.root)
        style.theme_names()
        style.theme_use("clam")
        colours = {}
        for key, fallback in DEFAULT_COLOURS:
            colour = options.get(key)
            if isinstance(colour, str):
                self.root.winfo_rgb(colour)
            colours[key] = colour if isinstance(colour, str) else fallback
        style.configure("TButton", font=("TkDefaultFont", 16, "bold"), borderwidth=0,
                        foreground="white", background="#0271b9")
        style.map("TButton", foreground=[("active", "!disabled", "white")],
                  background=[("active", "#005287"), ("disabled", colours["foreground"])])
        for name, size, weight, border, heading in LABEL_STYLES:
            style.configure(name, font=("TkDefaultFont", size) + ((weight,) if weight else ()),
                            borderwidth=border,
                            foreground=HEADING_FOREGROUND if heading else colours["foreground"],
                            background=colours["background"])

    def variable(self, text):
        variable = self.tkinter.StringVar(self.root, value=text)
        self.kept.append(variable)
        return variable

    def place(self, widget, kind, index, horizontal):
        row, column, span, sticky = grid_cell(kind, index, horizontal)
        widget.grid(row=row, column=column, columnspan=span, sticky=sticky, padx=0, pady=10)

    def failure_label(self, panel, text, kind, index, horizontal):
        label = self.ttk.Label(panel, name=self.name(), text=text, style="Small.TLabel",
                               wraplength=self.width - 2 * SPACE_LEFT)
        self.place(label, kind, index, horizontal)

    def text(self, panel, element, options, index, horizontal):
        style = options.get("style")
        padding = options.get("padding")
        label = self.ttk.Label(panel, name=self.name(), text=element.get("text", ""),
                               style=f"{style}.TLabel" if is_set(style) else "TLabel",
                               wraplength=self.width - 2 * SPACE_LEFT - int(padding or 0))
        self.place(label, "text", index, horizontal)
        label.winfo_width()
        for key in ("foreground", "background"):
            if is_set(options.get(key)):
                label.configure(**{key: options[key]})
        font = font_override(options)
        if font:
            label.configure(font=font)
        if is_set(options.get("wraplength")):
            label.configure(wraplength=int(float(options["wraplength"])))
        justify = options.get("justify")
        if justify in ANCHORS:
            label.configure(justify=justify, anchor=ANCHORS[justify])
        if is_set(padding):
            label.configure(padding=padding)

    def button(self, panel, element, options, index, horizontal):
        button = self.ttk.Button(panel, name=self.name(), text=element.get("text", ""),
                                 command=lambda: None)
        self.place(button, "button", index, horizontal)
        if any(is_set(options.get(key)) for key in ("foreground", "background") + FONT_KEYS):
            style = f"Custom{index}.TButton"
            font = font_override(options)
            if font:
                self.root.tk.call("font", "actual", font)
                self.style.configure(style, font=font)
            colours = {}
            for key, fallback in BUTTON_COLOURS:
                if isinstance(options.get(key), str):
                    self.root.winfo_rgb(options[key])
                colours[key] = options.get(key, fallback)
            self.style.map(style, foreground=[("!disabled", colours["foreground"])],
                           background=[("active", colours["background_active"]),
                                       ("disabled", colours["background_disabled"]),
                                       ("!disabled", colours["background"])])
            button.configure(style=style)
        if is_set(options.get("padding")):
            button.configure(padding=options["padding"])

    def image(self, panel, element, options, index, horizontal):
        if is_set(element.get("url")):
            import urllib.request  # only a dialog with a downloaded picture pays for it

            with urllib.request.urlopen(element["url"]) as response:
                data = response.read()
        elif is_set(element.get("file")):
            with open(element["file"], "rb") as source:
                data = source.read()
        else:
            self.failure_label(panel, "No image source found", "image", index, horizontal)
            return
        picture = self.tkinter.PhotoImage(master=self.root)
        picture.tk.call(picture, "put", data, "-format", "png")
        self.kept.append(picture)
        label = self.ttk.Label(panel, name=self.name(), image=picture)
        self.place(label, "image", index, horizontal)

    def separator(self, panel, element, options, index, horizontal):
        separator = self.ttk.Separator(panel, name=self.name(), orient=element["type"])
        self.place(separator, "separator", index, horizontal)

    def row(self, panel, element, options, index, horizontal):
        row = self.ttk.Frame(panel, name=self.name())
        row.grid_columnconfigure(0, weight=1)
        self.add_elements(row, element.get("elements") or [], True)
        self.place(row, "row", index, horizontal)

    def input(self, panel, element, options, index, horizontal):
        value = element.get("value")
        text = self.variable(value if is_set(value) else "")
        entry = self.ttk.Entry(panel, name=self.name(), textvariable=text)
        self.place(entry, "input", index, horizontal)


def main():
    import tkinter
    from tkinter import ttk

    with open("user_context_data.json", encoding="utf-8") as source:
        data = json.load(source)
    dialog = Dialog(tkinter, ttk, data, set(sys.argv[1:]))
    dialog.build()
    dialog.root.mainloop()


if __name__ == "__main__":
    main()
