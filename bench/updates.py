#!/usr/bin/env python3
"""The update channel under a burst: 1,000 commands (status and title changes in turn) written
to the dialog's standard input as fast as the pipe takes them. Measures, per run, the time from
the first byte written until the log shows the last command applied and until the window then
answers a ping (the loop is idle again), and the longest that the window took to answer a
_NET_WM_PING while the commands arrived (updates_probe.cpp sends them back to back).

Usage: bench/updates.py --program build/user_context_ui [--runs 5] [--commands 1000]
       bench/updates.py --program "/usr/lib/wine/wine64 PATH/user_context_ui.exe"  (WINEPREFIX
       set: the Windows program under Wine)
"""

import argparse
import json
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bench import Display  # noqa: E402  the start-up benchmark's Xvfb with openbox


def build_probe(folder):
    probe = os.path.join(folder, "updates_probe")
    subprocess.run(["c++", "-O2", "-std=c++20", os.path.join(HERE, "updates_probe.cpp"),
                    "-lX11", "-o", probe], check=True)
    return probe


class Log:
    """The program's standard output, each line with the monotonic time it was read."""

    def __init__(self, stream):
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            with self.cond:
                self.lines.append((time.monotonic(), raw.decode(errors="replace").rstrip("\n")))
                self.cond.notify_all()

    def wait_for(self, text, limit=60):
        end = time.monotonic() + limit
        with self.cond:
            while True:
                for stamp, line in self.lines:
                    if text in line:
                        return stamp
                left = end - time.monotonic()
                if left <= 0:
                    raise RuntimeError("no log line with %r" % text)
                self.cond.wait(left)


def find_window(display, title, limit=30):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % title],
                               env=dict(os.environ, DISPLAY=display),
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.05)
    raise RuntimeError("no window %r" % title)


def one_run(program, display, probe, commands):
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "user_context_data.json"), "w") as f:
            json.dump({"title": "Bench", "updates": "stdin", "elements": [
                {"type": "text", "text": "Installing"},
                {"type": "input", "name": "office", "value": "Room 4"}]}, f)
        env = dict(os.environ, DISPLAY=display)
        dialog = subprocess.Popen(program, cwd=folder, env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        log = Log(dialog.stdout)
        log.wait_for("updates: reading standard input")
        window = find_window(display, "Bench")
        pinger = subprocess.Popen([probe, window], env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        time.sleep(0.3)  # answers of the idle window first
        lines = []
        for i in range(1, commands + 1):
            if i % 2:
                lines.append(json.dumps({"status": "Step %d of %d" % (i, commands)}))
            else:
                lines.append(json.dumps({"title": "Bench %d" % i}))
        data = ("\n".join(lines) + "\n").encode()
        start = time.monotonic()
        dialog.stdin.write(data)
        dialog.stdin.flush()
        written = time.monotonic()
        applied = log.wait_for("INFO:root:update %d: " % commands)
        time.sleep(0.3)
        pinger.stdin.close()
        answers = []
        for line in pinger.stdout:
            sent_us, took_us = map(int, line.split())
            answers.append((sent_us / 1e6, took_us / 1e3))
        pinger.wait()
        dialog.stdin.write(b'{"end": true}\n')
        dialog.stdin.flush()
        dialog.wait(timeout=30)
        idle = min(sent + took / 1e3 for sent, took in answers if sent >= applied)
        during = [took for sent, took in answers if start <= sent <= applied]
        before = [took for sent, took in answers if sent < start]
        # The longest wait of a ping sent while the commands arrived, counting one still
        # unanswered when the burst began.
        return {
            "write_ms": (written - start) * 1e3,
            "applied_ms": (applied - start) * 1e3,
            "idle_ms": (idle - start) * 1e3,
            "longest_answer_ms": max(during + [0.0]),
            "answers_during": len(during),
            "idle_longest_answer_ms": max(before + [0.0]),
        }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--commands", type=int, default=1000)
    args = parser.parse_args()
    args.program = shlex.split(args.program)
    args.program[-1] = os.path.abspath(args.program[-1])
    screen = Display()
    display = screen.env["DISPLAY"]
    try:
        with tempfile.TemporaryDirectory() as tools:
            probe = build_probe(tools)
            one_run(args.program, display, probe, args.commands)  # warms the caches
            runs = [one_run(args.program, display, probe, args.commands)
                    for _ in range(args.runs)]
    finally:
        screen.close()
    print("%d commands, %d runs: median (min-max)" % (args.commands, args.runs))
    for key in runs[0]:
        values = [run[key] for run in runs]
        print("  %-24s %8.1f (%.1f-%.1f)" % (key, statistics.median(values), min(values),
                                              max(values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
