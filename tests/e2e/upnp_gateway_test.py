#!/usr/bin/env python3
"""UPnP router monitoring of `vantorel --headless` against real and scripted gateways, each in
network namespaces the test makes, so no SSDP search ever leaves on the machine's own interfaces.

Usage: upnp_gateway_test.py PROGRAM FAKENET SCRIPTED_GATEWAY SCENARIO
  miniupnpd   the fake Internet (scripts/fakenet) with MiniUPnPd in its "internet" namespace and a
              third namespace on the gateway's external side: the program finds the gateway by a
              real SSDP search on the client's link, reads its description, polls it by method 1,
              and the traffic sent through the external interface appears in the gateway's history
              within 5 % of that interface's kernel counter; the history is saved at quit although
              nobody looked at the gateway, and the next launch loads it
  method2 | zeros | fault | noservice | slow | failing | garbage
              the scripted gateway (tests/upnp/scripted_gateway.py) and the program in one namespace
              (loopback with multicast on and a route for the multicast range 224.0.0.0/4): each case shows its status
              and the program stays up
Exits 77 (a skip) with the reason when not root, or when MiniUPnPd is missing.
"""
import glob
import json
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

SKIP = 77
LINE = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d (\w[\w-]*): (.*)$")
SEARCH = ("M-SEARCH * HTTP/1.1|HOST: 239.255.255.250:1900|MAN: \"ssdp:discover\"|MX: 3|ST: ssdp:all|"
          "USER-AGENT: Linux UPnP Vantorel||")


def sh(*words, check=True, **kwargs):
    result = subprocess.run(list(words), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    if check and result.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (" ".join(words), result.returncode, result.stdout))
    return result.stdout


class Lines:
    """A process's output, read line by line on a thread."""

    def __init__(self, process, keep=None):
        self.process = process
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            with self.cond:
                self.lines.append(raw.rstrip("\n"))
                self.cond.notify_all()

    def wait_for(self, pattern, timeout, what=None):
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for line in self.lines:
                    if regex.search(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("no line matching %r (%s) within %d s; last lines:\n%s"
                                         % (pattern, what or "", timeout, "\n".join(self.lines[-30:])))
                self.cond.wait(left)

    def matching(self, pattern):
        with self.cond:
            return [line for line in self.lines if re.search(pattern, line)]


def write_config(config):
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "preferences.plist"), "wb") as f:
        plistlib.dump({"ACT_state": False, "UPnPscanState": True, "totalAppLaunches": 5,
                       "routerDiscoveryIntervalTag": 1}, f)


def start_program(program, namespace, root, stderr_name="stderr.txt"):
    """Starts the program; a relaunch (another `stderr_name`) keeps the preferences the first run left."""
    config, data = os.path.join(root, "config"), os.path.join(root, "data")
    if stderr_name == "stderr.txt":
        write_config(config)
    os.makedirs(data, exist_ok=True)
    process = subprocess.Popen(["ip", "netns", "exec", namespace, program, "--headless", "--config-dir", config,
                                "--data-dir", data], stdout=subprocess.PIPE,
                               stderr=open(os.path.join(root, stderr_name), "w"), text=True)
    return process, Lines(process)


def stop_program(process):
    if process.poll() is not None:
        raise AssertionError("the program ended by itself with status %s" % process.returncode)
    process.send_signal(signal.SIGTERM)
    status = process.wait(timeout=30)
    assert status == 0, "the program exited with status %d" % status


def check_router_lines(output):
    for line in output.matching(r" router: "):
        assert LINE.match(line), "badly formed line: %r" % line


def make_loopback_namespace(name):
    sh("ip", "netns", "add", name)
    sh("ip", "netns", "exec", name, "ip", "link", "set", "lo", "up")
    sh("ip", "netns", "exec", name, "ip", "link", "set", "lo", "multicast", "on")
    sh("ip", "netns", "exec", name, "ip", "route", "add", "224.0.0.0/4", "dev", "lo")


