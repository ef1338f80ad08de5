#!/usr/bin/env python3
"""Starts `vantorel --headless` twice with the same folders and a Test Regime of loopback
addresses only (HTTP probes to a port where nothing listens), and compares the first probe URL of
each run: the "uniqifyingToken" must differ from one start of the program to the next, or a caching
proxy would see the same URLs after every restart."""
import os
import plistlib
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

program = sys.argv[1]
URL = re.compile(r" activity: (http://127\.0\.0\.1:\d+\?uniqifyingToken=([A-Za-z0-9]{20}))$")


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def first_probe_url(config, data):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    process = subprocess.Popen([program, "--headless", "--config-dir", config, "--data-dir", data],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
    url = None
    deadline = time.monotonic() + 30
    try:
        for line in process.stdout:
            match = URL.search(line.rstrip("\n"))
            if match:
                url = match.group(1)
                break
            if time.monotonic() > deadline:
                break
    finally:
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=30)
    assert process.returncode == 0, "exit code %d, stderr:\n%s" % (process.returncode, err)
    assert url, "no probe URL within 30 s; stderr:\n%s" % err
    return url


with tempfile.TemporaryDirectory() as root:
    config = os.path.join(root, "config")
    data = os.path.join(root, "data")
    regimes = os.path.join(data, "Test Regimes")
    os.makedirs(config)
    os.makedirs(regimes)
    loopback = ["127.0.0.1:%d" % closed_port()] * 10
    records = [{"a": address, "t": 0, "s": 0, "f": 0} for address in loopback]
    with open(os.path.join(regimes, "Loopback"), "wb") as f:
        plistlib.dump({"httpURLArray": records, "pingURLArray": [dict(r, a="127.0.0.1") for r in records],
                       "pingIPAddressArray": [dict(r, a="127.0.0.1") for r in records]}, f)
    with open(os.path.join(config, "preferences.plist"), "wb") as f:
        # HTTP probes only ("HTTP Header Only"), every second.
        plistlib.dump({"currentTestRegimeName": "Loopback", "ConnectionTestMethodTag": 3,
                       "ConnectionTestIntervalTag": 10, "ACT_state": 1}, f)

    first = first_probe_url(config, data)
    second = first_probe_url(config, data)
    assert first != second, "both runs started with %s" % first

print("headless tokens: ok (%s, then %s)" % (first, second))
