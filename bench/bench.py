#!/usr/bin/env python3
"""Start-up benchmark of the dialog: time to ready, time to exit and peak memory.

Each run starts a program in a fresh temporary folder on a private Xvfb display managed by
openbox, notes when the program prints its ready line (its last log line before the event
loop), closes the window at once through the window manager (wmctrl -c, which openbox turns
into WM_DELETE_WINDOW), and waits for the exit. Peak memory is the process's VmHWM, read from
/proc every few milliseconds until it exits: wait4's ru_maxrss would count the pages of this
Python process that the child holds between fork and exec.

Per workload four programs run, interleaved run by run in a turning order: our dialog, the
toolkit's floor (a wish script that makes the same widgets, see workloads.py), the same dialog
in Python with tkinter (peer_tkinter.py) and the bare start of Tk. Each locale is measured on
its own, and in two kinds of run: a user's first run, with a new empty cache folder
(XDG_CACHE_HOME) and home, and the later runs, which keep the folder that the first one filled
(the program keeps libX11's Compose cache there). Run as root, the programs run as an
unprivileged user (nobody), since libX11 keeps no Compose cache for root.
"""

import argparse
import http.server
import json
import os
import platform
import pwd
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
PEER = os.path.join(HERE, "peer_tkinter.py")
READY_MARKS = ("canvas: ", "vertical_scrollbar forget", "horizontal_scrollbar forget")
CLOSE_RETRY_SECONDS = 1.0
RUN_LIMIT_SECONDS = 120
POLL_SECONDS = 0.002
OUTPUTS = ("results.md", "results.json", "plot.png")
PROGRAMS = ("ours", "floor", "peer", "bare")
LABELS = {"ours": "ours", "floor": "floor (wish)", "peer": "peer (tkinter)", "bare": "bare Tk"}
MODES = {"first": "first run", "later": "later runs"}
# What each measured figure is held to: (workload, locale, cache, reference, at most).
TARGETS = (("typical", "C.UTF-8", "later", "floor", 0.75),
           ("typical", "C.UTF-8", "later", "peer", 0.6),
           ("mixed-1000", "C.UTF-8", "later", "floor", 0.9),
           ("mixed-10000", "C.UTF-8", "later", "floor", 1.0))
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


class Account:
    """The user that runs the programs: this one, or an unprivileged one when this is root."""

    def __init__(self, name):
        self.switch = os.geteuid() == 0
        entry = pwd.getpwnam(name) if self.switch else pwd.getpwuid(os.geteuid())
        self.name, self.uid, self.gid = entry.pw_name, entry.pw_uid, entry.pw_gid

    def own(self, path):
        if self.switch:
            os.chown(path, self.uid, self.gid)

    def popen_options(self):
        return {"user": self.uid, "group": self.gid, "extra_groups": []} if self.switch else {}

    def folder(self, parent, prefix):
        path = tempfile.mkdtemp(prefix=prefix, dir=parent)
        self.own(path)
        return path


class Home:
    """A home and an empty cache folder of the account's own, as a user has before the first
    run of any program."""

    def __init__(self, account, parent):
        self.path = account.folder(parent, "home-")
        self.cache = os.path.join(self.path, ".cache")
        os.mkdir(self.cache, 0o700)
        account.own(self.cache)

    def environment(self, env, locale):
        env = {k: v for k, v in env.items()
               if not k.startswith("LC_") and k not in ("LANGUAGE", "XCOMPOSECACHE")}
        env.update(LANG=locale, HOME=self.path, XDG_CACHE_HOME=self.cache)
        return env

    def compose_cache_files(self):
        folder = os.path.join(self.cache, "user_context_ui", "compose")
        return os.listdir(folder) if os.path.isdir(folder) else []

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def run_once(command, description, display, picture, title, env=None, account=None):
    """One run in a new folder: (seconds to ready, seconds to exit, peak KiB, log lines)."""
    with tempfile.TemporaryDirectory(prefix="bench-") as folder:
        if account:
            account.own(folder)
        workloads.write_description(os.path.join(folder, "user_context_data.json"), description)
        with open(os.path.join(folder, workloads.PICTURE), "wb") as out:
            out.write(picture)
        for name, text in command.get("files", {}).items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
                out.write(text)
        start = time.perf_counter()
        process = subprocess.Popen(command["argv"], cwd=folder, env=env or display.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   **(account.popen_options() if account else {}))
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


