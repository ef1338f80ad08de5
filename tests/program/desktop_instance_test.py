#!/usr/bin/env python3
"""A second `vantorel` with windows on the configuration folder of a running one: it asks the
running program to bring its status panel forward and exits 0 without touching a file, and the
running program logs the request. Against a running program without windows, which has no panel,
the second start is refused like a headless one. Runs under the offscreen Qt platform with its own
folders, runtime folder and testing switched off."""
import os
import plistlib
import re
import signal
import subprocess
import sys
import tempfile
import time

from file_snapshots import settled_snapshot, snapshot

program = sys.argv[1]
LOG_LINE = re.compile(r"^vantorel: (debug|info|warning|error): \S")


def environment(runtime, windows):
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    if windows:
        env["QT_QPA_PLATFORM"] = "offscreen"
    else:
        env.pop("QT_QPA_PLATFORM", None)
    return env


def launches(config):
    with open(os.path.join(config, "preferences.plist"), "rb") as f:
        return plistlib.load(f).get("totalAppLaunches")


def wait_until(condition, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, "timed out waiting for " + what
        time.sleep(0.05)


def stop(process):
    process.send_signal(signal.SIGTERM)
    out, err = process.communicate(timeout=30)
    assert process.returncode == 0, "exit code %d, stderr:\n%s" % (process.returncode, err)
    for line in err.splitlines():
        assert LOG_LINE.match(line), "not a log line on standard error: %r\n%s" % (line, err)
    return err


with tempfile.TemporaryDirectory() as root:
    config = os.path.join(root, "config")
    data = os.path.join(root, "data")
    runtime = os.path.join(root, "runtime")
    os.makedirs(config)
    os.makedirs(runtime, mode=0o700)
    # Past the first launches, whose questions would open dialogs.
    with open(os.path.join(config, "preferences.plist"), "wb") as f:
        plistlib.dump({"ACT_state": "0", "totalAppLaunches": "5"}, f)
    folders = ["--config-dir", config, "--data-dir", data]

    # A headless run answers the autosave folder question once, so the windowed run asks nothing.
    headless = subprocess.Popen([program, "--headless"] + folders, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, env=environment(runtime, False), text=True)
    wait_until(lambda: launches(config) == "6", "the headless start-up")

    # With windows, against the headless program: refused, nothing changed.
    before = settled_snapshot(config)
    second = subprocess.run([program] + folders, capture_output=True, text=True, env=environment(runtime, True),
                            timeout=60)
    assert second.returncode != 0, second
    assert second.stderr == "vantorel: error: another vantorel (pid %d) is using %s\n" % (headless.pid, config), \
        second.stderr
    assert snapshot(config) == before
    stop(headless)

    first = subprocess.Popen([program] + folders, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             env=environment(runtime, True), text=True)
    # The launch counter is written in the same start-up step that shows the panel.
    wait_until(lambda: launches(config) == "7", "the windowed start-up")
    before = settled_snapshot(config)
    second = subprocess.run([program] + folders, capture_output=True, text=True, env=environment(runtime, True),
                            timeout=60)
    assert second.returncode == 0, second
    assert second.stderr == ("vantorel: info: another vantorel (pid %d) is using %s; its status panel was brought "
                             "forward\n" % (first.pid, config)), second.stderr
    assert snapshot(config) == before, "the second start changed a file of the running one"
    err = stop(first)
    assert err.count("another start on this configuration folder; bringing the status panel forward") == 1, err

print("desktop instance: ok")
