#!/usr/bin/env python3
"""Drives `vantorel --headless` with its own folders and testing switched off: what it leaves
behind (the preferences file read back with plistlib, the launch counter increased once per launch
in its stored form, a decimal string), what it writes to standard error (only `vantorel:` lines),
and a second start on the same configuration folder, which must be refused without touching a
file of the first."""
import os
import plistlib
import queue
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from file_snapshots import settled_snapshot, snapshot

program = sys.argv[1]
LOG_LINE = re.compile(r"^vantorel: (debug|info|warning|error): \S")
STAMP = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d"


def headless_env(extra=None):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.update(extra or {})
    return env


class Run:
    """One running program; its standard output is read as it comes, standard error at the end."""

    def __init__(self, arguments, env):
        self.process = subprocess.Popen([program] + arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         env=env, text=True)
        self.lines = queue.Queue()
        self.out = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.out.append(line)
            self.lines.put(line)

    def wait_for_output(self, fragment, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            assert self.process.poll() is None, "vantorel exited early: %s" % self.process.stderr.read()
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError("no output line with %r within %d s: %r" % (fragment, timeout, self.out))
            if fragment in line:
                return line

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        err = self.process.stderr.read()
        self.process.wait(timeout=20)
        self.reader.join(timeout=20)
        assert self.process.returncode == 0, "exit code %d, stderr:\n%s" % (self.process.returncode, err)
        return "".join(self.out), err


def headless(config, data, extra_args=(), extra_env=None):
    return Run(["--headless", "--config-dir", config, "--data-dir", data] + list(extra_args), headless_env(extra_env))


def run_once(config, data, extra_args=(), extra_env=None):
    run = headless(config, data, extra_args, extra_env)
    # Start-up has run once the tester's first status line is out.
    run.wait_for_output("activity: ")
    return run.stop()


def assert_only_log_lines(err):
    assert err, "nothing on standard error"
    for line in err.splitlines():
        assert LOG_LINE.match(line), "not a log line on standard error: %r\n%s" % (line, err)


class FakeAudioServer:
    """A socket where the program's audio client is sent (PULSE_SERVER); counts who connects."""

    def __init__(self, path):
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(path)
        self.server.listen(8)
        self.env = {"PULSE_SERVER": "unix:" + path}
        self.connections = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            self.connections += 1
            connection.close()


def assert_banner(out, config, data, regime, method, interval, testing):
    """The first line of standard output names the program, its folders and how it tests."""
    first = out.splitlines()[0]
    expected = ('vantorel [0-9.]+ started; config folder "%s"; data folder "%s"; Test Regime "%s"; method %s; '
                'interval %s s; testing %s' % tuple(map(re.escape, (config, data, regime, method, interval, testing))))
    assert re.fullmatch(STAMP + " status: " + expected, first), first
    assert sum(" status: vantorel " in line for line in out.splitlines()) == 1, out


def preferences(config):
    with open(os.path.join(config, "preferences.plist"), "rb") as f:
        return plistlib.load(f)


with tempfile.TemporaryDirectory() as root:
    config = os.path.join(root, "config")
    data = os.path.join(root, "data")
    os.makedirs(config)
    with open(os.path.join(config, "preferences.plist"), "wb") as f:
        plistlib.dump({"ACT_state": "0"}, f)

    out, err = run_once(config, data)
    assert "Display User Manual?" in err and '"Cancel"' in err, err
    assert_only_log_lines(err)
    assert_banner(out, config, data, "Default", "0 (smart)", "60", "off")
    prefs = preferences(config)
    assert prefs["totalAppLaunches"] == "1", prefs
    assert prefs["ACT_state"] == "0", prefs

    run_once(config, data)
    run_once(config, data)
    assert preferences(config)["totalAppLaunches"] == "3", preferences(config)

    # A second start on the same configuration folder is refused while the first runs, and none of
    # the first one's files changes, not even the lock file naming it.
    first = headless(config, data)
    first.wait_for_output("activity: ")
    before = settled_snapshot(config, data)
    second = subprocess.run([program, "--headless", "--config-dir", config, "--data-dir", os.path.join(root, "other")],
                            capture_output=True, text=True, env=headless_env(), timeout=60)
    assert second.returncode != 0, second
    assert second.stderr == "vantorel: error: another vantorel (pid %d) is using %s\n" % (first.process.pid, config), \
        second.stderr
    assert second.stdout == "", second.stdout
    assert snapshot(config, data) == before, "the refused start changed a file of the running one"
    assert not os.path.exists(os.path.join(root, "other")), "the refused start made its data folder"
    out, err = first.stop()
    assert_only_log_lines(err)
    assert preferences(config)["totalAppLaunches"] == "4", preferences(config)
    # Once the first has quit, the folder is free again.
    run_once(config, data)

    # Without --headless and without a display the program says so once and runs headless.
    env = headless_env()
    env.pop("QT_QPA_PLATFORM", None)
    fallback = Run(["--config-dir", config, "--data-dir", data], env)
    fallback.wait_for_output("activity: ")
    out, err = fallback.stop()
    assert err.count("vantorel: info: no display reachable; running headless\n") == 1, err
    assert_only_log_lines(err)

    # The banner follows the stored testing settings (ping only, every 10 minutes).
    other_config = os.path.join(root, "other config")
    os.makedirs(other_config)
    with open(os.path.join(other_config, "preferences.plist"), "wb") as f:
        plistlib.dump({"ACT_state": "0", "ConnectionTestMethodTag": "2", "ConnectionTestIntervalTag": "9"}, f)
    out, err = run_once(other_config, data)
    assert_banner(out, other_config, data, "Default", "2 (ping)", "600", "off")

    # Without windows no audio server is contacted unless --speak asks for spoken announcements.
    audio = FakeAudioServer(os.path.join(root, "audio.socket"))
    out, err = run_once(config, data, extra_env=audio.env)
    assert_only_log_lines(err)
    assert audio.connections == 0, "the headless program contacted the audio server:\n" + err
    out, err = run_once(config, data, ["--speak"], extra_env=audio.env)
    assert_only_log_lines(err)
    if audio.connections == 0:
        print("note: no speech engine here; --speak reached no audio server either")

    # A corrupt preferences file is moved aside, not destroyed, and the program still starts.
    with open(os.path.join(config, "preferences.plist"), "wb") as f:
        f.write(b"<?xml version='1.0'?><plist><dict><key>broken")
    out, err = run_once(config, data)
    assert_only_log_lines(err)
    aside = [name for name in os.listdir(config) if name.startswith("preferences.plist.corrupt-")]
    assert len(aside) == 1, os.listdir(config)
    assert preferences(config)["totalAppLaunches"] == "1"

# Options it does not understand are refused on one log line, before any folder is looked at.
refused = subprocess.run([program, "--headless", "--bogus"], capture_output=True, text=True, env=headless_env(), timeout=60)
assert refused.returncode == 2, refused
assert refused.stderr == "vantorel: error: unknown option --bogus (vantorel --help lists the options)\n", refused.stderr

print("headless run: ok")
