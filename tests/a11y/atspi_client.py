"""What Orca finds in the dialog: reads its accessible tree through AT-SPI (pyatspi, the
screen reader's own client), follows the focus through Tab, presses the answering button
through the action interface and reads the answer file.

Run on a private session bus with Debian's python3, which has python3-pyatspi:
    dbus-run-session -- /usr/bin/python3 atspi_client.py PROGRAM
It starts its own Xvfb with openbox. Every wait polls for what it waits for, up to a limit
far beyond what a slow machine needs.
"""
import json
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import pyatspi
from gi.repository import GLib

HERE = pathlib.Path(__file__).resolve().parent
# Every wait's limit grows with the machine's load, by the factor that the tests share.
LIMIT_SECONDS = 120 * max(1.0, float(os.environ.get("USER_CONTEXT_TEST_TIME_FACTOR") or 1))


def png(width, height):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\0" + b"\x20\x60\xa0" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def poll(what, check):
    """check()'s first true result, pumping AT-SPI's events meanwhile."""
    deadline = time.monotonic() + LIMIT_SECONDS
    while True:
        pump()
        try:
            found = check()
        except Exception:  # the tree is still being built: ask again
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting for {what}")
        time.sleep(0.05)


class Display:
    def __init__(self):
        # -noreset: the server stays as it is when its last client leaves, as the first wmctrl
        # below can before openbox has connected, instead of resetting while openbox starts.
        # Its output goes nowhere: a server left behind would hold the test's output open, and
        # CTest would wait for that to end.
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                      "1280x1024x24", "-nolisten", "tcp", "-noreset"],
                                     pass_fds=[write], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        self.openbox = None
        try:
            with os.fdopen(read) as numbers:
                self.name = ":" + numbers.readline().strip()
            if self.name == ":":
                raise AssertionError("Xvfb did not start")
            self.env = dict(os.environ, DISPLAY=self.name)
            openbox_log = tempfile.TemporaryFile()
            self.openbox = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                            stdin=subprocess.DEVNULL, stdout=openbox_log,
                                            stderr=subprocess.STDOUT)
            # An openbox that has ended will never answer: that ends the wait at once.
            poll("openbox", lambda: self.openbox.poll() is not None or subprocess.run(
                ["wmctrl", "-m"], env=self.env, capture_output=True).returncode == 0)
            if self.openbox.poll() is not None:
                openbox_log.seek(0)
                raise AssertionError("openbox ended: " + openbox_log.read().decode(errors="replace"))
        except BaseException:
            self.close()
            raise

    def announce_accessibility_bus(self):
        """Starts AT-SPI's bus launcher on this display, as a desktop does at log-in: it puts
        the bus's address on the root window, where the dialog looks for it."""
        subprocess.run(["dbus-update-activation-environment", f"DISPLAY={self.name}"],
                       check=True)
        pyatspi.Registry.getDesktop(0)
        poll("the AT_SPI_BUS property", lambda: b"AT_SPI_BUS(" in subprocess.run(
            ["xprop", "-root", "AT_SPI_BUS"], env=self.env, capture_output=True).stdout)

    def key(self, name):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", text], env=self.env, check=True)

    def close(self):
        for process in (self.openbox, self.xvfb):
            if process is not None:
                process.terminate()
                process.wait()


def find_dialog():
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        if application is not None and application.name == "user_context_ui":
            for window in application:
                if window.getRole() == pyatspi.ROLE_DIALOG and window.childCount > 0:
                    return window
    return None


def states(node):
    return set(node.getState().getStates())


def text(node):
    return node.queryText().getText(0, -1)


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


# What the dialog of dialog.json holds, in reading order: role, name, text, states it has,
# states it lacks.
EXPECTED = [
    (pyatspi.ROLE_LABEL, "Restart your computer", None, set(), set()),
    (pyatspi.ROLE_LABEL, "User name", None, set(), set()),
    (pyatspi.ROLE_ENTRY, "User name", "alice", {pyatspi.STATE_EDITABLE, pyatspi.STATE_FOCUSABLE,
                                               pyatspi.STATE_SINGLE_LINE}, {pyatspi.STATE_REQUIRED}),
    (pyatspi.ROLE_PASSWORD_TEXT, "PIN", "", {pyatspi.STATE_EDITABLE}, set()),
    (pyatspi.ROLE_ENTRY, "Ticket", "", {pyatspi.STATE_REQUIRED}, {pyatspi.STATE_INVALID_ENTRY}),
    (pyatspi.ROLE_CHECK_BOX, "Remind me later", None, {pyatspi.STATE_CHECKED}, set()),
    (pyatspi.ROLE_GROUPING, "When", None, set(), set()),
    (pyatspi.ROLE_COMBO_BOX, "Office", "Paris", {pyatspi.STATE_FOCUSABLE}, set()),
    (pyatspi.ROLE_ENTRY, "Note", "Two\nlines", {pyatspi.STATE_MULTI_LINE}, set()),
    (pyatspi.ROLE_IMAGE, "Company logo", None, set(), set()),
    (pyatspi.ROLE_PUSH_BUTTON, "Restart now", None, {pyatspi.STATE_ENABLED}, set()),
    (pyatspi.ROLE_PUSH_BUTTON, "Close", None, {pyatspi.STATE_ENABLED}, set()),
    (pyatspi.ROLE_PROGRESS_BAR, "Copying files", "40%", set(), {pyatspi.STATE_BUSY}),
    (pyatspi.ROLE_PROGRESS_BAR, "Waiting", "", {pyatspi.STATE_BUSY}, set()),
    (pyatspi.ROLE_STATUS_BAR, None, None, set(), set()),
]