SCRIPTED = {
    # scenario: lines that must appear, in order, with their time limits
    "method2": [(r"router: Device Detected: 127\.0\.0\.1:49000$", 15),
                (r"router: UPnP 127\.0\.0\.1:49000 status: 🚫 Mode: 1 Poll: 1$", 15),
                (r"router: UPnP 127\.0\.0\.1:49000 status: 🚫 1: No stats, trying mode 2$", 30),
                (r"router: UPnP 127\.0\.0\.1:49000 status: ✅ In: \S+ \S+  Out: \S+ \S+$", 20)],
    "zeros": [(r"router: UPnP 127\.0\.0\.1:49000 status: 🚫 1: No stats, trying mode 2$", 30),
              (r"router: UPnP 127\.0\.0\.1:49000 status: 🚫 2: No stats, trying mode 1$", 30),
              (r"router: UPnP 127\.0\.0\.1:49000 status: 🚫 No UPnP monitoring support found$", 120)],
    "fault": [(r"router: UPnP 127\.0\.0\.1:49000 status: 🚫 Mode: 1 Poll: 1$", 15),
              (r"router: UPnP 127\.0\.0\.1:49000 status: 🚫 1: No stats, trying mode 2$", 30)],
    "noservice": [(r"router: WANCommonInterfaceConfig not found for: 127\.0\.0\.1:49000$", 15),
                  (r"router: UPnP 127\.0\.0\.1:49000 status: 🚫 1: No stats, trying mode 2$", 30)],
    "slow": [(r"router: UPnP 127\.0\.0\.1:49000 status: 🚫 Mode: 1 Poll: 1$", 15),
             (r"router: UPnP 127\.0\.0\.1:49000 status: 🚫 Request to device failed$", 20)],
    "failing": [(r"router: UPnP 127\.0\.0\.1:49000 status: 🚫 Request to device failed$", 15)],
    "garbage": [(r"router: Device Detected: 127\.0\.0\.1:49000$", 15),
                (r"router: UPnP 127\.0\.0\.1:49000 status: ✅ In: ", 20)],
}


def scenario_scripted(program, gateway_script, scenario, root):
    namespace = "vupnp-%d" % os.getpid()
    make_loopback_namespace(namespace)
    gateway = None
    process = None
    try:
        gateway = subprocess.Popen(["ip", "netns", "exec", namespace, sys.executable, gateway_script, scenario,
                                    "49000"], stdout=subprocess.PIPE, text=True)
        gateway_lines = Lines(gateway)
        gateway_lines.wait_for(r"^SSDP READY$", 10)
        process, output = start_program(program, namespace, root)
        search = gateway_lines.wait_for(r"^SEARCH ", 20, "the program's search")
        assert search == "SEARCH " + SEARCH, search
        for pattern, timeout in SCRIPTED[scenario]:
            output.wait_for(pattern, timeout)
        assert len(output.matching(r"router: Device Detected: ")) == 1, output.matching(r"router: Device")
        if scenario == "method2":
            assert gateway_lines.matching(r"^REQUEST 49000 /igdupnp/control/WANCommonIFC1 "
                                          r"urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1#GetAddonInfos$")
        check_router_lines(output)
        stop_program(process)
        process = None
        print("ok: %s" % scenario)
    finally:
        for child in (process, gateway):
            if child and child.poll() is None:
                child.kill()
                child.wait()
        sh("ip", "netns", "del", namespace, check=False)


MINIUPNPD_CONF = """ext_ifname=wan0
listening_ip=fn0
http_port=5000
enable_natpmp=no
enable_upnp=yes
secure_mode=yes
system_uptime=yes
uuid=3d3cec3a-8cf0-11e0-98ee-00aa00bb00cc
friendly_name=Test Gateway
allow 1024-65535 198.18.0.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
"""


def rx_bytes(namespace, interface):
    return int(sh("ip", "netns", "exec", namespace, "cat", "/sys/class/net/%s/statistics/rx_bytes" % interface))


