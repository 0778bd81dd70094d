"""The benchmark's workloads, and for each the Tcl script that makes the same widgets in wish.

A workload is a dialog description. `floor_script` turns it into the toolkit's floor: a plain
Tcl/Tk script that issues the Tk commands our program issues for that description, with the
same options, the same widget paths and `update` at the same points, and prints the same ready
line. It mirrors src/window/app.cpp, style.cpp, placement.cpp and src/content/*.cpp; when those
change the way they talk to Tk, this file changes with them. The layout rules that the floor
shares with the Python/tkinter peer (sizes, styles, grid cells, fonts) are the peer's, in
peer_tkinter.py, which stays one file of its own.
"""

import json
import struct
import zlib

from peer_tkinter import (ANCHORS, BUTTON_COLOURS, DEFAULT_COLOURS, FONT_KEYS,
                          HEADING_FOREGROUND, ElementBuilder, LABEL_STYLES, SPACE_LEFT, WINDOW_HEIGHT,
                          WINDOW_WIDTH, font_override, grid_cell, is_set, window_size)

TITLE = "bench"

# X carries window sizes in 16 bits and refuses to draw a frame past 32767 pixels; wish then
# stops with an X error. So that 10,000 elements still fit, most of them stand side by side:
# each block of the mixed workload is one row of texts and buttons and a few elements of the
# other kinds below it, about 240 pixels high for 100 elements.
ROW_LENGTH = 94
SINGLES = ["text", "input", "image", "horizontal", "vertical"]
ELEMENTS_PER_BLOCK = ROW_LENGTH + 1 + len(SINGLES)

TEXT_OPTIONS = {
    "style": "Bold",
    "foreground": "#333333",
    "background": "#f4f4f4",
    "font": "DejaVu Sans",
    "fontsize": 12,
    "wraplength": 400,
    "justify": "left",
    "padding": 4,
}

BUTTON_OPTIONS = {
    "foreground": "white",
    "background": "#aa3300",
    "background_active": "#882200",
    "font": "DejaVu Sans",
    "fontsize": 12,
    "fontstyle": "bold",
    "padding": 6,
}

PICTURE = "picture.png"


def png(width=24, height=4):
    """A small RGB PNG, so that the image elements need no file from elsewhere."""
    rows = b"".join(
        b"\0" + b"".join(bytes((x * 5 % 256, y * 7 % 256, 128)) for x in range(width))
        for y in range(height)
    )

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def mixed(count, known_kinds):
    """`count` elements in blocks of ELEMENTS_PER_BLOCK, the texts and buttons inside rows
    included. Until buttons are built, a row holds texts only: a button's failure label would
    take a grid row of its own and make the content too tall."""
    with_buttons = "button" in known_kinds
    elements = []
    for block in range(count // ELEMENTS_PER_BLOCK):
        row = []
        for i in range(ROW_LENGTH):
            if with_buttons and i % 2:
                row.append({"type": "button", "text": f"Button {block}.{i}",
                            "action": "answer_to_server", "name": f"button{block}.{i}",
                            "value": i, "options": BUTTON_OPTIONS})
            else:
                row.append({"type": "text", "text": f"Text {block}.{i}",
                            "options": TEXT_OPTIONS})
        elements.append({"type": "horizontal_layout", "elements": row})
        for kind in SINGLES:
            if kind == "text":
                elements.append({"type": "text", "text": f"Block {block}: a text with options",
                                 "options": TEXT_OPTIONS})
            elif kind == "input":
                elements.append({"type": "input", "name": f"input{block}",
                                 "value": f"value {block}"})
            elif kind == "image":
                elements.append({"type": "image", "file": PICTURE})
            else:
                elements.append({"type": kind})
    return {"title": TITLE, "status_label": f"{count} elements",
            "options": {"v_scrollbar": True, "h_scrollbar": True}, "elements": elements}


def url_image(url):
    return {"title": TITLE, "elements": [
        {"type": "text", "text": "A picture from the server", "options": {"style": "Heading"}},
        {"type": "image", "url": url},
    ]}


def count_elements(elements):
    total = 0
    for element in elements:
        total += 1
        if isinstance(element, dict) and element.get("type") == "horizontal_layout":
            total += count_elements(element.get("elements") or [])
    return total


# ---- Tcl generation ----

def word(value):
    """One Tcl word, quoted so that the parser gives back exactly this text."""
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, (int, float)):
        return str(value)
    text = str(value)
    if text == "":
        return "{}"
    out = []
    for c in text:
        if c in '\\$[]{}";# \t':
            out.append("\\" + c)
        elif c == "\n":
            out.append("\\n")
        else:
            out.append(c)
    return "".join(out)


def tcl_list(items):
    return word(" ".join(word(item) for item in items))


