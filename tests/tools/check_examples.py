"""Checks of the authors' tools: the description schema and the preview.

  check_examples.py schema SCHEMA EXAMPLES_DIR
      The schema is a valid 2020-12 schema, every example passes it, and the descriptions that
      hold an author's usual mistakes fail it at the place of the mistake.
  check_examples.py strict-schema SCHEMA EXAMPLES_DIR CHECK_SCHEMA_JS NODE_MODULES
      ajv (tests/tools/ajv, installed in NODE_MODULES) compiles the schema in strict mode
      without a warning and gives the verdicts of jsonschema on the examples and the mistakes.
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


def mistakes():
    """An author's usual mistakes: (name, description, the path where a validator flags it)."""
    text = lambda options: {"type": "text", "text": "t", "options": options}
    return [
        ("misspelt top-level key", {"elments": []}, []),
        ("misspelt text option", {"elements": [text({"fontsise": 12})]},
         ["elements", 0, "options"]),
        ("misspelt window option", {"options": {"backgroud": "red"}}, ["options"]),
        ("window size out of range", {"window_width": -40000}, ["window_width"]),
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
        ("translated placeholder holding no string",
         {"elements": [{"type": "input", "options": {"placeholder": {"en": 1}}}]},
         ["elements", 0, "options", "placeholder"]),
        ("translated countdown text without entries",
         {"countdown": {"seconds": 60, "text": {}}}, ["countdown", "text"]),
        ("countdown seconds as text", {"countdown": {"seconds": "300"}},
         ["countdown", "seconds"]),
        ("misspelt countdown action key",
         {"countdown": {"seconds": 60, "then": {"actoin": "close"}}}, ["countdown", "then"]),
        ("keyboard switch as a word", {"options": {"keyboard": "yes"}},
         ["options", "keyboard"]),
        ("default button switch as a word",
         {"elements": [{"type": "button", "default": "yes"}]}, ["elements", 0, "default"]),
        ("input name of no scalar", {"elements": [{"type": "input", "name": {"a": 1}}]},
         ["elements", 0, "name"]),
        ("input text as a list", {"elements": [{"type": "input", "value": ["a"]}]},
         ["elements", 0, "value"]),
        ("text area text as a switch", {"elements": [{"type": "textarea", "value": True}]},
         ["elements", 0, "value"]),
        ("checkbox name as a list", {"elements": [{"type": "checkbox", "name": ["n"]}]},
         ["elements", 0, "name"]),
    ]


def pointer(path):
    """A validator's path of keys and indexes as a JSON pointer."""
    return "".join("/" + str(part).replace("~", "~0").replace("/", "~1") for part in path)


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

    def test_every_shown_text_takes_a_translation(self):
        shown = {"en": "Later", "de": "Sp\u00e4ter"}
        description = {
            "title": shown, "status_label": shown,
            "countdown": {"seconds": 60, "text": shown},
            "elements": [
                {"type": "text", "text": shown}, {"type": "button", "text": shown},
                {"type": "checkbox", "text": shown},
                {"type": "input", "options": {"placeholder": shown, "message": shown}},
                {"type": "choice", "values": [{"answer": "later", "text": shown}],
                 "options": {"message": shown}}]}
        self.assertEqual([e.message for e in self.validator.iter_errors(description)], [])

    def test_mistakes_are_flagged_where_they_are(self):
        for name, description, where in mistakes():
            with self.subTest(case=name):
                errors = list(self.validator.iter_errors(description))
                self.assertTrue(errors, "not flagged")
                self.assertIn(where, [list(e.absolute_path) for e in errors])


class StrictSchema(unittest.TestCase):
    """ajv in strict mode: the schema compiles without a warning, and ajv and jsonschema give
    the same verdicts on the examples and the mistakes, each mistake flagged at its place."""

    @classmethod
    def setUpClass(cls):
        cls.schema_path, cls.examples_dir, script, node_modules = ARGS
        cls.schema = load(cls.schema_path)
        cls.documents = [(name, load(path)) for name, path in examples(cls.examples_dir)]
        cls.documents += [(name, description) for name, description, _ in mistakes()]
        run = subprocess.run(["node", script, cls.schema_path], capture_output=True, text=True,
                             input=json.dumps([d for _, d in cls.documents]), timeout=120,
                             env=dict(os.environ, NODE_PATH=node_modules))
        cls.ajv = json.loads(run.stdout) if run.stdout else {"problems": [run.stderr]}

    def test_compiles_without_a_warning(self):
        self.assertEqual(self.ajv["problems"], [])

    def test_gives_the_verdicts_of_jsonschema(self):
        validator = jsonschema.Draft202012Validator(self.schema)
        self.assertEqual(len(self.ajv["verdicts"]), len(self.documents))
        for (name, document), ajv_paths in zip(self.documents, self.ajv["verdicts"]):
            with self.subTest(document=name):
                paths = [pointer(e.absolute_path) for e in validator.iter_errors(document)]
                self.assertEqual(bool(ajv_paths), bool(paths), (ajv_paths, paths))

    def test_flags_each_mistake_where_it_is(self):
        verdicts = self.ajv["verdicts"][-len(mistakes()):]
        for (name, _, where), ajv_paths in zip(mistakes(), verdicts):
            with self.subTest(case=name):
                self.assertIn(pointer(where), ajv_paths)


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
    suite = {"schema": Schema, "strict-schema": StrictSchema, "preview": Preview}[sys.argv[1]]
    result = unittest.TextTestRunner(verbosity=2).run(
        unittest.defaultTestLoader.loadTestsFromTestCase(suite))
    sys.exit(0 if result.wasSuccessful() else 1)
