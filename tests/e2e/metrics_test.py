#!/usr/bin/env python3
"""The metrics endpoint of `vantorel --headless`, scraped by a real Prometheus server.

Usage: metrics_test.py PROGRAM FAKENET PROMETHEUS PROMTOOL

In the fake Internet's client namespace (scripts/fakenet) the program runs with connection
testing on, a URL Monitor session named on the command line and `--metrics-listen
127.0.0.1:PORT`; a Prometheus server, started here with a temporary configuration and storage,
scrapes it every second in the same namespace. Then:
  - promtool finds nothing wrong with a scrape while every subsystem is active;
  - after a cut of the client's link and its return, the server's query API shows the connection
    outage counter one higher, and the outage ended;
  - after the test sends bytes out of the client's interface, the server shows that interface's
    sent-bytes counter higher by at least as many.
Exits 77 (a skip) with the reason when not root or network namespaces cannot be made.
"""
import json
import os
import plistlib
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse

import e2e_harness as h

THRESHOLD = 6  # "URLfailureOutageThreshhold"
METRICS_PORT = 9464
PROMETHEUS_PORT = 9090
HTTP_ONLY_METHOD = 3
SENT_BYTES = 1_000_000


def in_client(net, *command, timeout=30, check=True):
    result = subprocess.run(["ip", "netns", "exec", net.client(), *command], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, timeout=timeout)
    if check and result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s" % (" ".join(command), result.returncode, result.stdout))
    return result.stdout


FETCH = "import sys, urllib.request; sys.stdout.write(urllib.request.urlopen(sys.argv[1], timeout=5).read().decode())"


def fetch(net, url):
    return in_client(net, sys.executable, "-c", FETCH, url)


def query(net, expression):
    """The value of an instant query that answers one series, or None when it answers none."""
    answer = json.loads(fetch(net, "http://127.0.0.1:%d/api/v1/query?query=%s" % (
        PROMETHEUS_PORT, urllib.parse.quote(expression))))
    assert answer["status"] == "success", answer
    result = answer["data"]["result"]
    assert len(result) <= 1, "more than one series for %s: %s" % (expression, result)
    return float(result[0]["value"][1]) if result else None


def wait_for(net, expression, accept, timeout, what):
    deadline = time.monotonic() + timeout
    value = None
    while time.monotonic() < deadline:
        try:
            value = query(net, expression)
        except AssertionError as failure:
            # The server may not listen yet right after its start.
            value = "unanswered (%s)" % str(failure).splitlines()[0]
            time.sleep(0.5)
            continue
        if value is not None and accept(value):
            return value
        time.sleep(0.5)
    raise AssertionError("%s: %s is %s after %d s" % (what, expression, value, timeout))


def write_session(path):
    session = {
        "vantorelVersion": "1",
        "primaryURL": "http://web01.fakenet.test/",
        "secondaryURL": "http://web02.fakenet.test/",
        "protocolType": "http",
        "sessionWasActiveWhenLastSaved": "1",
        "testResultsArray": [],
    }
    with open(path, "wb") as f:
        plistlib.dump(session, f)


def start_prometheus(binary, net, root):
    config = os.path.join(root, "prometheus.yml")
    with open(config, "w") as f:
        f.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                "scrape_configs:\n  - job_name: vantorel\n"
                "    static_configs:\n      - targets: ['127.0.0.1:%d']\n" % METRICS_PORT)
    log = open(os.path.join(root, "prometheus.log"), "wb")
    return subprocess.Popen(
        ["ip", "netns", "exec", net.client(), binary, "--config.file=" + config,
         "--storage.tsdb.path=" + os.path.join(root, "tsdb"), "--web.listen-address=127.0.0.1:%d" % PROMETHEUS_PORT],
        stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)


def check_scrape_with_promtool(net, promtool):
    text = fetch(net, "http://127.0.0.1:%d/metrics" % METRICS_PORT)
    for family in ("vantorel_connection_state", "vantorel_connection_probes_total",
                   "vantorel_interface_sent_bytes_total", "vantorel_url_monitor_up",
                   "vantorel_url_monitor_response_seconds", "process_cpu_seconds_total"):
        assert "\n" + family in text, "no %s in the scrape:\n%s" % (family, text)
    checked = subprocess.run([promtool, "check", "metrics"], input=text, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=30)
    assert checked.returncode == 0, "promtool check metrics:\n%s\n%s" % (checked.stdout, text)
    print("promtool check metrics: ok (%d lines)" % len(text.splitlines()))