class Floor(ElementBuilder):
    """Writes the Tcl commands that our program issues, line by line."""

    def __init__(self, description, unknown_kinds):
        self.data = description
        self.unknown = unknown_kinds
        self.lines = ["fconfigure stdout -buffering line"]
        self.next_path = 0
        self.next_command = 0
        self.next_var = 0
        self.width = window_size(description, "window_width", WINDOW_WIDTH)
        self.height = window_size(description, "window_height", WINDOW_HEIGHT)

    def emit(self, *words):
        self.lines.append(" ".join(words))

    def child(self, parent):
        path = ("" if parent == "." else parent) + f".w{self.next_path}"
        self.next_path += 1
        return path

    def command(self, body="return"):
        name = f"::user_context_cmd{self.next_command}"
        self.next_command += 1
        self.emit("proc", name, "{}", "{" + body + "}")
        return name

    def variable(self, text):
        name = f"::user_context_var{self.next_var}"
        self.next_var += 1
        self.emit("set", name, word(text))
        return name

    def script(self):
        options = self.data.get("options") or {}
        self.emit("rename send {}")
        self.emit("wm geometry .", f"{self.width}x{self.height}")
        self.emit(". configure -background white")
        self.emit("update")
        self.correct_vertical_position()
        self.emit("wm title .", word(self.data.get("title", "VORQ")))
        self.create_style(options)

        canvas = self.child(".")
        self.emit("canvas", canvas, "-background white -highlightthickness 0")
        for key, orient, view, side, fill in (("v_scrollbar", "vertical", "yview", "right", "y"),
                                              ("h_scrollbar", "horizontal", "xview", "bottom",
                                               "x")):
            if is_set(options.get(key)):
                bar = self.child(".")
                self.emit("scrollbar", bar, "-orient", orient, "-command",
                          tcl_list([canvas, view]))
                self.emit(canvas, "configure", f"-{view[0]}scrollcommand", tcl_list([bar, "set"]))
                self.emit("pack", bar, "-side", side, "-fill", fill)
                self.emit("set", f"::{key}", bar)
        self.emit("pack", canvas, "-side left -fill both -expand 1")

        topframe = self.child(canvas)
        self.emit("ttk::frame", topframe)
        self.emit(canvas, "create window 0 0 -window", topframe, "-anchor nw")
        resize = self.command(f"{canvas} configure -scrollregion [{canvas} bbox all]")
        self.emit("bind", topframe, "<Configure>", resize)
        status = self.variable(self.data.get("status_label", "VORQ UI Dialog"))
        label = self.child(canvas)
        self.emit("ttk::label", label, "-textvariable", status, "-style Small.TLabel")
        self.emit("pack", label, "-in", canvas, "-side bottom -anchor w -padx 20 -ipady 5")
        self.emit("update")
        if is_set(options.get("window_topmost")):
            self.emit("wm attributes . -topmost 1")

        self.emit("ttk::style configure Custom.TFrame")
        panel = self.child(topframe)
        self.emit("ttk::frame", panel, "-style Custom.TFrame")
        self.add_elements(panel, self.data.get("elements", []), False)
        self.emit("pack", panel, "-side top -fill x -padx {50 50} -pady 0")
        self.emit("update")
        self.emit("winfo height", topframe)
        self.emit("winfo width", topframe)
        self.hide_scrollbars(topframe, canvas)
        return "\n".join(self.lines) + "\n"

    def correct_vertical_position(self):
        """Moves a window that opens too low, as src/window/placement.cpp does."""
        self.lines.append(f"""set y [winfo rooty .]
set h [winfo height .]
set screen [winfo screenheight .]
set top {{}}
if {{$y + $h > $screen - 100}} {{
    set top [expr {{$screen > {self.height} + 50 ? 50 : 0}}]
}} elseif {{$y + $h / 2 > $screen / 2}} {{
    set top [expr {{$screen / 2 - $h / 2}}]
}}
if {{$top ne {{}}}} {{
    if {{![regexp {{^\d+x\d+\+(\d+)}} [wm geometry .] -> left]}} {{set left [winfo rootx .]}}
    wm geometry . +$left+$top
    update
}}""")

    def hide_scrollbars(self, topframe, canvas):
        self.emit(f'puts "canvas: [winfo height {canvas}], [winfo width {canvas}]"')
        for key, which, name in (("v_scrollbar", "height", "vertical_scrollbar"),
                                 ("h_scrollbar", "width", "horizontal_scrollbar")):
            self.emit(f"if {{[info exists ::{key}] && "
                      f"[winfo {which} {topframe}] < [winfo {which} {canvas}]}} "
                      f"{{pack forget $::{key}; puts {{{name} forget}}; update}}")

    def create_style(self, options):
        self.emit("ttk::style theme names")
        self.emit("ttk::style theme use clam")
        colours = {}
        for key, fallback in DEFAULT_COLOURS:
            colour = options.get(key)
            if isinstance(colour, str):
                self.emit("winfo rgb .", word(colour))
            colours[key] = colour if isinstance(colour, str) else fallback
        self.emit("ttk::style configure TButton -font {TkDefaultFont 16 bold} -borderwidth 0 "
                  "-foreground white -background #0271b9")
        self.emit("ttk::style map TButton -foreground {{active !disabled} white} -background",
                  tcl_list(["active", "#005287", "disabled", colours["foreground"]]))
        for name, size, style_word, border, heading in LABEL_STYLES:
            font = ["TkDefaultFont", size] + ([style_word] if style_word else [])
            self.emit("ttk::style configure", name, "-font", tcl_list(font), "-borderwidth",
                      str(border), "-foreground",
                      word(HEADING_FOREGROUND if heading else colours["foreground"]), "-background",
                      word(colours["background"]))

    def place(self, widget, kind, index, horizontal):
        row, column, span, sticky = grid_cell(kind, index, horizontal)
        self.emit("grid", widget, "-row", str(row), "-column", str(column), "-columnspan",
                  str(span), "-sticky", sticky, "-padx 0 -pady 10")

    def failure_label(self, panel, text, kind, index, horizontal):
        label = self.child(panel)
        self.emit("ttk::label", label, "-text", word(text), "-style Small.TLabel -wraplength",
                  str(self.width - 2 * SPACE_LEFT))
        self.place(label, kind, index, horizontal)

    def text(self, panel, element, options, index, horizontal):
        style = options.get("style")
        padding = options.get("padding")
        label = self.child(panel)
        self.emit("ttk::label", label, "-text", word(element.get("text", "")), "-style",
                  word(f"{style}.TLabel" if is_set(style) else "TLabel"), "-wraplength",
                  str(self.width - 2 * SPACE_LEFT - int(padding or 0)))
        self.place(label, "text", index, horizontal)
        self.emit("winfo width", label)
        for key in ("foreground", "background"):
            if is_set(options.get(key)):
                self.emit(label, "configure", f"-{key}", word(options[key]))
        font = font_override(options)
        if font:
            self.emit(label, "configure -font", tcl_list(font))
        if is_set(options.get("wraplength")):
            self.emit(label, "configure -wraplength", str(int(float(options["wraplength"]))))
        justify = options.get("justify")
        if justify in ANCHORS:
            self.emit(label, "configure -justify", justify, "-anchor", ANCHORS[justify])
        if is_set(padding):
            self.emit(label, "configure -padding", str(padding))

    def button(self, panel, element, options, index, horizontal):
        command = self.command()
        button = self.child(panel)
        self.emit("ttk::button", button, "-text", word(element.get("text", "")), "-command",
                  command)
        self.place(button, "button", index, horizontal)
        if any(is_set(options.get(key)) for key in ("foreground", "background") + FONT_KEYS):
            style = f"Custom{index}.TButton"
            font = font_override(options)
            if font:
                self.emit("font actual", tcl_list(font))
                self.emit("ttk::style configure", style, "-font", tcl_list(font))
            colours = {}
            for key, fallback in BUTTON_COLOURS:
                if isinstance(options.get(key), str):
                    self.emit("winfo rgb .", word(options[key]))
                colours[key] = options.get(key, fallback)
            self.emit("ttk::style map", style, "-foreground",
                      tcl_list(["!disabled", colours["foreground"]]), "-background",
                      tcl_list(["active", colours["background_active"], "disabled",
                                colours["background_disabled"], "!disabled",
                                colours["background"]]))
            self.emit(button, "configure -style", style)
        if is_set(options.get("padding")):
            self.emit(button, "configure -padding", str(options["padding"]))

    def image(self, panel, element, options, index, horizontal):
        source = None
        failure = None
        if is_set(element.get("url")):
            source = f"url{index}"
            self.emit("package require http")
            self.emit(f"set f [open {source} wb]")
            self.emit(f"http::cleanup [http::geturl {word(element['url'])} -channel $f -binary 1]")
            self.emit("close $f")
        elif is_set(element.get("file")):
            source = element["file"]
        else:
            failure = "No image source found"
        if source:
            label = self.child(panel)
            # The bytes are read first and handed to the photo, as the program does.
            self.emit(f"set f [open {word(source)} rb]")
            self.emit("set data [read $f]")
            self.emit("close $f")
            self.emit("set picture [image create photo]")
            self.emit("$picture put $data -format png")
            self.emit("ttk::label", label, "-image $picture")
            self.place(label, "image", index, horizontal)
        if failure:
            self.failure_label(panel, failure, "image", index, horizontal)

    def separator(self, panel, element, options, index, horizontal):
        separator = self.child(panel)
        self.emit("ttk::separator", separator, "-orient", element["type"])
        self.place(separator, "separator", index, horizontal)

    def row(self, panel, element, options, index, horizontal):
        row = self.child(panel)
        self.emit("ttk::frame", row)
        self.emit("grid columnconfigure", row, "0 -weight 1")
        self.add_elements(row, element.get("elements") or [], True)
        self.place(row, "row", index, horizontal)

    def input(self, panel, element, options, index, horizontal):
        value = element.get("value")
        text = self.variable(value if is_set(value) else "")
        entry = self.child(panel)
        self.emit("ttk::entry", entry, "-textvariable", text)
        self.place(entry, "input", index, horizontal)


def floor_script(description, unknown_kinds=()):
    return Floor(description, set(unknown_kinds)).script()


BARE_TK = """package require Tk
update
puts ready
exit
"""


def write_description(path, description):
    with open(path, "w", encoding="utf-8") as out:
        json.dump(description, out)