def check_tree(dialog):
    check(dialog.name == "Restart needed", f"dialog named {dialog.name!r}")
    nodes = children(dialog)
    check(len(nodes) == len(EXPECTED),
          f"{len(nodes)} children: {[(n.getRoleName(), n.name) for n in nodes]}")
    for node, (role, name, value, has, lacks) in zip(nodes, EXPECTED):
        where = f"{node.getRoleName()} {node.name!r}"
        check(node.getRole() == role, f"{where}: role, expected {pyatspi.Role(role)}")
        if name is not None:
            check(node.name == name, f"{where}: name, expected {name!r}")
        if value is not None:
            check(text(node) == value, f"{where}: text {text(node)!r}, expected {value!r}")
        check(has <= states(node), f"{where}: lacks {has - states(node)}")
        check(not (lacks & states(node)), f"{where}: has {lacks & states(node)}")
    ticket = nodes[4]
    check(ticket.description == "A ticket number is needed", f"ticket: {ticket.description!r}")
    radios = children(nodes[6])
    check([(r.getRole(), r.name) for r in radios] ==
          [(pyatspi.ROLE_RADIO_BUTTON, "Tonight"), (pyatspi.ROLE_RADIO_BUTTON, "Tomorrow")],
          f"radio buttons {[(r.getRoleName(), r.name) for r in radios]}")
    check(pyatspi.STATE_CHECKED in states(radios[1]) and
          pyatspi.STATE_CHECKED not in states(radios[0]), "the chosen radio button")
    check(nodes[-1].name.startswith("Restarting in "), f"status bar {nodes[-1].name!r}")
    # The bar's value as a number within its range, beside the percentage of its text.
    value = nodes[12].queryValue()
    seen = (value.currentValue, value.minimumValue, value.maximumValue)
    check(seen == (40, 0, 100), f"progress value, minimum, maximum {seen}")
    return nodes


class Focus:
    """The names of the objects that gained the focus, in order, from AT-SPI's events."""

    def __init__(self):
        self.names = []
        pyatspi.Registry.registerEventListener(self.on_event, "object:state-changed:focused")

    def on_event(self, event):
        if event.detail1 == 1:
            self.names.append(event.source.name)


def press(node):
    action = node.queryAction()
    check(action.nActions == 1 and action.getName(0) == "press", "the button's action")
    action.doAction(0)


def main():
    program = sys.argv[1]
    display = Display()
    try:
        run(program, display)
    finally:
        display.close()


def run(program, display):
    display.announce_accessibility_bus()
    folder = pathlib.Path(tempfile.mkdtemp(prefix="atspi-"))
    # The dialog takes an agent's commands on its standard input, its heading named by an id.
    description = json.loads((HERE / "dialog.json").read_text())
    description["updates"] = "stdin"
    description["elements"][0]["id"] = "heading"
    (folder / "user_context_data.json").write_text(json.dumps(description))
    (folder / "logo.png").write_bytes(png(40, 20))
    dialog_process = subprocess.Popen([program], cwd=folder, env=display.env,
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)

    def send(command):
        """One command on the dialog's update channel, as an agent sends it."""
        dialog_process.stdin.write(json.dumps(command) + "\n")
        dialog_process.stdin.flush()

    try:
        focus = Focus()
        dialog = poll("the dialog on the accessibility bus", find_dialog)
        nodes = check_tree(dialog)

        # The agent's changes reach the tree: a text's new name, its leaving the screen and
        # coming back, a text added after it in its place.
        heading = nodes[0]
        send({"element": "heading", "text": "Restart your computer now"})
        poll("the heading's new name", lambda: heading.name == "Restart your computer now")
        send({"element": "heading", "visible": False})
        poll("the heading hidden", lambda: pyatspi.STATE_SHOWING not in states(heading))
        send({"element": "heading", "visible": True})
        poll("the heading shown again", lambda: pyatspi.STATE_SHOWING in states(heading))
        send({"add": [{"type": "text", "text": "Save your work first"}], "after": "heading"})
        poll("the added text after the heading",
             lambda: [(n.getRole(), n.name) for n in children(dialog)[:3]] ==
             [(pyatspi.ROLE_LABEL, "Restart your computer now"),
              (pyatspi.ROLE_LABEL, "Save your work first"), (pyatspi.ROLE_LABEL, "User name")])

        # Tab moves through the fields; each step is told as a focus event.
        for expected in ["User name", "PIN", "Ticket"]:
            display.key("Tab")
            poll(f"focus on {expected!r}", lambda: focus.names and focus.names[-1] == expected)

        # The answering button refuses while the ticket is empty: the ticket turns invalid and
        # takes the focus.
        restart = nodes[10]
        display.key("Tab")
        poll("focus on the checkbox", lambda: focus.names[-1] == "Remind me later")
        press(restart)
        ticket = nodes[4]
        poll("the ticket's invalid state", lambda: pyatspi.STATE_INVALID_ENTRY in states(ticket))
        poll("focus back on the ticket", lambda: focus.names[-1] == "Ticket")
        display.type("T-42")
        poll("the typed ticket", lambda: text(ticket) == "T-42")
        poll("the ticket's valid state",
             lambda: pyatspi.STATE_INVALID_ENTRY not in states(ticket))

        press(restart)
        answer_file = folder / "answer.json"
        poll("answer.json", lambda: dialog_process.poll() is not None)
        answer = json.loads(answer_file.read_text())
        check(answer["restart"] == "now" and answer["ticket"] == "T-42" and answer["pin"] == "1234",
              f"answer {answer}")
        check(dialog_process.returncode == 0, f"exit status {dialog_process.returncode}")
        print("the tree, the focus, the press and the answer as expected")
    finally:
        if dialog_process.poll() is None:
            dialog_process.kill()
        print(dialog_process.communicate()[0])


if __name__ == "__main__":
    main()