def unknown_kinds(program, display, picture, env=None, account=None):
    """The element kinds that the built program does not know yet."""
    kinds = ["text", "button", "image", "horizontal", "vertical", "horizontal_layout", "input"]
    description = {"title": workloads.TITLE, "elements": [{"type": kind} for kind in kinds]}
    command = {"name": "probe", "argv": [program], "close": True}
    *_, lines = run_once(command, description, display, picture, workloads.TITLE, env, account)
    return [kind for kind in kinds if any(line.endswith(f"Unknown type {kind}") for line in lines)]


def summary(values):
    values = sorted(values)
    return {"median": statistics.median(values), "min": values[0], "max": values[-1]}


class Setup:
    """What every measurement shares: the display, the programs, the account that runs them
    and the folder for their homes."""

    def __init__(self, args, display, picture, account, scratch):
        self.program = args.program
        self.peer_python = args.peer_python
        self.display = display
        self.picture = picture
        self.account = account
        self.scratch = scratch
        self.unknown = []

    def commands(self, description):
        return [
            {"name": "ours", "argv": [self.program], "close": True},
            {"name": "floor", "argv": ["wish", "floor.tcl"], "close": True,
             "files": {"floor.tcl": workloads.floor_script(description, self.unknown)}},
            {"name": "peer", "argv": [self.peer_python, PEER, *self.unknown], "close": True},
            {"name": "bare", "argv": ["tclsh", "bare.tcl"], "close": False,
             "files": {"bare.tcl": workloads.BARE_TK}},
        ]


def measure(name, description, runs, modes, locale, setup):
    """Every program `runs` times (after one run that warms the caches) in each kind of run,
    interleaved: one result per kind of run."""
    commands = setup.commands(description)
    title = description.get("title", "VORQ")
    kept = {c["name"]: Home(setup.account, setup.scratch) for c in commands}
    samples = {mode: {c["name"]: {"ready": [], "exit": [], "rss": []} for c in commands}
               for mode in modes}
    try:
        for run in range(runs + 1):
            turn = run % len(commands)  # no program always follows the same one
            for mode in modes:
                for command in commands[turn:] + commands[:turn]:
                    home = kept[command["name"]] if mode == "later" else \
                        Home(setup.account, setup.scratch)
                    try:
                        ready, ended, rss, _ = run_once(
                            command, description, setup.display, setup.picture, title,
                            home.environment(setup.display.env, locale), setup.account)
                    finally:
                        if mode == "first":
                            home.remove()
                    if run == 0:
                        continue  # warms the caches: fonts, the page cache, the linker's
                    values = samples[mode][command["name"]]
                    values["ready"].append(ready)
                    values["exit"].append(ended)
                    values["rss"].append(rss)
        cache_written = bool(kept["ours"].compose_cache_files())
    finally:
        for home in kept.values():
            home.remove()
    results = []
    for mode in modes:
        result = {"workload": name, "elements": workloads.count_elements(
            description.get("elements", [])), "runs": runs, "locale": locale, "cache": mode,
            "compose_cache_written": cache_written}
        for program_name, values in samples[mode].items():
            result[program_name] = {key: summary(v) for key, v in values.items()}
        print(f"{name}, {locale}, {MODES[mode]}: ready " + ", ".join(
            f"{p} {result[p]['ready']['median'] * 1000:.1f} ms" for p in PROGRAMS),
            file=sys.stderr)
        results.append(result)
    return results


def milliseconds(s):
    return f"{s['median'] * 1000:.1f} ({s['min'] * 1000:.1f}–{s['max'] * 1000:.1f})"


def mebibytes(s):
    return f"{s['median'] / 1024:.1f} ({s['min'] / 1024:.1f}–{s['max'] / 1024:.1f})"


def ratio(result, program, reference, key="ready"):
    return result[program][key]["median"] / result[reference][key]["median"]


def find(results, workload, locale, mode):
    for r in results:
        if (r["workload"], r["locale"], r["cache"]) == (workload, locale, mode):
            return r
    return None


