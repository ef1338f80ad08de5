#!/usr/bin/env python3
"""What running URL Monitors costs one `vantorel --headless` process: CPU and memory.

    monitor_load_bench.py PROGRAM [--monitors N] [--seconds S] [--warmup S] [--keep DIR]

Starts the program twice, first with one monitor and then with N (200 unless told), every monitor
from a session file named on the command line, each testing its own URL on a loopback HTTP server
that answers at once, at the shortest test interval (10 s). After the warm-up (the three baseline
tests of every monitor) it reads the process's CPU time and resident memory from /proc/PID/stat
and /proc/PID/status at the start and the end of the measured window, then quits it with SIGTERM
and times the quit (every monitor autosaves). Prints figures and asserts nothing.

Only loopback is used: the loopback server, and a Test Regime of loopback addresses with automatic
connection testing switched off in the run's own configuration folder.
"""
import argparse
import http.server
import os
import plistlib
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TEST_INTERVAL_10_S = 101
RETRY_5_S = 0
TIMEOUT_10_S = 1
DURATION_NO_END = 13
PAGE = b"<html><body>monitored</body></html>\n"


class Counting(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    served = 0
    lock = threading.Lock()

    def do_GET(self):
        with Counting.lock:
            Counting.served += 1
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def write_session(path, primary, secondary):
    session = {
        "vantorelVersion": "1", "primaryURL": primary, "secondaryURL": secondary, "protocolType": "0",
        "primaryURLisOnTheOpenInternet": "1", "secondaryURLisOnTheOpenInternet": "1",
        "testInterval": str(TEST_INTERVAL_10_S), "retryInterval": str(RETRY_5_S),
        "testDuration": str(DURATION_NO_END), "primaryTimeOut": str(TIMEOUT_10_S),
        "secondaryTimeOut": str(TIMEOUT_10_S), "graphType": "2", "autosave": "1", "showHeader": "0",
        "uniqueURLs": "1", "serverOutageAnnouncement": "", "serverRestoreAnnouncement": "",
        "mobileNotificationSendState": False, "emailAlertSendState": False, "windowState": "{{0, 0}, {0, 0}}",
        "sessionWasActiveWhenLastSaved": "1", "testResultsArray": [],
    }
    with open(path, "wb") as f:
        plistlib.dump(session, f)


def prepare(root, count, port):
    config, data, sessions = (os.path.join(root, name) for name in ("config", "data", "sessions"))
    for folder in (config, os.path.join(data, "Test Regimes"), sessions):
        os.makedirs(folder, exist_ok=True)
    addresses = [{"a": "127.0.0.%d" % n, "t": 0, "s": 0, "f": 0} for n in range(1, 13)]
    with open(os.path.join(data, "Test Regimes", "loopback"), "wb") as f:
        plistlib.dump({"httpURLArray": addresses, "pingURLArray": addresses, "pingIPAddressArray": addresses}, f)
    with open(os.path.join(config, "preferences.plist"), "wb") as f:
        plistlib.dump({"ACT_state": 0, "currentTestRegimeName": "loopback", "webStatusSounds": "0",
                       "autoloadPolicyPopupButtonTag": 2}, f)
    files = []
    for n in range(count):
        path = os.path.join(sessions, "monitor %03d.vrms" % n)
        write_session(path, "http://127.0.0.1:%d/m%03d" % (port, n), "http://127.0.0.2:%d/s%03d" % (port, n))
        files.append(path)
    return config, data, files


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_bytes(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def measure(program, root, count, port, warmup, seconds):
    config, data, files = prepare(root, count, port)
    out = open(os.path.join(root, "stdout.log"), "wb")
    err = open(os.path.join(root, "stderr.log"), "wb")
    # No display, and no proxy between the monitors and the loopback server.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY") and not k.lower().endswith("_proxy")}
    process = subprocess.Popen([program, "--headless", "--config-dir", config, "--data-dir", data, *files],
                               stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env)
    try:
        time.sleep(warmup)
        if process.poll() is not None:
            raise RuntimeError("the program ended (exit %d); see %s" % (process.returncode, err.name))
        served_before, cpu_before, rss_before = Counting.served, cpu_seconds(process.pid), rss_bytes(process.pid)
        started = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - started
        cpu_after, rss_after = cpu_seconds(process.pid), rss_bytes(process.pid)
        served = Counting.served - served_before
        quit_started = time.monotonic()
        process.send_signal(signal.SIGTERM)
        status = process.wait(timeout=300)
        quit_seconds = time.monotonic() - quit_started
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        out.close()
        err.close()
    return {"cpu": (cpu_after - cpu_before) / elapsed, "rss_start": rss_before, "rss_end": rss_after,
            "requests": served / elapsed, "quit": quit_seconds, "status": status}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--monitors", type=int, default=200)
    parser.add_argument("--seconds", type=float, default=120.0)
    parser.add_argument("--warmup", type=float, default=30.0)
    parser.add_argument("--keep", help="measure in this folder and keep it")
    args = parser.parse_args()

    server = Server(("127.0.0.1", 0), Counting)
    port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # The secondary URLs (tested only after a failure) go to a second loopback address.
    second = Server(("127.0.0.2", port), Counting)
    threading.Thread(target=second.serve_forever, daemon=True).start()

    root = args.keep or tempfile.mkdtemp(prefix="urlmonitor-load-bench-")
    try:
        print("monitor_load_bench: HTTP monitors at a 10 s interval on a loopback server; %.0f s warm-up, "
              "%.0f s measured" % (args.warmup, args.seconds))
        sys.stdout.flush()
        results = {}
        for count in (1, args.monitors):
            results[count] = measure(args.program, os.path.join(root, "%d monitors" % count), count, port,
                                     args.warmup, args.seconds)
        mb = 1e6
        print("\n%-34s %13s %13s" % ("", "1 monitor", "%d monitors" % args.monitors))
        one, many = results[1], results[args.monitors]
        print("%-34s %12.2f%% %12.2f%%" % ("average CPU (of one core)", 100 * one["cpu"], 100 * many["cpu"]))
        print("%-34s %11.1fMB %11.1fMB" % ("RSS at the window's start", one["rss_start"] / mb, many["rss_start"] / mb))
        print("%-34s %11.1fMB %11.1fMB" % ("RSS at the window's end", one["rss_end"] / mb, many["rss_end"] / mb))
        print("%-34s %11.1f/s %11.1f/s" % ("requests served", one["requests"], many["requests"]))
        print("%-34s %12.2fs %12.2fs" % ("quit (SIGTERM to exit)", one["quit"], many["quit"]))
        print("%-34s %13d %13d" % ("exit status", one["status"], many["status"]))
        for count, result in results.items():
            expected = count / 10.0
            if result["requests"] < 0.8 * expected:
                print("note: %d monitors made %.1f requests/s, %.1f expected: not every monitor was testing "
                      "(see %s)" % (count, result["requests"], expected, "--keep DIR, stderr.log"))
        extra = args.monitors - 1
        print("\nper added monitor: %.2f%% CPU, %.1f kB RSS (end of window); RSS growth in the window: "
              "%.1f kB per monitor" % (100 * (many["cpu"] - one["cpu"]) / extra,
                                       (many["rss_end"] - one["rss_end"]) / extra / 1e3,
                                       (many["rss_end"] - many["rss_start"]) / args.monitors / 1e3))
    finally:
        server.shutdown()
        second.shutdown()
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
