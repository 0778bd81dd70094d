#!/usr/bin/env python3
"""Start-up benchmark of the dialog: time to ready, time to exit and peak memory.

Each run starts a program in a fresh temporary folder on a private Xvfb display managed by
openbox, notes when the program prints its ready line (its last log line before the event
loop), closes the window at once through the window manager (wmctrl -c, which openbox turns
into WM_DELETE_WINDOW), and waits for the exit. Peak memory is the process's VmHWM, read from
/proc every few milliseconds until it exits: wait4's ru_maxrss would count the pages of this
Python process that the child holds between fork and exec.

Per workload three programs run, interleaved run by run: our dialog, the toolkit's floor (a
wish script that makes the same widgets, see workloads.py) and the bare start of Tk.
"""

import argparse
import http.server
import json
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # keeps bench/ free of a __pycache__ folder
import workloads  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
READY_MARKS = ("canvas: ", "vertical_scrollbar forget", "horizontal_scrollbar forget")
CLOSE_RETRY_SECONDS = 1.0
RUN_LIMIT_SECONDS = 120
POLL_SECONDS = 0.002
last_cpu_seconds = 0.0  # the processor time of run_once's last program, user and system


class Display:
    """A private Xvfb with openbox, for the whole benchmark."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1200x24",
             "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip())
        self.openbox = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while subprocess.run(["wmctrl", "-m"], env=self.env, capture_output=True).returncode:
            if time.monotonic() > deadline:
                raise RuntimeError("openbox did not start")
            time.sleep(0.05)

    def close(self):
        for process in (self.openbox, self.xvfb):
            process.terminate()
            process.wait()


class PictureServer:
    """Serves the benchmark's picture on the loopback interface."""

    def __init__(self, picture):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", str(len(picture)))
                self.end_headers()
                self.wfile.write(picture)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/picture.png"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()


