#!/usr/bin/env python3
"""SNMP router monitoring of `vantorel --headless` against Net-SNMP's snmpd in a fake Internet
made by scripts/fakenet.

Usage: snmp_router_test.py PROGRAM FAKENET SCENARIO
  poll  snmpd runs in the "internet" namespace on its link address; the program has a manual device
        for that address whose record names the link's interface number (as the agent numbers it).
        A known number of bytes sent across the link shows up in the interface's history within
        5 % of the kernel's own counter, although the client's own link is the interface on show;
        stopping snmpd gives "Not responding" and the manual device stays.
  scan  a scan over the /29 that holds the link's addresses finds only the agent and drops each
        silent address about a second after its first request.
  gap_manual, gap_scan
        snmpd runs in a namespace of its own whose link to the client has the interface number 29,
        with "lo" as the only other interface (ifNumber 2), as Linux numbers a link moved between
        namespaces. A manual device for that interface, and a scanned device by itself, poll it
        under its own number and name, and the traffic sent across it reaches the history within
        5 %. The manual device's history is saved at quit although the interface was never on
        show, and the next launch loads it.

The program runs in the client namespace with automatic connection testing off, so every datagram
it sends stays in the two namespaces. Exits 77 (a skip) when not root, when namespaces cannot be
made, or when snmpd is not installed.
"""
import datetime
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import plistlib

SKIP = 77
AGENT = "198.18.0.1"
COMMUNITY = "vantorel-e2e"
SAMPLE_INTERVAL = 2.0  # "interfaceSampleIntervalTag" 4
TRAFFIC_BYTES = 6_000_000
LINE = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d) ([a-z-]+): (.*)$")


class Skip(Exception):
    pass


