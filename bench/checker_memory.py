#!/usr/bin/env python3
"""The checker's peak memory and time on a large description.

Writes a description of mixed elements (texts in three languages, buttons, inputs, checkboxes,
choices, text areas, pictures, separators, rows), with a few faults every hundred elements so
that the checker has messages to place, then runs user_context_check on it under
/usr/bin/time and prints the file's size, the peak RSS and its ratio to the size, and the
wall-clock time, the best of --runs.

Usage: bench/checker_memory.py --program build/user_context_check [--elements 130000]
       [--runs 3] [--keep FILE] [--clean] [--compact] [--one-row] [--accessibility]
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

LONG_TEXT = ("Your administrator needs a few details to finish setting up this computer; "
             "the answers go to the device management service — nothing else. ")


def element(index, faults):
    kind = index % 10
    word = f"n{index}"
    if kind in (0, 1):
        options = {"style": "Heading" if kind == 0 else "Bold", "foreground": "#202020",
                   "background": "white", "font": "DejaVu Sans", "fontsize": 11,
                   "wraplength": 400, "justify": "left", "padding": 4}
        if faults and index % 100 == 0:
            options["foregrund"] = "red"  # an unknown key
            options["background"] = "whitish"  # an unknown colour
        return {"type": "text", "options": options,
                "text": {"en": f"{LONG_TEXT}({index})", "de": f"Bitte bestätigen ({index}) "
                         + LONG_TEXT, "fr": f"Veuillez confirmer « {index} » " + LONG_TEXT}}
    if kind == 2:
        return {"type": "button", "text": {"en": f"Send {index}", "de": f"Senden {index}"},
                "action": "answer_to_server" if not (faults and index % 100 == 2)
                else "answer_to_sever", "name": f"button_{word}", "value": True,
                "options": {"foreground": "black", "background": "#e0e0e0",
                            "background_active": "#d0d0d0", "padding": 6}}
    if kind == 3:
        return {"type": "input", "name": f"input_{word}", "value": "",
                "options": {"required": True, "pattern": "[A-Za-z ]{2,40}",
                            "message": {"en": "Please give your full name",
                                        "de": "Bitte den vollen Namen angeben"},
                            "placeholder": "Erika Mustermann", "label": f"Name {index}",
                            "max_length": 40 if not (faults and index % 100 == 3) else 0}}
    if kind == 4:
        return {"type": "checkbox", "name": f"check_{word}", "value": False,
                "text": {"en": f"I agree ({index})", "de": f"Ich stimme zu ({index})"}}
    if kind == 5:
        return {"type": "choice", "name": f"choice_{word}",
                "values": [{"answer": "berlin", "text": {"en": "Berlin", "de": "Berlin"}},
                           {"answer": "paris", "text": {"en": "Paris", "fr": "Paris"}},
                           {"answer": "tokyo", "text": {"en": "Tokyo", "ja": "東京"}}],
                "value": "paris", "options": {"style": "radio", "label": "Office"}}
    if kind == 6:
        return {"type": "textarea", "name": f"notes_{word}", "value": "",
                "options": {"lines": 4, "label": "Notes"}}
    if kind == 7:
        return {"type": "image", "file": "logo.png", "options": {"alt": "The company's logo"}}
    if kind == 8:
        return {"type": "horizontal"}
    return {"type": "vertical", "options": {}}


def description(count, faults, row_size=50):
    # Rows of 50 keep the top level within the grid's slots.
    rows = []
    for start in range(0, count, row_size):
        items = [element(i, faults) for i in range(start, min(count, start + row_size))]
        rows.append({"type": "horizontal_layout", "elements": items})
    return {"title": "Large", "status_label": "A large description",
            "options": {"background": "white", "foreground": "black"}, "elements": rows}


def measure(program, options, path):
    result = subprocess.run(["/usr/bin/time", "-f", "%M %e", program, *options, path],
                            capture_output=True, text=True)
    last = result.stderr.strip().splitlines()[-1]
    kib, seconds = last.split()
    return int(kib), float(seconds), result.stdout.count("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--elements", type=int, default=130000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--keep", help="write the description here and keep it")
    parser.add_argument("--clean", action="store_true", help="a description without faults")
    parser.add_argument("--compact", action="store_true", help="no blanks between the tokens")
    parser.add_argument("--one-row", action="store_true", help="every element in one row")
    parser.add_argument("--accessibility", action="store_true", help="check with --accessibility")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        path = args.keep or os.path.join(folder, "user_context_data.json")
        with open(path, "w", encoding="utf-8") as out:
            rows = description(args.elements, not args.clean,
                               args.elements if args.one_row else 50)
            json.dump(rows, out, ensure_ascii=False,
                      indent=None if args.compact else 2,
                      separators=(",", ":") if args.compact else None)
        # The pictures' file, beside the description.
        open(os.path.join(os.path.dirname(os.path.abspath(path)), "logo.png"), "ab").close()
        size = os.path.getsize(path)
        best = None
        for _ in range(args.runs):
            kib, seconds, lines = measure(
                args.program, ["--accessibility"] if args.accessibility else [], path)
            best = (kib, seconds, lines) if best is None else (
                min(best[0], kib), min(best[1], seconds), lines)
        kib, seconds, lines = best
        mib = size / (1 << 20)
        print(f"file {mib:.1f} MiB, {args.elements} elements, {lines} message lines: "
              f"peak RSS {kib / 1024:.1f} MiB ({kib * 1024 / size:.2f}x the file), "
              f"{seconds:.2f} s")


if __name__ == "__main__":
    sys.exit(main())