def targets_table(results):
    out = ["| Target | Result | First run |", "|---|---|---|"]
    for workload, locale, mode, reference, limit in TARGETS:
        r = find(results, workload, locale, mode)
        if r is None:
            continue
        value = ratio(r, "ours", reference)
        first = find(results, workload, locale, "first")
        out.append(f"| {workload}, {locale}, {MODES[mode]}: ours ≤ {limit} × "
                   f"{LABELS[reference]} | {'met' if value <= limit else 'not met'}: "
                   f"{value:.2f} | "
                   + (f"{ratio(first, 'ours', reference):.2f}" if first else "not measured")
                   + " |")
    return "\n".join(out) + "\n" if len(out) > 2 else ""


def table(results, unknown, machine=None):
    out = []
    if machine:
        out += [f"Measured {machine['date']} on {machine['commit']}: {machine['command']}",
                "",
                f"Machine: {machine['nproc']} processors ({machine['cpu']}), load average "
                f"{machine['load_before']} before and {machine['load_after']} after; the "
                f"programs ran as {machine['user']}; peer: {machine['peer_python']}.", ""]
    out += ["| Workload | Elements | Locale | Run | Program | Ready, ms | Exit, ms | "
            "Peak RSS, MiB | Ready ÷ floor | Ready ÷ peer | RSS ÷ floor | RSS ÷ peer |",
            "|---|---:|---|---|---|---:|---:|---:|---:|---:|---:|---:|"]
    for r in results:
        for name in PROGRAMS:
            s = r[name]
            ratios = [f"{ratio(r, name, reference, key):.2f}"
                      for key in ("ready", "rss") for reference in ("floor", "peer")]
            out.append(f"| {r['workload']} | {r['elements']} | {r['locale']} | "
                       f"{MODES[r['cache']]} | {LABELS[name]} | {milliseconds(s['ready'])} | "
                       f"{milliseconds(s['exit'])} | {mebibytes(s['rss'])} | "
                       + " | ".join(ratios) + " |")
    text = "\n".join(out) + "\n\nMedian (min–max) of the runs noted in results.json.\n"
    if any(not r["compose_cache_written"] for r in results):
        text += ("\nOur program wrote no Compose cache in the later runs of: " + ", ".join(
            sorted({f"{r['workload']} ({r['locale']})" for r in results
                    if not r["compose_cache_written"]})) + ".\n")
    targets = targets_table(results)
    if targets:
        text += "\n" + targets
    if unknown:
        text += ("\nKinds that the measured build did not know yet, shown by every program as "
                 "the failure label \"Unknown type ...\": " + ", ".join(unknown) + ".\n")
    return text


def plot(results, folder):
    rows = [r for r in results if r["workload"].startswith("mixed")
            and (r["locale"], r["cache"]) == (results[0]["locale"], "later")]
    if not rows:
        return
    data = os.path.join(folder, "plot.dat")
    with open(data, "w") as out:
        for r in rows:
            out.write(f"{r['elements']} " + " ".join(
                f"{r[p]['ready']['median'] * 1000:.2f}" for p in ("ours", "floor", "peer"))
                + "\n")
    if not shutil.which("gnuplot"):
        print("gnuplot is missing: no plot", file=sys.stderr)
        return
    script = f"""set terminal png size 800,500
set output '{os.path.join(folder, "plot.png")}'
set title 'Time to ready against the number of elements (median, {rows[0]["locale"]})'
set xlabel 'elements'
set ylabel 'time to ready, ms'
set logscale xy
set key left top
set grid
plot '{data}' using 1:2 with linespoints title 'ours', \\
     '{data}' using 1:3 with linespoints title 'floor (wish)', \\
     '{data}' using 1:4 with linespoints title 'peer (tkinter)'
"""
    subprocess.run(["gnuplot"], input=script.encode(), check=True)
    os.remove(data)


def available_locales():
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    return {name.lower().replace("-", "") for name in listed}


def default_locales():
    known = available_locales()
    return [name for name in ("C.UTF-8", "de_DE.UTF-8")
            if name.lower().replace("-", "") in known]