class Program:
    """`vantorel --headless` in the client namespace, its standard output collected line by line."""

    def __init__(self, program, namespace, config, data, stderr_path):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.stderr_path = stderr_path
        self.lines = []
        self.changed = threading.Condition()
        with open(stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(
                ["ip", "netns", "exec", namespace, program, "--headless", "--config-dir", config, "--data-dir", data],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr, env=env, text=True,
                errors="replace")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            match = LINE.match(raw.rstrip("\n"))
            entry = (datetime.datetime.fromisoformat(match.group(1)), match.group(2), match.group(3)) if match \
                else (None, None, raw.rstrip("\n"))
            with self.changed:
                self.lines.append(entry)
                self.changed.notify_all()

    def router_lines(self):
        with self.changed:
            return [(when, text) for when, kind, text in self.lines if kind == "router"]

    def expect(self, pattern, timeout):
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for when, kind, text in self.lines:
                    if kind == "router" and regex.search(text):
                        return when, text
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise AssertionError("no router line matching %r in %.0f s\n%s" % (pattern, timeout, self.transcript()))
                self.changed.wait(min(left, 0.5))

    def transcript(self):
        with self.changed:
            return "\n".join("  %s %s: %s" % line for line in self.lines[-60:])

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


def run(*words, check=True):
    result = subprocess.run(list(words), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
    if check and result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s" % (" ".join(words), result.returncode, result.stdout))
    return result.stdout


class FakeNet:
    def __init__(self, script, instance, state_root):
        self.base = [script, "--id", instance]
        self.env = dict(os.environ, FAKENET_STATE_ROOT=state_root)
        self.up_called = False

    def call(self, *words, check=True):
        result = subprocess.run(self.base + list(words), env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=60)
        if check and result.returncode != 0:
            raise AssertionError("fakenet %s failed:\n%s" % (" ".join(words), result.stdout))
        return result.stdout

    def up(self):
        self.up_called = True
        self.call("up")
        self.client = self.call("client").strip()
        self.inet = self.client[:-len("-client")] + "-inet"

    def down(self):
        if self.up_called:
            self.call("down", check=False)


class Agent:
    """snmpd on `address` in `namespace` (the internet namespace by default), with its own
    configuration, answering the client's namespace."""

    def __init__(self, net, folder, namespace=None, address=AGENT):
        self.folder = folder
        namespace = namespace or net.inet
        persistent = os.path.join(folder, "persist")
        os.makedirs(persistent)
        self.config = os.path.join(folder, "snmpd.conf")
        with open(self.config, "w") as f:
            f.write("rocommunity %s %s.0/24\nsysName vantorel-e2e-agent\n[snmp] persistentDir %s\n"
                    % (COMMUNITY, address.rsplit(".", 1)[0], persistent))
        self.log = open(os.path.join(folder, "snmpd.log"), "wb")
        self.process = subprocess.Popen(
            ["ip", "netns", "exec", namespace, "snmpd", "-f", "-Lo", "-C", "-c", self.config,
             "-p", os.path.join(folder, "snmpd.pid"), "udp:%s:161" % address],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            env=dict(os.environ, SNMP_PERSISTENT_DIR=persistent, MIBS=""))
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            answer = subprocess.run(["ip", "netns", "exec", net.client, "snmpget", "-v1", "-c", COMMUNITY, "-On",
                                     "-t", "1", "-r", "0", address, "1.3.6.1.2.1.1.5.0"],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if answer.returncode == 0:
                return
            time.sleep(0.2)
        with open(os.path.join(folder, "snmpd.log"), errors="replace") as f:
            raise AssertionError("snmpd did not answer on %s:\n%s" % (address, f.read()[-2000:]))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.log.close()


def link_index(net):
    """fn0's interface number in the internet namespace: snmpd's ifIndex is the kernel's."""
    return json.loads(run("ip", "-n", net.inet, "-j", "link", "show", "fn0"))[0]["ifindex"]


def received_bytes(net, namespace=None, interface="fn0"):
    stats = json.loads(run("ip", "-n", namespace or net.inet, "-j", "-s", "link", "show", interface))[0]["stats64"]
    return stats["rx"]["bytes"]


GAP_AGENT = "198.19.29.1"
GAP_INDEX = 29


def make_gap_namespace(net):
    """A namespace of the test's own for the agent: "lo" and the link fi_i0 to the client, made
    with interface number 29, so ifDescr.2 does not exist and ifNumber is 2. Returns its name."""
    namespace = "vsnmp-%d-agent" % os.getpid()
    run("ip", "netns", "add", namespace)
    GAP["namespace"] = namespace
    run("ip", "-n", namespace, "link", "set", "lo", "up")
    run("ip", "-n", namespace, "link", "add", "fi_i0", "index", str(GAP_INDEX), "type", "veth",
        "peer", "name", "fi_c0", "netns", net.client)
    run("ip", "-n", namespace, "addr", "add", GAP_AGENT + "/24", "dev", "fi_i0")
    run("ip", "-n", net.client, "addr", "add", "198.19.29.2/24", "dev", "fi_c0")
    run("ip", "-n", namespace, "link", "set", "fi_i0", "up")
    run("ip", "-n", net.client, "link", "set", "fi_c0", "up")
    links = json.loads(run("ip", "-n", namespace, "-j", "link", "show"))
    assert sorted(link["ifindex"] for link in links) == [1, GAP_INDEX], links
    deadline = time.monotonic() + 10
    while "state UP" not in run("ip", "-n", net.client, "-o", "link", "show", "fi_c0"):
        assert time.monotonic() < deadline, "fi_c0 did not come up"
        time.sleep(0.1)
    return namespace


def send_traffic(net, address):
    sender = ("import socket\ns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
              "for _ in range(%d): s.sendto(bytes(1000), ('%s', 9))\n" % (TRAFFIC_BYTES // 1000, address))
    run("ip", "netns", "exec", net.client, sys.executable, "-c", sender)


def measured_traffic(net, address, namespace=None, interface="fn0"):
    """Sends TRAFFIC_BYTES to `address` and returns what the agent's interface received meanwhile,
    waiting long enough for the polls to cover it."""
    before = received_bytes(net, namespace, interface)
    time.sleep(1.0)
    send_traffic(net, address)
    time.sleep(4 * SAMPLE_INTERVAL)
    kernel = received_bytes(net, namespace, interface) - before
    assert kernel >= TRAFFIC_BYTES, "the kernel counted %d bytes, fewer than were sent" % kernel
    return kernel


def exported_history(program_path, data, key):
    files = glob.glob(os.path.join(data, "**", "*.vrnh"), recursive=True)
    assert files, "no network history file under %s" % data
    newest = max(files, key=os.path.getmtime)
    return json.loads(run(program_path, "--export-history", newest, "--format", "json", "--interface", key))[0]


def saved_entry(data, key):
    """The interface entry the newest network history file holds under `key`."""
    files = glob.glob(os.path.join(data, "**", "*.vrnh"), recursive=True)
    with open(max(files, key=os.path.getmtime), "rb") as f:
        return plistlib.load(f)["masterNIClookup"][key]


def check_history(program_path, data, key, kernel, program):
    history, count = history_bytes_in(program_path, data, key)
    error = abs(history - kernel) / kernel
    print("kernel %d bytes, history %.0f bytes in %d samples (%.2f %%)" % (kernel, history, count, 100 * error))
    assert error <= 0.05, "history %.0f bytes vs kernel %d bytes: %.1f %% apart\n%s" % (
        history, kernel, 100 * error, program.transcript())


def write_preferences(root, extra):
    config, data = os.path.join(root, "config"), os.path.join(root, "data")
    os.makedirs(config)
    os.makedirs(data)
    preferences = {"ACT_state": False, "SNMPstate": True, "interfaceSampleIntervalTag": 4,
                   "totalAppLaunches": "5"}
    preferences.update(extra)
    with open(os.path.join(config, "preferences.plist"), "wb") as f:
        plistlib.dump(preferences, f)
    return config, data


def history_bytes_in(program_path, data, key):
    samples = exported_history(program_path, data, key)["samples"]
    # The rates cover one sampling interval each.
    return sum(sample["bytesPerSecondIn"] for sample in samples) * SAMPLE_INTERVAL, len(samples)


def scenario_poll(program_path, net, root):
    agent = Agent(net, os.path.join(root, "agent"))
    # The client keeps its default route, so its own link is the interface on show and the SNMP
    # interface never is: the history file keeps it for the traffic it carried.
    index = link_index(net)
    key = "%s#%d" % (AGENT, index)
    config, data = write_preferences(root, {"manuallyAddedIPList": {key: {
        "ipAddress": AGENT, "communityString": COMMUNITY, "port": 161, "interfaceString": str(index)}}})
    program = RUNNING["program"] = Program(program_path, net.client, config, data, os.path.join(root, "stderr.log"))
    try:
        # Started 5 s after launch; discovery, then the first poll.
        program.expect(r"^Checking: %s$" % re.escape(AGENT), 15)
        program.expect(r"^\[%s\] \u2705 In: " % re.escape(key), 20)
        kernel = measured_traffic(net, AGENT)

        # Without its agent the manual device shows "Not responding" and is kept past the point where
        # a scanned device would have been dropped (eleven unanswered requests).
        agent.stop()
        stopped = time.monotonic()
        program.expect(r"^\[%s\] Not responding$" % re.escape(key), 4 * SAMPLE_INTERVAL + 5)
        time.sleep(max(0.0, 12 * SAMPLE_INTERVAL + 3 - (time.monotonic() - stopped)))
        dropped = [text for _, text in program.router_lines() if "Dropped" in text]
        assert not dropped, "the manual device was dropped: %s" % dropped
    finally:
        status = program.stop()
        agent.stop()
    assert status == 0, "exit status %s" % status
    check_history(program_path, data, key, kernel, program)
    # Kept for its traffic: the client's link, which carries the default route, was the one on show.
    viewed = saved_entry(data, key).get("durationDisplayedOnHG", 0)
    assert viewed == 0, "the SNMP interface was on show for %s s" % viewed
    return program


def no_bad_interface_lines(program):
    bad = [text for _, text in program.router_lines() if "Bad SNMP Response" in text]
    assert not bad, "interface learning failed: %s" % bad


def scenario_gap_manual(program_path, net, root):
    namespace = make_gap_namespace(net)
    agent = RUNNING["agent"] = Agent(net, os.path.join(root, "agent"), namespace, GAP_AGENT)
    key = "%s#%d" % (GAP_AGENT, GAP_INDEX)
    config, data = write_preferences(root, {"manuallyAddedIPList": {key: {
        "ipAddress": GAP_AGENT, "communityString": COMMUNITY, "port": 161, "interfaceString": str(GAP_INDEX)}}})
    stderr_path = os.path.join(root, "stderr.log")
    program = RUNNING["program"] = Program(program_path, net.client, config, data, stderr_path)
    try:
        program.expect(r"^\[%s\] \u2705 In: " % re.escape(key), 30)
        kernel = measured_traffic(net, GAP_AGENT, namespace, "fi_i0")
        no_bad_interface_lines(program)
    finally:
        status = program.stop()
    assert status == 0, "exit status %s" % status
    check_history(program_path, data, key, kernel, program)
    first = exported_history(program_path, data, key)
    assert first["name"] == "vantorel-e2e-agent : fi_i0", "saved under the name %r" % first["name"]

    # The next launch loads it: its samples are still there after that run's own save.
    second_stderr = os.path.join(root, "stderr2.log")
    program = RUNNING["program"] = Program(program_path, net.client, config, data, second_stderr)
    try:
        program.expect(r"^\[%s\] \u2705 In: " % re.escape(key), 30)
        # A few polls, so that the interface carries bytes in this run too.
        time.sleep(3 * SAMPLE_INTERVAL)
    finally:
        status = program.stop()
        agent.stop()
    assert status == 0, "exit status %s" % status
    with open(second_stderr, errors="replace") as f:
        assert "Network history loaded from" in f.read(), "the second launch loaded no history"
    again = exported_history(program_path, data, key)
    assert again["samples"][:len(first["samples"])] == first["samples"], "the first run's samples are gone"
    assert len(again["samples"]) > len(first["samples"]), "the second run added no samples"
    return program


def scenario_gap_scan(program_path, net, root):
    namespace = make_gap_namespace(net)
    agent = RUNNING["agent"] = Agent(net, os.path.join(root, "agent"), namespace, GAP_AGENT)
    key = "%s#%d" % (GAP_AGENT, GAP_INDEX)
    config, data = write_preferences(root, {
        "SNMPscanState": True, "startingSNMPDiscoverIP": GAP_AGENT, "endingSNMPDiscoverIP": GAP_AGENT,
        "communityString": COMMUNITY, "snmpPort": "161"})
    program = RUNNING["program"] = Program(program_path, net.client, config, data, os.path.join(root, "stderr.log"))
    try:
        # The scanned device's row is its first interface that is not a loopback: the link, by its own number.
        program.expect(r"^\[%s\] \u2705 In: " % re.escape(key), 30)
        kernel = measured_traffic(net, GAP_AGENT, namespace, "fi_i0")
        no_bad_interface_lines(program)
    finally:
        status = program.stop()
        agent.stop()
    assert status == 0, "exit status %s" % status
    rows = {text.split("]")[0] for _, text in program.router_lines() if text.startswith("[%s#" % GAP_AGENT)}
    assert rows == {"[" + key}, "rows: %s" % sorted(rows)
    check_history(program_path, data, key, kernel, program)
    assert exported_history(program_path, data, key)["name"] == "vantorel-e2e-agent : fi_i0"
    return program


def scenario_scan(program_path, net, root):
    agent = Agent(net, os.path.join(root, "agent"))
    config, data = write_preferences(root, {
        "SNMPscanState": True, "startingSNMPDiscoverIP": "198.18.0.0", "endingSNMPDiscoverIP": "198.18.0.7",
        "communityString": COMMUNITY, "snmpPort": "161"})
    program = RUNNING["program"] = Program(program_path, net.client, config, data, os.path.join(root, "stderr.log"))
    addresses = ["198.18.0.%d" % n for n in range(8)]
    try:
        # The device's row is its first interface that is not a loopback: the link.
        program.expect(r"^\[%s#%d\] \u2705 In: " % (re.escape(AGENT), link_index(net)), 30)
        program.expect(r"^\[198\.18\.0\.7\] Dropped: ", 10)
        time.sleep(3)
    finally:
        status = program.stop()
        agent.stop()
    assert status == 0, "exit status %s" % status
    lines = program.router_lines()
    checked = [(when, text[len("Checking: "):]) for when, text in lines if text.startswith("Checking: ")]
    assert [address for _, address in checked] == addresses, "scan order: %s" % checked
    dropped = {}
    for when, text in lines:
        match = re.match(r"^\[([\d.]+)\] Dropped: ", text)
        if match:
            dropped[match.group(1)] = when
    assert sorted(dropped) == sorted(a for a in addresses if a != AGENT), "dropped: %s" % sorted(dropped)
    for when, address in checked:
        if address == AGENT:
            continue
        # First request half a second after the device is made; given up at the third tick.
        after_first_request = (dropped[address] - when).total_seconds() - 0.5
        assert 0.9 <= after_first_request <= 1.4, "%s dropped %.3f s after its first request" % (
            address, after_first_request)
    return program


RUNNING = {}
GAP = {}
SCENARIOS = {"poll": scenario_poll, "scan": scenario_scan, "gap_manual": scenario_gap_manual,
             "gap_scan": scenario_gap_scan}


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in SCENARIOS:
        print("usage: %s PROGRAM FAKENET {%s}" % (sys.argv[0], "|".join(SCENARIOS)), file=sys.stderr)
        return 2
    program_path, script, scenario = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    if os.geteuid() != 0:
        print("SKIPPED: network namespaces need root")
        return SKIP
    if not shutil.which("snmpd") and not os.path.exists("/usr/sbin/snmpd"):
        print("SKIPPED: snmpd is not installed (scripts/setup installs it)")
        return SKIP
    os.environ["PATH"] = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    instance = "e2e-snmp%s-%d" % (scenario, os.getpid())
    root = os.path.join(tempfile.gettempdir(), "vantorel-" + instance)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    net = FakeNet(script, instance, os.path.join(root, "fakenet"))
    program = None
    try:
        try:
            net.up()
        except AssertionError as failure:
            if "ip netns add" in str(failure) or "Operation not permitted" in str(failure):
                print("SKIPPED: network namespaces cannot be made: %s" % failure)
                return SKIP
            raise
        program = SCENARIOS[scenario](program_path, net, root)
        print(program.transcript())
        print("%s: ok" % scenario)
        return 0
    except AssertionError as failure:
        print("%s: FAILED\n%s" % (scenario, failure))
        if "program" in RUNNING:
            print("the run:\n%s" % RUNNING["program"].transcript())
        return 1
    finally:
        for running in ("program", "agent"):
            if running in RUNNING:
                RUNNING[running].stop()
        if "namespace" in GAP:
            run("ip", "netns", "del", GAP["namespace"], check=False)
        net.down()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