def scenario_miniupnpd(program, fakenet, root):
    if not shutil.which("miniupnpd"):
        print("skipped: miniupnpd is not installed (scripts/setup installs it)")
        sys.exit(SKIP)
    instance = "upnp%d" % os.getpid()
    env = dict(os.environ, FAKENET_STATE_ROOT=os.path.join(root, "fakenet"))
    client, inet, wan = "vfn-%s-client" % instance, "vfn-%s-inet" % instance, "vupnp-%d-wan" % os.getpid()
    daemon = process = pinger = None
    sh(fakenet, "--id", instance, "up", env=env)
    try:
        # The external side: a third namespace behind the gateway.
        sh("ip", "netns", "add", wan)
        sh("ip", "link", "add", "wan0", "netns", inet, "type", "veth", "peer", "name", "ext0", "netns", wan)
        sh("ip", "netns", "exec", inet, "ip", "addr", "add", "198.19.0.1/24", "dev", "wan0")
        sh("ip", "netns", "exec", wan, "ip", "addr", "add", "198.19.0.2/24", "dev", "ext0")
        sh("ip", "netns", "exec", inet, "ip", "link", "set", "wan0", "up")
        sh("ip", "netns", "exec", wan, "ip", "link", "set", "ext0", "up")
        sh("ip", "netns", "exec", wan, "ip", "link", "set", "lo", "up")
        # The search goes out on the client's link.
        sh("ip", "netns", "exec", client, "ip", "route", "add", "224.0.0.0/4", "dev", "fn0")
        conf = os.path.join(root, "miniupnpd.conf")
        with open(conf, "w") as f:
            f.write(MINIUPNPD_CONF)
        daemon = subprocess.Popen(["ip", "netns", "exec", inet, "miniupnpd", "-f", conf, "-d", "-P",
                                   os.path.join(root, "miniupnpd.pid")],
                                  stdout=open(os.path.join(root, "miniupnpd.log"), "w"), stderr=subprocess.STDOUT)
        for _ in range(50):
            if ":5000 " in sh("ip", "netns", "exec", inet, "ss", "-ltn"):
                break
            time.sleep(0.1)
        else:
            raise AssertionError("miniupnpd did not listen:\n" + open(os.path.join(root, "miniupnpd.log")).read())

        # Traffic on the client's link from the start: it carries the default route, so it is the
        # interface on show before the gateway's first sample, and the gateway never is.
        pinger = subprocess.Popen(["ip", "netns", "exec", client, "ping", "-q", "-i", "0.5", "198.18.0.1"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        process, output = start_program(program, client, root)
        output.wait_for(r"router: Device Detected: 198\.18\.0\.1:5000$", 20)
        before = rx_bytes(inet, "wan0")
        output.wait_for(r"router: UPnP 198\.18\.0\.1:5000 status: 🚫 Mode: 1 Poll: 1$", 20,
                        "method 1 polling after the description")
        # A known amount through the external interface, spread over 12 s.
        sh("ip", "netns", "exec", wan, sys.executable, "-c",
           "import socket,time\n"
           "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
           "t=time.monotonic()\n"
           "for i in range(12000):\n"
           "    s.sendto(b'x'*1000,('198.19.0.1',9))\n"
           "    if i%100==99: time.sleep(max(0,t+(i+1)/1000-time.monotonic()))\n")
        output.wait_for(r"router: UPnP 198\.18\.0\.1:5000 status: ✅ In: ", 20)
        time.sleep(8)  # quiet samples after the traffic
        after = rx_bytes(inet, "wan0")
        stop_program(process)
        process = None
        check_router_lines(output)

        files = glob.glob(os.path.join(root, "data", "**", "*.vrnh"), recursive=True)
        assert files, "no network history file was written"
        export = lambda: json.loads(sh(program, "--export-history", files[0], "--format", "json", "--interface",
                                       "198.18.0.1:5000"))[0]["samples"]
        samples = export()
        seconds = lambda stamp: time.mktime(time.strptime(stamp[:19], "%Y-%m-%dT%H:%M:%S")) + float(stamp[19:23])
        total = sum(s["bytesPerSecondIn"] * (seconds(s["end"]) - seconds(s["start"])) for s in samples)
        kernel = after - before
        print("history %.0f bytes, kernel counter %d bytes, %d samples" % (total, kernel, len(samples)))
        assert kernel >= 12_000_000, kernel
        assert abs(total - kernel) <= 0.05 * kernel, "history %.0f vs kernel %d" % (total, kernel)
        with open(files[0], "rb") as f:
            viewed = plistlib.load(f)["masterNIClookup"]["198.18.0.1:5000"].get("durationDisplayedOnHG", 0)
        assert viewed == 0, "the gateway was on show for %s s" % viewed

        # The next launch loads the history, and its own save at quit keeps the first run's samples.
        process, output = start_program(program, client, root, "stderr2.txt")
        output.wait_for(r"router: UPnP 198\.18\.0\.1:5000 status: ", 30)
        # Some traffic in this run too: what was never on show is kept for the bytes of its run.
        sh("ip", "netns", "exec", wan, sys.executable, "-c",
           "import socket,time\n"
           "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
           "for i in range(40):\n"
           "    s.sendto(b'x'*1000,('198.19.0.1',9)); time.sleep(0.2)\n")
        time.sleep(4)
        stop_program(process)
        process = None
        with open(os.path.join(root, "stderr2.txt"), errors="replace") as f:
            assert "Network history loaded from" in f.read(), "the second launch loaded no history"
        again = export()
        assert again[:len(samples)] == samples, "the first run's samples are gone"
        print("ok: miniupnpd")
    finally:
        for child in (process, daemon, pinger):
            if child and child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    child.kill()
        sh("ip", "netns", "del", wan, check=False)
        sh(fakenet, "--id", instance, "down", env=env, check=False)


def main():
    program, fakenet, gateway_script, scenario = sys.argv[1:5]
    if os.geteuid() != 0:
        print("skipped: network namespaces need root")
        return SKIP
    root = tempfile.mkdtemp(prefix="vantorel-upnp-")
    try:
        if scenario == "miniupnpd":
            scenario_miniupnpd(program, fakenet, root)
        else:
            scenario_scripted(program, gateway_script, scenario, root)
    except AssertionError:
        stderr = os.path.join(root, "stderr.txt")
        if os.path.exists(stderr):
            print("program stderr:\n" + open(stderr).read()[-4000:])
        raise
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