def run_once(command, description, display, picture, title):
    """One run in a new folder: (seconds to ready, seconds to exit, peak KiB, log lines)."""
    with tempfile.TemporaryDirectory(prefix="bench-") as folder:
        workloads.write_description(os.path.join(folder, "user_context_data.json"), description)
        with open(os.path.join(folder, workloads.PICTURE), "wb") as out:
            out.write(picture)
        for name, text in command.get("files", {}).items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
                out.write(text)
        start = time.perf_counter()
        process = subprocess.Popen(command["argv"], cwd=folder, env=display.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        ready = None
        closed_at = None
        lines = []
        pending = b""
        peak = 0
        stream = process.stdout.fileno()
        while True:
            waiting = select.select([stream], [], [], POLL_SECONDS)[0]
            now = time.perf_counter()
            peak = max(peak, high_water_mark(process.pid))
            if waiting:
                chunk = os.read(stream, 65536)
                if not chunk:
                    break
                pending += chunk
                *complete, pending = pending.split(b"\n")
                for line in complete:
                    text = line.decode("utf-8", "replace")
                    lines.append(text)
                    if "mainloop finished" in text:
                        closed_at = closed_at or now
                    elif (text == "ready" or any(mark in text for mark in READY_MARKS)) \
                            and closed_at is None:
                        ready = now - start
            # A close sent before openbox manages the window is lost: send it again.
            if ready is not None and command["close"] and (
                    closed_at is None or now - closed_at > CLOSE_RETRY_SECONDS):
                subprocess.run(["wmctrl", "-F", "-c", title], env=display.env,
                               capture_output=True)
                closed_at = now
            if now - start > RUN_LIMIT_SECONDS:
                process.kill()
                raise RuntimeError(f"{command['name']} did not end: {lines[-5:]}")
        global last_cpu_seconds
        _, status, usage = os.wait4(process.pid, 0)
        last_cpu_seconds = usage.ru_utime + usage.ru_stime
        ended = time.perf_counter() - start
        process.returncode = status
        process.stdout.close()
        if ready is None:
            raise RuntimeError(f"{command['name']} gave no ready line: {lines[-5:]}")
        return ready, ended, peak, lines


def high_water_mark(pid):
    """The process's peak resident memory so far in KiB; 0 once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def unknown_kinds(program, display, picture):
    """The element kinds that the built program does not know yet."""
    kinds = ["text", "button", "image", "horizontal", "vertical", "horizontal_layout", "input"]
    description = {"title": workloads.TITLE, "elements": [{"type": kind} for kind in kinds]}
    command = {"name": "probe", "argv": [program], "close": True}
    *_, lines = run_once(command, description, display, picture, workloads.TITLE)
    return [kind for kind in kinds if any(line.endswith(f"Unknown type {kind}") for line in lines)]


def summary(values):
    values = sorted(values)
    return {"median": statistics.median(values), "min": values[0], "max": values[-1]}


def measure(name, description, program, runs, display, picture, unknown):
    floor = workloads.floor_script(description, unknown)
    title = description.get("title", "VORQ")
    commands = [
        {"name": "ours", "argv": [program], "close": True},
        {"name": "floor", "argv": ["wish", "floor.tcl"], "close": True,
         "files": {"floor.tcl": floor}},
        {"name": "bare", "argv": ["tclsh", "bare.tcl"], "close": False,
         "files": {"bare.tcl": workloads.BARE_TK}},
    ]
    samples = {c["name"]: {"ready": [], "exit": [], "rss": []} for c in commands}
    for run in range(runs + 1):
        for command in commands:
            ready, ended, rss, _ = run_once(command, description, display, picture, title)
            if run == 0:
                continue  # warms the caches: fonts, the page cache, the linker's
            samples[command["name"]]["ready"].append(ready)
            samples[command["name"]]["exit"].append(ended)
            samples[command["name"]]["rss"].append(rss)
    result = {"workload": name, "elements": workloads.count_elements(
        description.get("elements", [])), "runs": runs}
    for program_name, values in samples.items():
        result[program_name] = {key: summary(v) for key, v in values.items()}
    print(f"{name}: ready ours {result['ours']['ready']['median'] * 1000:.1f} ms, "
          f"floor {result['floor']['ready']['median'] * 1000:.1f} ms, "
          f"bare {result['bare']['ready']['median'] * 1000:.1f} ms", file=sys.stderr)
    return result


def milliseconds(s):
    return f"{s['median'] * 1000:.1f} ({s['min'] * 1000:.1f}–{s['max'] * 1000:.1f})"


def mebibytes(s):
    return f"{s['median'] / 1024:.1f} ({s['min'] / 1024:.1f}–{s['max'] / 1024:.1f})"


def table(results, unknown):
    out = ["| Workload | Elements | Program | Ready, ms | Exit, ms | Peak RSS, MiB | "
           "Ready ÷ floor | RSS ÷ floor | Ready ÷ bare Tk | RSS ÷ bare Tk |",
           "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|"]
    for r in results:
        for name in ("ours", "floor", "bare"):
            s = r[name]
            ratios = []
            for reference in ("floor", "bare"):
                for key in ("ready", "rss"):
                    ratios.append(f"{s[key]['median'] / r[reference][key]['median']:.2f}")
            label = {"ours": "ours", "floor": "floor (wish)", "bare": "bare Tk"}[name]
            out.append(f"| {r['workload']} | {r['elements']} | {label} | "
                       f"{milliseconds(s['ready'])} | {milliseconds(s['exit'])} | "
                       f"{mebibytes(s['rss'])} | " + " | ".join(ratios) + " |")
    text = "\n".join(out) + "\n\nMedian (min–max) of the runs noted in results.json.\n"
    if unknown:
        text += ("\nKinds that the measured build did not know yet, shown by both programs as "
                 "the failure label \"Unknown type ...\": " + ", ".join(unknown) + ".\n")
    return text


def plot(results, folder):
    rows = [r for r in results if r["workload"].startswith("mixed")]
    if not rows:
        return
    data = os.path.join(folder, "plot.dat")
    with open(data, "w") as out:
        for r in rows:
            out.write(f"{r['elements']} {r['ours']['ready']['median'] * 1000:.2f} "
                      f"{r['floor']['ready']['median'] * 1000:.2f}\n")
    if not shutil.which("gnuplot"):
        print("gnuplot is missing: no plot", file=sys.stderr)
        return
    script = f"""set terminal png size 800,500
set output '{os.path.join(folder, "plot.png")}'
set title 'Time to ready against the number of elements (median)'
set xlabel 'elements'
set ylabel 'time to ready, ms'
set logscale xy
set key left top
set grid
plot '{data}' using 1:2 with linespoints title 'ours', \\
     '{data}' using 1:3 with linespoints title 'floor (wish)'
"""
    subprocess.run(["gnuplot"], input=script.encode(), check=True)
    os.remove(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build-bench", "user_context_ui"))
    parser.add_argument("--runs", type=int, default=11, help="runs per program and workload")
    parser.add_argument("--large-runs", type=int, default=5, help="runs for 10,000 elements")
    parser.add_argument("--out", default=HERE, help="folder for results.md/json and plot.png")
    parser.add_argument("--only", nargs="*", help="workload names to run")
    args = parser.parse_args()

    picture = workloads.png()
    display = Display()
    server = PictureServer(picture)
    try:
        unknown = unknown_kinds(args.program, display, picture)
        known = {"text", "button", "image", "horizontal", "vertical", "horizontal_layout",
                 "input"} - set(unknown)
        with open(os.path.join(ROOT, "examples", "typical", "user_context_data.json")) as f:
            typical = json.load(f)
        plan = [("typical", typical, args.runs),
                ("mixed-100", workloads.mixed(100, known), args.runs),
                ("mixed-1000", workloads.mixed(1000, known), args.runs),
                ("mixed-10000", workloads.mixed(10000, known), args.large_runs),
                ("url-image", workloads.url_image(server.url), args.runs)]
        results = []
        for name, description, runs in plan:
            if args.only and name not in args.only:
                continue
            results.append(measure(name, description, args.program, runs, display, picture,
                                   unknown))
    finally:
        server.close()
        display.close()

    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "results.json"), "w") as out:
        json.dump({"unknown_kinds": unknown, "results": results}, out, indent=1)
    with open(os.path.join(args.out, "results.md"), "w") as out:
        out.write(table(results, unknown))
    plot(results, args.out)
    print(table(results, unknown))


if __name__ == "__main__":
    main()
