#!/usr/bin/env python3
"""Starts `vantorel --headless` with its own folders and testing switched off, stops it with
SIGTERM, and checks what it leaves behind: a preferences file that plistlib reads, with the
launch counter increased once per launch in its stored form (a decimal string)."""
import os
import plistlib
import signal
import subprocess
import sys
import tempfile
import time

program = sys.argv[1]


def run_once(config, data, extra_env=None):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.update(extra_env or {})
    process = subprocess.Popen([program, "--headless", "--config-dir", config, "--data-dir", data],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
    # Start-up runs 0.1 s after launch; give it time, then ask it to quit.
    time.sleep(1.5)
    assert process.poll() is None, "vantorel exited early: %s" % process.communicate()[1]
    process.send_signal(signal.SIGTERM)
    out, err = process.communicate(timeout=20)
    assert process.returncode == 0, "exit code %d, stderr:\n%s" % (process.returncode, err)
    return out, err


with tempfile.TemporaryDirectory() as root:
    config = os.path.join(root, "config")
    data = os.path.join(root, "data")
    os.makedirs(config)
    with open(os.path.join(config, "preferences.plist"), "wb") as f:
        plistlib.dump({"ACT_state": "0"}, f)

    out, err = run_once(config, data)
    assert "Display User Manual?" in err and '"Cancel"' in err, err
    with open(os.path.join(config, "preferences.plist"), "rb") as f:
        prefs = plistlib.load(f)
    assert prefs["totalAppLaunches"] == "1", prefs
    assert prefs["ACT_state"] == "0", prefs

    run_once(config, data)
    run_once(config, data)
    with open(os.path.join(config, "preferences.plist"), "rb") as f:
        prefs = plistlib.load(f)
    assert prefs["totalAppLaunches"] == "3", prefs

    # Without --headless and without a display the program says so once and runs headless.
    env = dict(os.environ, QT_QPA_PLATFORM="")
    env.pop("QT_QPA_PLATFORM")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    process = subprocess.Popen([program, "--config-dir", config, "--data-dir", data],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
    time.sleep(1.0)
    process.send_signal(signal.SIGTERM)
    out, err = process.communicate(timeout=20)
    assert process.returncode == 0, err
    assert err.count("no display reachable; running headless") == 1, err

    # A corrupt preferences file is moved aside, not destroyed, and the program still starts.
    with open(os.path.join(config, "preferences.plist"), "wb") as f:
        f.write(b"<?xml version='1.0'?><plist><dict><key>broken")
    run_once(config, data)
    aside = [name for name in os.listdir(config) if name.startswith("preferences.plist.corrupt-")]
    assert len(aside) == 1, os.listdir(config)
    with open(os.path.join(config, "preferences.plist"), "rb") as f:
        assert plistlib.load(f)["totalAppLaunches"] == "1"

print("headless run: ok")
