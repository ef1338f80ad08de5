"""What the end-to-end tests share: the fake Internet of scripts/fakenet, `vantorel --headless` run
inside it with its output read line by line, the files a run starts from, and the main() of a test
that plays one scenario a run.

Imported by the test scripts beside it (their folder is first on the module path when they run).
"""
import datetime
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
REGIME = "fakenet"
INTERVAL_TAG_ONE_SECOND = 10  # the connection tester's interval
SECONDS_1970_TO_2001 = 978307200.0

# Every headless line: "<stamp> <kind>: <text>"; the URL Monitor kinds put "[<title>] " first.
LINE_FORMAT = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d) ([a-z][a-z-]*): (.*)$")
MONITOR_KINDS = ("monitor-activity", "monitor-outage")
MONITOR_TEXT = re.compile(r"^\[([^\]]*)\] ?(.*)$")
CONNECTION_PROBE_SENT = re.compile(r"^(Sent HTTP URL request|Sent HTTP header URL request|Sent ping IP request"
                                   r"|Sent ping URL request)$")


class Skip(Exception):
    pass


def now():
    return datetime.datetime.now(datetime.timezone.utc)


def english_duration(seconds):
    """The outage duration text the program writes, for whole seconds."""
    d = seconds
    if d > 3600:
        h = d // 3600
        m = (d - h * 3600) // 60
        return "%i hours, %i minutes." % (h, m) if m >= 1 else "%i hours." % h
    if 120 < d <= 3600:
        m = d // 60
        s = d - m * 60
        return "%i minutes, %i seconds." % (m, s) if s != 0 else "%i minutes." % m
    return "%i seconds." % d


def durations_near(seconds, slack=2):
    return {english_duration(int(seconds) + delta) for delta in range(-slack, slack + 1) if int(seconds) + delta >= 0}


class Line:
    def __init__(self, index, raw):
        self.index = index
        self.raw = raw
        match = LINE_FORMAT.match(raw)
        self.valid = bool(match)
        self.when = datetime.datetime.fromisoformat(match.group(1)) if match else None
        self.kind = match.group(2) if match else None
        text = match.group(3) if match else raw
        self.title = None
        if self.kind in MONITOR_KINDS:
            monitor = MONITOR_TEXT.match(text)
            self.valid = self.valid and bool(monitor)
            if monitor:
                self.title, text = monitor.group(1), monitor.group(2)
            text = text.strip()
        self.text = text

    def __str__(self):
        return self.raw


