"""Checks of the authors' tools: the description schema and the preview.

  check_examples.py schema SCHEMA EXAMPLES_DIR
      The schema is a valid 2020-12 schema, every example passes it, and the descriptions that
      hold an author's usual mistakes fail it at the place of the mistake.
  check_examples.py preview PREVIEW_SCRIPT PROGRAM FOLDER
      scripts/preview makes a picture of the folder's dialog at the window's size, and the
      dialog logs no error but the icon's (no icon is installed beside a development build).
"""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

import jsonschema

ARGS = sys.argv[2:]


def load(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def examples(folder):
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name, "user_context_data.json")
        if os.path.isfile(path):
            yield name, path


class Schema(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.schema_path, cls.examples_dir = ARGS
        cls.schema = load(cls.schema_path)
        cls.validator = jsonschema.Draft202012Validator(cls.schema)

    def test_is_a_valid_schema(self):
        jsonschema.Draft202012Validator.check_schema(self.schema)

    def test_every_example_passes(self):
        found = list(examples(self.examples_dir))
        self.assertTrue(found, "no examples in " + self.examples_dir)
        for name, path in found:
            with self.subTest(example=name):
                errors = [e.message for e in self.validator.iter_errors(load(path))]
                self.assertEqual(errors, [])

    def test_mistakes_are_flagged_where_they_are(self):
        text = lambda options: {"type": "text", "text": "t", "options": options}
        cases = [
            ("misspelt top-level key", {"elments": []}, []),
            ("misspelt text option", {"elements": [text({"fontsise": 12})]},
             ["elements", 0, "options"]),
            ("misspelt window option", {"options": {"backgroud": "red"}}, ["options"]),
            ("window size out of range", {"window_width": 40000}, ["window_width"]),
            ("size of the wrong type", {"window_height": "850"}, ["window_height"]),
            ("unknown kind", {"elements": [{"type": "Text"}]}, ["elements", 0, "type"]),
            ("element without a type", {"elements": [{"text": "t"}]}, ["elements", 0]),
            ("justify word", {"elements": [text({"justify": "middle"})]},
             ["elements", 0, "options", "justify"]),
            ("image address without a scheme",
             {"elements": [{"type": "image", "url": "example.org/a.png"}]},
             ["elements", 0, "url"]),
            ("negative reboot delay",
             {"elements": [{"type": "button", "action": "reboot", "options": {"timeout": -1}}]},
             ["elements", 0, "options", "timeout"]),
            ("nested row element",
             {"elements": [{"type": "horizontal_layout",
                            "elements": [{"type": "button", "txt": "Go"}]}]},
             ["elements", 0, "elements", 0]),
            ("translated text holding no string", {"title": {"en": "Restart", "de": 5}},
             ["title"]),
            ("translated text without entries",
             {"elements": [{"type": "button", "text": {}}]}, ["elements", 0, "text"]),
            ("countdown seconds as text", {"countdown": {"seconds": "300"}},
             ["countdown", "seconds"]),
            ("misspelt countdown action key",
             {"countdown": {"seconds": 60, "then": {"actoin": "close"}}}, ["countdown", "then"]),
            ("keyboard switch as a word", {"options": {"keyboard": "yes"}},
             ["options", "keyboard"]),
        ]
        for name, description, where in cases:
            with self.subTest(case=name):
                errors = list(self.validator.iter_errors(description))
                self.assertTrue(errors, "not flagged")
                self.assertIn(where, [list(e.absolute_path) for e in errors])


def png_size(path):
    with open(path, "rb") as file:
        header = file.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError(path + " is no PNG file")
    return struct.unpack(">II", header[16:24])


def folder_listing(folder):
    """Each file's name, size and time of change."""
    return sorted((entry.name, entry.stat().st_size, entry.stat().st_mtime_ns)
                  for entry in os.scandir(folder))


class Preview(unittest.TestCase):
    def test_saves_the_window_and_prints_the_errors(self):
        script, program, folder = ARGS
        description = load(os.path.join(folder, "user_context_data.json"))
        before = folder_listing(folder)
        with tempfile.TemporaryDirectory() as scratch:
            out = os.path.join(scratch, "preview.png")
            # The script's own waits end it, with limits scaled by the machine's load.
            run = subprocess.run([script, folder, out], capture_output=True, text=True,
                                 env=dict(os.environ, USER_CONTEXT_UI=program))
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            width, height = png_size(out)
        # The window at its size, and the window manager's frame around it.
        self.assertGreaterEqual(width, description.get("window_width") or 720)
        self.assertGreaterEqual(height, description.get("window_height") or 850)
        self.assertLess(width, (description.get("window_width") or 720) + 40)
        errors = [line for line in run.stdout.splitlines()
                  if line.startswith("ERROR:") and "icon file" not in line]
        self.assertEqual(errors, [])
        # The run happened in a scratch copy: the folder gets no answer and no download, and
        # keeps what an earlier run of the dialog there may have left.
        self.assertEqual(folder_listing(folder), before)
        self.assertTrue(re.search(r"^Saved .*preview\.png$", run.stdout, re.M))


if __name__ == "__main__":
    suite = {"schema": Schema, "preview": Preview}[sys.argv[1]]
    result = unittest.TextTestRunner(verbosity=2).run(
        unittest.defaultTestLoader.loadTestsFromTestCase(suite))
    sys.exit(0 if result.wasSuccessful() else 1)
