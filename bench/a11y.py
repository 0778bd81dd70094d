#!/usr/bin/env python3
"""What the accessibility layer costs the start: the typical dialog's time to ready and time to
exit (the close is sent at the ready line, so the exit also counts the bridge's start before
the event loop) and the processor time that the process took, which a busy machine disturbs
far less than the wall-clock times, in three sessions, interleaved run by run in a rotating order:

- no bus: no D-Bus session bus, as under a service or a bare X session; nothing is loaded;
- bus, no registry: a session bus that knows no accessibility service; ATK and its bridge are
  loaded and find no screen reader's bus;
- registry: a session bus whose AT-SPI registry runs, as on a desktop where Orca may listen.

    bench/a11y.py --program build/user_context_ui [--runs 21]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
import bench  # noqa: E402
import workloads  # noqa: E402

NO_SERVICES = """<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def start_bus(config_arguments):
    """A dbus-daemon of its own: (its address, its process id)."""
    output = subprocess.run(["dbus-daemon", *config_arguments, "--fork", "--print-address=1",
                             "--print-pid=1"], capture_output=True, text=True, check=True)
    address, pid = output.stdout.split()
    return address, int(pid)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    with open(os.path.join(bench.ROOT, "examples", "typical", "user_context_data.json")) as f:
        description = json.load(f)
    # The registry's session has a display of its own: the bus launcher announces the bus on
    # the display's root window, where the dialog looks for it.
    display = bench.Display()
    desktop_display = bench.Display()
    with tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False) as config:
        config.write(NO_SERVICES)
    bare_bus, bare_pid = start_bus([f"--config-file={config.name}"])
    desktop_bus, desktop_pid = start_bus(["--session"])

    def without_bus(env):
        return {k: v for k, v in env.items()
                if k not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
    sessions = {
        "no bus": (display, without_bus(display.env)),
        "bus, no registry": (display, dict(without_bus(display.env),
                                           DBUS_SESSION_BUS_ADDRESS=bare_bus)),
        "registry": (desktop_display, dict(without_bus(desktop_display.env),
                                           DBUS_SESSION_BUS_ADDRESS=desktop_bus)),
    }
    # The registry starts on the first request to the desktop bus, here, before any run.
    registry_env = sessions["registry"][1]
    subprocess.run(["dbus-update-activation-environment", "DISPLAY=" + registry_env["DISPLAY"]],
                   env=registry_env, check=True)
    subprocess.run(["/usr/bin/python3", "-c", "import pyatspi; pyatspi.Registry.getDesktop(0)"],
                   env=registry_env, check=True)
    title = description.get("title", "VORQ")
    command = {"name": "ours", "argv": [args.program], "close": True}
    samples = {name: {"ready": [], "exit": [], "cpu": []} for name in sessions}
    try:
        for run in range(args.runs + 1):
            # A rotating order, so that no session always follows the same one.
            names = list(sessions)
            names = names[run % len(names):] + names[:run % len(names)]
            for name in names:
                shown_on, env = sessions[name]
                shown_on.env = env
                ready, ended, _, _ = bench.run_once(command, description, shown_on,
                                                    workloads.png(), title)
                if run == 0:
                    continue  # warms the caches
                samples[name]["ready"].append(ready)
                samples[name]["exit"].append(ended)
                samples[name]["cpu"].append(bench.last_cpu_seconds)
    finally:
        for pid in (bare_pid, desktop_pid):
            os.kill(pid, 15)
        os.unlink(config.name)
        display.close()
        desktop_display.close()
    print("| session | ready, ms | exit, ms | processor time, ms | processor time against no bus |")
    print("|---|---|---|---|---|")
    baseline = statistics.median(samples["no bus"]["cpu"])
    for name, values in samples.items():
        ready, ended, cpu = (statistics.median(values[k]) * 1000 for k in ("ready", "exit", "cpu"))
        print(f"| {name} | {ready:.1f} | {ended:.1f} | {cpu:.1f} | "
              f"{(cpu / baseline / 1000 - 1) * 100:+.1f} % |")

if __name__ == "__main__":
    main()
