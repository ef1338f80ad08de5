#!/usr/bin/env python3
"""UPnP polling figures of `vantorel --headless`: the time from the SSDP search to the first
sample, and the program's CPU while it polls 8 scripted gateways at the 2 s sampling interval.
Prints figures and asserts nothing.

Usage: upnp_bench.py [PROGRAM] [--seconds N]   (PROGRAM: build/test/vantorel by default)

Everything runs in a network namespace the benchmark makes (loopback with multicast on and a route
for the multicast range to it), so the search never leaves on the machine's own interfaces. Needs
root. A sanitizer build's figures are several times those of a release build.
"""
import os
import plistlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GATEWAYS = 8
FIRST_PORT = 49000


class Lines:
    def __init__(self, process):
        self.lines = []  # (monotonic time, text)
        self.cond = threading.Condition()
        threading.Thread(target=self._read, args=(process,), daemon=True).start()

    def _read(self, process):
        for raw in process.stdout:
            with self.cond:
                self.lines.append((time.monotonic(), raw.rstrip("\n")))
                self.cond.notify_all()

    def wait_for(self, pattern, timeout, count=1):
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                found = [entry for entry in self.lines if regex.search(entry[1])]
                if len(found) >= count:
                    return found
                if time.monotonic() > deadline:
                    raise SystemExit("benchmark: no %d lines matching %r within %d s" % (count, pattern, timeout))
                self.cond.wait(0.5)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    args = sys.argv[1:]
    seconds = 60.0
    if "--seconds" in args:
        at = args.index("--seconds")
        seconds = float(args[at + 1])
        del args[at:at + 2]
    program = args[0] if args else os.path.join(ROOT, "build", "test", "vantorel")
    if os.geteuid() != 0:
        raise SystemExit("benchmark: network namespaces need root")
    namespace = "vupnpbench-%d" % os.getpid()
    root = tempfile.mkdtemp(prefix="vantorel-upnp-bench-")
    gateway = process = None
    try:
        for words in (["ip", "netns", "add", namespace],
                      ["ip", "netns", "exec", namespace, "ip", "link", "set", "lo", "up"],
                      ["ip", "netns", "exec", namespace, "ip", "link", "set", "lo", "multicast", "on"],
                      ["ip", "netns", "exec", namespace, "ip", "route", "add", "224.0.0.0/4", "dev", "lo"]):
            subprocess.run(words, check=True)
        gateway = subprocess.Popen(["ip", "netns", "exec", namespace, sys.executable,
                                    os.path.join(ROOT, "tests", "upnp", "scripted_gateway.py"), "method1",
                                    str(FIRST_PORT), str(GATEWAYS)], stdout=subprocess.PIPE, text=True)
        gateway_lines = Lines(gateway)
        gateway_lines.wait_for(r"^SSDP READY$", 10)
        config, data = os.path.join(root, "config"), os.path.join(root, "data")
        os.makedirs(config)
        os.makedirs(data)
        with open(os.path.join(config, "preferences.plist"), "wb") as f:
            plistlib.dump({"ACT_state": False, "UPnPscanState": True, "totalAppLaunches": 5}, f)
        process = subprocess.Popen(["ip", "netns", "exec", namespace, program, "--headless", "--config-dir", config,
                                    "--data-dir", data], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                   env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        output = Lines(process)
        search = gateway_lines.wait_for(r"^SEARCH ", 30)[0][0]
        first_sample = gateway_lines.wait_for(r"^REQUEST \d+ /upnp/control/WANCommonIFC1 ", 30)[0][0]
        first_traffic = output.wait_for(r"router: UPnP \S+ status: ✅ In: ", 30)[0][0]
        output.wait_for(r"router: UPnP \S+ status: ✅ In: ", 60, count=GATEWAYS)
        print("search to the first counter request: %.3f s" % (first_sample - search))
        print("search to the first moving sample (two polls, one sampling interval apart): %.3f s"
              % (first_traffic - search))
        start_cpu, start = cpu_seconds(process.pid), time.monotonic()
        requests_before = len(gateway_lines.wait_for(r"^REQUEST ", 1))
        time.sleep(seconds)
        used, elapsed = cpu_seconds(process.pid) - start_cpu, time.monotonic() - start
        requests = len(gateway_lines.wait_for(r"^REQUEST ", 1)) - requests_before
        print("%d gateways polled for %.1f s: %d counter requests, CPU %.2f s (%.2f %% of one core, "
              "%.2f ms per request)" % (GATEWAYS, elapsed, requests, used, 100 * used / elapsed,
                                        1000 * used / max(requests, 1)))
    finally:
        for child in (process, gateway):
            if child and child.poll() is None:
                child.send_signal(signal.SIGTERM)
                try:
                    child.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    child.kill()
        subprocess.run(["ip", "netns", "del", namespace], check=False)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