def send_bytes(net, count):
    """`count` bytes of UDP payload out of the client's interface, to the fake Internet's router."""
    script = ("import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
              "[s.sendto(b'x' * 1000, ('198.18.0.1', 9)) for _ in range(%d)]" % (count // 1000))
    in_client(net, sys.executable, "-c", script)


def run(program_path, fakenet, prometheus, promtool):
    instance = "e2e-metrics-%d" % os.getpid()
    root = h.run_folder(instance)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    net = h.FakeNet(fakenet, instance, os.path.join(root, "fakenet"))
    program = server = None
    try:
        net.up()
        lists = net.addresses()
        config, data = h.write_folders(root, lists, THRESHOLD, HTTP_ONLY_METHOD)
        session = os.path.join(root, "shop.vrms")
        write_session(session)
        known = set(lists["http"]) | set(lists["ping"]) | set(lists["ip"])
        program = h.Program(program_path, net.client(), config, data, os.path.join(root, "stderr.log"), known,
                            ["--metrics-listen", "127.0.0.1:%d" % METRICS_PORT, session])
        program.expect(r"^Connection Online$", "outage", 60, what="the connection online")
        server = start_prometheus(prometheus, net, root)
        wait_for(net, 'up{job="vantorel"}', lambda v: v == 1, 60, "the server scrapes the program")
        wait_for(net, 'sum(vantorel_url_monitor_samples_total)', lambda v: v >= 1, 60, "a URL Monitor sample")
        check_scrape_with_promtool(net, promtool)

        # A link cut and its return: one more outage declared, and ended.
        declared = 'vantorel_connection_outages_declared_total{kind="connection"}'
        ended = 'vantorel_connection_outages_ended_total{kind="connection"}'
        before = query(net, declared)
        assert before is not None, "no outage counter before the cut"
        ended_before = query(net, ended)
        cut = program.mark()
        net.run("linkdown", "local")
        program.expect(r"^=== INTERNET CONNECTION OUTAGE DECLARED$", "activity", 90, after=cut, what="state 4")
        # Declared: the state and the duration show while the outage lasts.
        wait_for(net, 'vantorel_connection_state{state="connection_outage"}', lambda v: v == 1, 30, "the outage state")
        wait_for(net, 'vantorel_connection_outage_duration_seconds', lambda v: v > 0, 30, "the outage's duration")
        restored = program.mark()
        net.run("linkup")
        program.expect(r"^=== INTERNET CONNECTION ONLINE$", "activity", 60, after=restored, what="state 0")
        after = wait_for(net, ended, lambda v: v == ended_before + 1, 30, "the outage ended")
        assert query(net, declared) == before + 1, "declared %s before the cut, %s after" % (before, query(net, declared))
        assert query(net, 'vantorel_connection_outage_duration_seconds') == 0
        print("outages declared %d -> %d, ended %d -> %d" % (before, before + 1, ended_before, after))

        # Bytes out of the client's interface reach its counter.
        sent = 'vantorel_interface_sent_bytes_total{key="fn0"}'
        first = wait_for(net, sent, lambda v: v > 0, 30, "the interface counter")
        send_bytes(net, SENT_BYTES)
        last = wait_for(net, sent, lambda v: v >= first + SENT_BYTES, 30, "the bytes sent")
        print("fn0 sent bytes %d -> %d (%d sent by the test)" % (first, last, SENT_BYTES))

        status = program.stop()
        assert status == 0, "exit status %d\n%s" % (status, program.stderr_tail())
        return 0
    except AssertionError as failure:
        print("metrics: FAILED\n%s" % failure)
        if program:
            print("standard error (end):\n%s\nlast lines:\n%s" % (program.stderr_tail(), program.transcript()))
        log = os.path.join(root, "prometheus.log")
        if os.path.exists(log):
            with open(log, errors="replace") as f:
                print("prometheus (end):\n%s" % "".join(f.readlines()[-20:]))
        return 1
    finally:
        if server and server.poll() is None:
            server.send_signal(signal.SIGTERM)
            try:
                server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        if program:
            program.stop()
        net.down()
        shutil.rmtree(root, ignore_errors=True)


def main():
    if len(sys.argv) != 5:
        print("usage: %s PROGRAM FAKENET PROMETHEUS PROMTOOL" % sys.argv[0], file=sys.stderr)
        return 2
    program_path, fakenet, prometheus, promtool = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3], sys.argv[4]
    try:
        h.can_make_namespaces()
    except h.Skip as reason:
        print("SKIPPED: %s" % reason)
        return h.SKIP
    for tool in (prometheus, promtool):
        if not os.path.exists(tool):
            print("metrics: FAILED\n%s is missing (scripts/setup installs prometheus)" % tool)
            return 1
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    h.remove_stale_instances(fakenet, "e2e")
    return run(program_path, fakenet, prometheus, promtool)


if __name__ == "__main__":
    sys.exit(main())