class FakeNet:
    """One instance of scripts/fakenet, with its state under `state_root`."""

    def __init__(self, script, instance, state_root):
        self.script = script
        self.instance = instance
        self.env = dict(os.environ, FAKENET_STATE_ROOT=state_root)
        self.state = os.path.join(state_root, instance)
        self.is_up = False

    def run(self, *words, check=True):
        # When the last command began and ended: a change it makes happens in between.
        self.began = now()
        result = subprocess.run([self.script, "--id", self.instance, *words], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
        self.ended = now()
        if check and result.returncode != 0:
            raise AssertionError("fakenet %s failed (%d):\n%s" % (" ".join(words), result.returncode, result.stdout))
        return result.stdout

    def up(self):
        self.is_up = True  # a half-made instance is removed by `down` as well
        self.run("up")
        self.run("check")

    def down(self):
        if self.is_up:
            self.run("down", check=False)
            self.is_up = False

    def addresses(self):
        lists = {"http": [], "ping": [], "ip": []}
        for line in self.run("list").splitlines():
            kind, address = line.split()
            lists[kind].append(address)
        return lists

    def hosts(self):
        """Role -> (name, address, the rest of the line's words)."""
        return {words[0]: (words[1], words[2], words[3:]) for words in map(str.split, self.run("hosts").splitlines())}

    def client(self):
        return self.run("client").strip()

    def internet(self):
        return "vfn-%s-inet" % self.instance


class Program:
    """`vantorel --headless` in the client namespace; its standard output read line by line.

    `wrapper` goes between `ip netns exec NAMESPACE` and the program; it must exec the program, so
    that the process started here is the program itself and signals reach it."""

    def __init__(self, program, namespace, config, data, stderr_path, known_addresses, arguments=(), wrapper=()):
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        self.stderr_path = stderr_path
        self.known = known_addresses
        self.lines = []
        self.changed = threading.Condition()
        self.finished = False
        self.unsafe = None
        with open(stderr_path, "wb") as stderr:
            # `ip netns exec` execs the program, so the process is the program itself.
            self.process = subprocess.Popen(
                ["ip", "netns", "exec", namespace, *wrapper, program, "--headless", "--config-dir", config,
                 "--data-dir", data, *arguments], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr,
                env=env, text=True, errors="replace")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        previous = None
        for raw in self.process.stdout:
            line = Line(len(self.lines), raw.rstrip("\n"))
            # The connection tester logs every probe's address before it; a probe to anything but
            # the fake Internet's hosts means the wrong regime: stop at once.
            if line.kind == "activity" and CONNECTION_PROBE_SENT.match(line.text):
                address = previous.text if previous else ""
                target = re.sub(r"^http://([^?/]+).*$", r"\1", address)
                if target not in self.known and self.unsafe is None:
                    self.unsafe = "probe to an address outside the fake Internet: %r" % address
                    self.process.kill()
            if line.kind == "activity":
                previous = line
            with self.changed:
                self.lines.append(line)
                self.changed.notify_all()
        with self.changed:
            self.finished = True
            self.changed.notify_all()

    def stderr_lines(self):
        try:
            with open(self.stderr_path, errors="replace") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def stderr_tail(self, count=40):
        return "\n".join(self.stderr_lines()[-count:])

    def transcript(self, count=60, kinds=None):
        with self.changed:
            lines = [line for line in self.lines if kinds is None or line.kind in kinds or not line.valid][-count:]
        return "\n".join("  " + str(line) for line in lines)

    def failure_report(self, reason, kinds=None):
        shown = self.transcript(kinds=kinds) if kinds is not None else self.transcript()
        return "%s\nlast lines:\n%s\nstandard error (end):\n%s" % (reason, shown, self.stderr_tail())

    def mark(self):
        with self.changed:
            return len(self.lines)

    def wait_until(self, predicate, timeout, what):
        """Waits until predicate(lines) is true; returns its value. The predicate runs under the
        lock, at every new line and at least once a second."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                value = predicate(self.lines)
                if value:
                    return value
                remaining = deadline - time.monotonic()
                if self.unsafe or self.finished or remaining <= 0:
                    break
                self.changed.wait(min(remaining, 1.0))
        reason = self.unsafe or ("the program ended (exit %s)" % self.process.poll() if self.finished
                                 else "not within %d s" % timeout)
        raise AssertionError(self.failure_report("expected %s: %s" % (what, reason)))

    def expect(self, pattern, kind, timeout, after=0, what=None):
        """The first line of `kind` at or after index `after` whose text matches `pattern`."""
        regex = re.compile(pattern)

        def found(lines):
            return next((line for line in lines[after:] if line.kind == kind and regex.search(line.text)), None)

        return self.wait_until(found, timeout, "%s line %s" % (kind, what or repr(pattern)))

    def hold(self, seconds):
        """Lets `seconds` pass while the program runs; fails at once if it ends."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.finished:
                raise AssertionError(self.failure_report("the program ended (exit %s)" % self.process.poll()))
            time.sleep(min(0.5, max(0.0, deadline - time.monotonic())))

    def between(self, start, end=None):
        with self.changed:
            return self.lines[start:end]

    def stop(self):
        """SIGTERM, as at a quit; returns the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        self.reader.join(timeout=10)
        return status

    def kill(self):
        """SIGKILL: the program gets no chance to save anything."""
        if self.process.poll() is None:
            self.process.kill()
        status = self.process.wait()
        self.reader.join(timeout=10)
        return status


# --- Files a run starts from ---

def write_preferences(config, threshold, method=0, **extra):
    """Testing on, every second, with the fake Internet's regime; `extra` keys are added as given."""
    preferences = {
        "currentTestRegimeName": REGIME,
        "URLfailureOutageThreshhold": threshold,
        "ConnectionTestMethodTag": method,
        "ConnectionTestIntervalTag": INTERVAL_TAG_ONE_SECOND,
        "ACT_state": 1,
    }
    preferences.update(extra)
    with open(os.path.join(config, "preferences.plist"), "wb") as f:
        plistlib.dump(preferences, f)
    return preferences


def write_regime(data, lists):
    regimes = os.path.join(data, "Test Regimes")
    os.makedirs(regimes, exist_ok=True)

    def records(addresses):
        return [{"a": address, "t": 0, "s": 0, "f": 0} for address in addresses]

    regime = {"httpURLArray": records(lists["http"]), "pingURLArray": records(lists["ping"]),
              "pingIPAddressArray": records(lists["ip"])}
    assert all(len(value) >= 10 for value in regime.values()), "fewer than 10 test addresses in a list"
    with open(os.path.join(regimes, REGIME), "wb") as f:
        plistlib.dump(regime, f)
    with open(os.path.join(regimes, REGIME), "rb") as f:
        assert plistlib.load(f) == regime
    return regime


def write_folders(root, lists, threshold, method):
    """The configuration and data folders of a run of the connection tester alone."""
    config = os.path.join(root, "config")
    data = os.path.join(root, "data")
    os.makedirs(config)
    os.makedirs(data)
    write_regime(data, lists)
    write_preferences(config, threshold, method)
    return config, data


# URL Monitor session fields, as tags.
TEST_INTERVAL_10_S = 101  # the shortest test interval
RETRY_5_S = 0
TIMEOUT_10_S = 1
DURATION_NO_END = 13


def write_session(path, primary, secondary, ping=False, interval_tag=TEST_INTERVAL_10_S, emails=(), **extra):
    """A session file as a running monitor saves it before its first test: no samples yet. `extra`
    keys are added as given."""
    session = {
        "vantorelVersion": "1",
        "primaryURL": primary,
        "secondaryURL": secondary,
        "protocolType": "1" if ping else "0",
        "primaryURLisOnTheOpenInternet": "1",
        "secondaryURLisOnTheOpenInternet": "1",
        "testInterval": str(interval_tag),
        "retryInterval": str(RETRY_5_S),
        "testDuration": str(DURATION_NO_END),
        "primaryTimeOut": str(TIMEOUT_10_S),
        "secondaryTimeOut": str(TIMEOUT_10_S),
        "graphType": "3" if ping else "2",
        "autosave": "1",
        "showHeader": "0",
        "uniqueURLs": "1",
        "serverOutageAnnouncement": "",
        "serverRestoreAnnouncement": "",
        "mobileNotificationSendState": False,
        "emailAlertSendState": bool(emails),
        "windowState": "{{0, 0}, {0, 0}}",
        "sessionWasActiveWhenLastSaved": "1",
        "testResultsArray": [],
        "activityLogText": "",
        "websiteOutageLogText": "",
        "longestResponseTime": 0.1,
        "graphYTimeSeconds": 0.0,
        "peakRequestBytesPerSecond": 0.0,
    }
    if emails:
        session["emailAlertTargets"] = list(emails)
    session.update(extra)
    with open(path, "wb") as f:
        plistlib.dump(session, f)
    return path


# --- Running a scenario ---

def can_make_namespaces():
    if os.geteuid() != 0:
        raise Skip("needs root to make network namespaces")
    probe = "vfn-probe-%d" % os.getpid()
    made = subprocess.run(["ip", "netns", "add", probe], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if made.returncode != 0:
        raise Skip("ip netns add failed: %s" % made.stdout.strip())
    subprocess.run(["ip", "netns", "delete", probe], check=False)


def have_dnsmasq():
    return bool(shutil.which("dnsmasq") or os.path.exists("/usr/sbin/dnsmasq"))


def run_folder(instance):
    return os.path.join(tempfile.gettempdir(), "vantorel-" + instance)


def remove_stale_instances(script, prefix):
    """Fake Internets and folders left by runs of a test that were killed (process gone). The
    instance ids are "<prefix>-<word>-<pid>"."""
    for name in os.listdir("/run/netns") if os.path.isdir("/run/netns") else []:
        match = re.match(r"^vfn-(%s-[a-z0-9]+-(\d+))-inet$" % re.escape(prefix), name)
        if match and not os.path.exists("/proc/%s" % match.group(2)):
            root = run_folder(match.group(1))
            subprocess.run([script, "--id", match.group(1), "down"], check=False,
                           env=dict(os.environ, FAKENET_STATE_ROOT=os.path.join(root, "fakenet")))
            shutil.rmtree(root, ignore_errors=True)


class ScenarioRun:
    """What a scenario works with; `run_scenario` reports on it and closes it. A test's own run
    adds what its scenarios need and overrides what it reports."""

    def __init__(self, program_path, net, root):
        self.program_path = program_path
        self.net = net
        self.root = root
        self.programs = []

    def passed(self):
        """After the scenario: the checks every run of the test ends with, and what a passing run
        prints. Returns a note for the "ok" line, or None."""
        return None

    def failed(self):
        """What a failed run prints after the failure."""
        for program in self.programs:
            print("the whole run:\n%s" % "\n".join(map(str, program.lines)))
            print("standard error:\n%s" % "\n".join(program.stderr_lines()))

    def close(self):
        for program in self.programs:
            program.stop()


def run_scenario(argv, scenarios, prefix, begin, extra=()):
    """The main() of a test that runs one scenario a call: `PROGRAM FAKENET [EXTRA...] SCENARIO`,
    with `extra` the names of the paths between FAKENET and SCENARIO. Returns the exit status.

    Skips without root or network namespaces; brings a fake Internet up (instance
    "<prefix>-<scenario>-<pid>") with a run folder of its own; `begin(program_path, net, root,
    *extra_paths)` makes the ScenarioRun, which `scenarios[name]` plays. The programs are stopped,
    the fake Internet taken down and the folder removed however the run ends."""
    words = ("PROGRAM", "FAKENET") + tuple(extra) + ("SCENARIO",)
    if len(argv) != len(words) + 1 or argv[-1] not in scenarios:
        print("usage: %s %s {%s}" % (argv[0], " ".join(words[:-1]), "|".join(scenarios)), file=sys.stderr)
        return 2
    program_path, script, scenario = argv[1], os.path.abspath(argv[2]), argv[-1]
    extra_paths = [os.path.abspath(path) for path in argv[3:-1]]
    try:
        can_make_namespaces()
    except Skip as reason:
        print("SKIPPED: %s" % reason)
        return SKIP
    if not have_dnsmasq():
        print("%s: FAILED\ndnsmasq is missing (scripts/setup installs dnsmasq-base)" % scenario)
        return 1
    # SIGTERM still cleans up; a run killed outright leaves its namespaces to the next run.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    remove_stale_instances(script, prefix)

    instance = "%s-%s-%d" % (prefix, scenario.replace("_", "")[:12], os.getpid())
    root = run_folder(instance)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    net = FakeNet(script, instance, os.path.join(root, "fakenet"))
    run = None
    started = time.monotonic()
    try:
        net.up()
        run = begin(program_path, net, root, *extra_paths)
        scenarios[scenario](run)
        note = run.passed()
        print("%s: ok (%.0f s%s)" % (scenario, time.monotonic() - started, ", " + note if note else ""))
        return 0
    except AssertionError as failure:
        print("%s: FAILED (%.0f s)\n%s" % (scenario, time.monotonic() - started, failure))
        if run:
            run.failed()
        return 1
    finally:
        if run:
            run.close()
        net.down()
        shutil.rmtree(root, ignore_errors=True)