def default_peer_python():
    for python in ("/usr/bin/python3", sys.executable):
        if subprocess.run([python, "-c", "import tkinter"], capture_output=True).returncode == 0:
            return python
    return "/usr/bin/python3"


def machine_facts(args, account):
    cpu = platform.processor() or "unknown"
    try:
        with open("/proc/cpuinfo") as info:
            cpu = next((line.split(":", 1)[1].strip() for line in info
                        if line.startswith("model name")), cpu)
    except OSError:
        pass
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip() or "unknown"
    # The results of an earlier run don't make the measured tree another one.
    changed = subprocess.run(["git", "-C", ROOT, "status", "--porcelain", "--untracked-files=no",
                              "--", ".", *(f":(exclude)bench/{name}" for name in OUTPUTS)],
                             capture_output=True, text=True).stdout.strip()
    if changed:
        commit += " with uncommitted changes"
    version = subprocess.run([args.peer_python, "--version"], capture_output=True,
                             text=True).stdout.strip()
    return {"date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), "commit": commit,
            "command": os.environ.get("BENCH_COMMAND") or " ".join(sys.argv),
            "nproc": os.cpu_count(), "cpu": cpu, "user": account.name,
            "peer_python": f"{args.peer_python} ({version})", "load_before": load_average()}


def load_average():
    return " ".join(f"{value:.1f}" for value in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build-bench", "user_context_ui"))
    parser.add_argument("--runs", type=int, default=11, help="runs per program and workload")
    parser.add_argument("--large-runs", type=int, default=5, help="runs for 10,000 elements")
    parser.add_argument("--out", default=HERE, help="folder for results.md/json and plot.png")
    parser.add_argument("--only", nargs="*", help="workload names to run")
    parser.add_argument("--locales", nargs="*", default=default_locales(),
                        help="LANG of the runs (default: C.UTF-8 and de_DE.UTF-8 where made)")
    parser.add_argument("--first-run", nargs="*", default=[
        "typical", "mixed-100", "mixed-1000", "url-image"],
        help="workloads measured in a user's first run too, beside the later runs")
    parser.add_argument("--user", default="nobody",
                        help="the account that runs the programs when this runs as root")
    parser.add_argument("--peer-python", default=default_peer_python(),
                        help="a Python 3 with tkinter for the peer")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)  # the runs start in folders of their own

    account = Account(args.user)
    machine = machine_facts(args, account)
    picture = workloads.png()
    display = Display()
    server = PictureServer(picture)
    scratch = tempfile.mkdtemp(prefix="bench-homes-")
    os.chmod(scratch, 0o755)
    setup = Setup(args, display, picture, account, scratch)
    try:
        probe_home = Home(account, scratch)
        setup.unknown = unknown_kinds(args.program, display, picture,
                                      probe_home.environment(display.env, "C.UTF-8"), account)
        known = {"text", "button", "image", "horizontal", "vertical", "horizontal_layout",
                 "input"} - set(setup.unknown)
        with open(os.path.join(ROOT, "examples", "typical", "user_context_data.json")) as f:
            typical = json.load(f)
        plan = [("typical", typical, args.runs),
                ("mixed-100", workloads.mixed(100, known), args.runs),
                ("mixed-1000", workloads.mixed(1000, known), args.runs),
                ("mixed-10000", workloads.mixed(10000, known), args.large_runs),
                ("url-image", workloads.url_image(server.url), args.runs)]
        results = []
        for locale in args.locales:
            for name, description, runs in plan:
                if args.only and name not in args.only:
                    continue
                modes = ["first", "later"] if name in args.first_run else ["later"]
                results += measure(name, description, runs, modes, locale, setup)
    finally:
        server.close()
        display.close()
        shutil.rmtree(scratch, ignore_errors=True)
    machine["load_after"] = load_average()

    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "results.json"), "w") as out:
        json.dump({"machine": machine, "unknown_kinds": setup.unknown, "results": results}, out,
                  indent=1)
    with open(os.path.join(args.out, "results.md"), "w") as out:
        out.write(table(results, setup.unknown, machine))
    plot(results, args.out)
    print(table(results, setup.unknown, machine))


if __name__ == "__main__":
    main()
