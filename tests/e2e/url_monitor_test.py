#!/usr/bin/env python3
"""URL Monitors of `vantorel --headless` against the fake Internet of scripts/fakenet.

Usage: url_monitor_test.py PROGRAM FAKENET SCENARIO
  all_up         an HTTP monitor of a working site: three baseline tests 10 s apart, then the
                 test interval; every sample holds the status code, in the autosaved session
                 and in the CSV export
  server_stop    the primary site's server stops while the link stays up: the sixth counted
                 failure declares the outage once (the seventh does not repeat it) with its e-mail
                 alert; the server back: "Outage lasted", "Server online" and the restore alert
  link_cut       the client's link goes: the monitor's failures are recorded but no server outage
                 is declared, and once the connection tester declares its outage every failure
                 since the cut says "networkUp" "0", those made before the declaration included
  device_down    a ping monitor; the device's address goes: "Device not responding"; back:
                 "Device outage lasted" and "Device Online"
  download_rate  a page served at a known rate: "Average Data Speed" within 10 % of it
  relaunch       quit (SIGTERM) while a monitor runs, start again on the same folders: the
                 monitor is reopened from the network history file and runs on, its earlier
                 samples ahead of the new ones

Each monitor is opened from a session file this test writes, named on the command line. The
program runs in the fake Internet's client namespace with a Test Regime of the fake Internet's own
hosts, so no probe leaves the two namespaces. Exits 77 (a skip) when not root or when network
namespaces cannot be made.
"""
import datetime
import glob
import os
import plistlib
import re
import subprocess
import sys
import urllib.parse

import e2e_harness as h
from e2e_harness import SECONDS_1970_TO_2001, durations_near, now, write_regime, write_session

THRESHOLD = 6  # "URLfailureOutageThreshhold"
DEVICE_THRESHOLD = 3  # a ping cycle takes a time-out: a smaller threshold keeps the run short
TEST_INTERVAL_60_S = 1  # long enough to tell the baseline from the schedule
EMAIL = "ops@example.test"
# The kinds of line a run may write.
KINDS = ("activity", "outage", "status", "monitor-activity", "monitor-outage", "alert")
CSV_HEADER = ("URL,Good Response,Data Size in Bytes,Request Date in Text, Request Date in Seconds, "
              "Header Response Time, Data Load Time, Accurate Measurement,Bytes per second")
# Alerts of monitors whose recipients are set while no alert server is: each is reported, not sent.
NOT_CONFIGURED = re.compile(r"^alerts are not configured: (URL Monitor outage|URL Monitor restore) e-mail to (\S+) "
                            r"not sent \(")


def from_reference_date(seconds):
    """A sample date (seconds since 1 January 2001 UTC) as a datetime."""
    return datetime.datetime.fromtimestamp(seconds + SECONDS_1970_TO_2001, datetime.timezone.utc)


class Program(h.Program):
    """The shared program wrapper; session files are named on the command line, and reports show
    the monitors' lines and the connection's outages without the connection tester's activity."""

    def __init__(self, program, namespace, config, data, files, stderr_path, known_addresses):
        super().__init__(program, namespace, config, data, stderr_path, known_addresses, arguments=files)

    def transcript(self, count=60, kinds=("monitor-activity", "monitor-outage", "outage", "status", "alert")):
        return super().transcript(count, kinds)


def unsent_alerts(program, kind, recipient=None):
    """The alert lines that report an e-mail of `kind` ("URL Monitor outage" or "URL Monitor
    restore") as not sent for want of an alert server."""
    found = []
    for line in program.between(0):
        match = NOT_CONFIGURED.match(line.text) if line.kind == "alert" else None
        if match and match.group(1) == kind and (recipient is None or match.group(2) == recipient):
            found.append(line)
    return found


# --- What a monitor shows ---
#
# Every sample's display text goes to the activity log; one of its lines names the tested URL.
# Some kinds put it on the line of the sample's date.
SAMPLE_MARKERS = (
    ("http", True, re.compile(r"(?:^|\s)Retrieved URL: (\S+)")),
    ("http", False, re.compile(r"(?:^|\s)No HTTP Response For: (\S+)")),
    ("ping", True, re.compile(r"(?:^|\s)Received Ping Response For: (\S+)")),
    ("ping", False, re.compile(r"(?:^|\s)No Ping Response For: (\S+)")),
)


class Shown:
    """One sample as the activity log showed it."""

    def __init__(self, line, protocol, success, url):
        self.line, self.protocol, self.success, self.url = line, protocol, success, url

    def __repr__(self):
        return "%s %s %s at %s" % (self.protocol, "success" if self.success else "failure", self.url,
                                   self.line.when.isoformat())


def shown_samples(lines, url=None):
    samples = []
    for line in lines:
        if line.kind != "monitor-activity":
            continue
        for protocol, success, marker in SAMPLE_MARKERS:
            match = marker.search(line.text)
            if match and (url is None or same_url(match.group(1), url)):
                samples.append(Shown(line, protocol, success, match.group(1)))
    return samples


def same_url(shown, url):
    """The shown URL is the field text, or the field text with the unique token when headers show."""
    return shown == url or shown.startswith(url + "?") or shown.startswith(url + "&")


def wait_for_samples(program, url, count, success, timeout, after=0):
    def enough(lines):
        found = [s for s in shown_samples(lines[after:], url) if s.success == success]
        return found if len(found) >= count else None

    return program.wait_until(enough, timeout, "%d %s of %s" % (count, "successes" if success else "failures", url))


def outage_lines(program, pattern, after=0):
    regex = re.compile(pattern)
    return [line for line in program.between(after) if line.kind == "monitor-outage" and regex.search(line.text)]


# --- Files ---

def write_preferences(config, threshold):
    # Load the last network history session at start, with no question.
    h.write_preferences(config, threshold, 0, autoloadPolicyPopupButtonTag=3)


def autosave_folder(data):
    # The headless answer to the autosave folder question is the proposed folder.
    return os.path.join(data, "Documents", "Vantorel Sessions")


def saved_session(data, primary):
    """The autosaved session of the monitor of `primary`: the newest such file."""
    found = []
    for path in glob.glob(os.path.join(autosave_folder(data), "*.vrms")):
        with open(path, "rb") as f:
            session = plistlib.load(f)
        if session.get("primaryURL") == primary:
            found.append((os.path.getmtime(path), path, session))
    assert found, "no autosaved session of %s in %s (files: %s)" % (
        primary, autosave_folder(data), os.listdir(autosave_folder(data)) if os.path.isdir(autosave_folder(data))
        else "no folder")
    found.sort(key=lambda item: item[0])
    return found[-1][1], found[-1][2]


def samples_of(session, url=None):
    samples = session.get("testResultsArray", [])
    return [s for s in samples if url is None or s.get("URL") == url]


def describe(samples):
    return "\n".join("  %r" % {k: v for k, v in s.items() if k != "error"} for s in samples)


def sample_dates_in_order(samples):
    dates = [s["requestStartDate"] for s in samples]
    assert dates == sorted(dates), "samples out of order:\n%s" % describe(samples)


def assert_clean_exit(program):
    status = program.stop()
    assert status == 0, program.failure_report("exit status %d" % status)
    bad = [line for line in program.lines if not line.valid or line.kind not in KINDS]
    assert not bad, "lines not in the documented format:\n%s" % "\n".join(map(str, bad[:20]))


# --- Scenarios ---

class Run(h.ScenarioRun):
    """What a scenario works with."""

    def __init__(self, program_path, net, root):
        super().__init__(program_path, net, root)
        self.lists = lists = net.addresses()
        self.hosts = hosts = net.hosts()
        self.config = os.path.join(root, "config")
        self.data = os.path.join(root, "data")
        self.sessions = os.path.join(root, "sessions")
        for folder in (self.config, self.data, self.sessions):
            os.makedirs(folder, exist_ok=True)
        write_regime(self.data, lists)
        write_preferences(self.config, THRESHOLD)
        self.known = set(lists["http"]) | set(lists["ping"]) | set(lists["ip"])
        self.primary_url = "http://%s/" % hosts["primary"][0]
        self.secondary_url = "http://%s/" % lists["http"][0]

    def start(self, *files):
        program = Program(self.program_path, self.net.client(), self.config, self.data, list(files),
                          os.path.join(self.root, "stderr-%d.log" % len(self.programs)), self.known)
        self.programs.append(program)
        return program

    def session(self, name, *args, **kwargs):
        return write_session(os.path.join(self.sessions, name), *args, **kwargs)

    def passed(self):
        for program in self.programs:
            print("\n".join(map(str, (line for line in program.lines if line.kind != "activity"))))

    def export(self, option, session_path):
        # An export reads no folder and starts nothing; it still runs in the namespace, like every
        # other start of the program here.
        result = subprocess.run(["ip", "netns", "exec", self.net.client(), self.program_path, option, session_path],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                timeout=60)
        assert result.returncode == 0, "%s exited %d:\n%s" % (option, result.returncode, result.stderr)
        return result.stdout


def scenario_all_up(run):
    url = run.primary_url
    program = run.start(run.session("all up.vrms", url, run.secondary_url, interval_tag=TEST_INTERVAL_60_S))
    shown = wait_for_samples(program, url, 3, True, 60)
    # The baseline: three tests 10 s apart, then the 60 s interval; no fourth test 10 s later.
    gaps = [(b.line.when - a.line.when).total_seconds() for a, b in zip(shown, shown[1:3])]
    assert all(9.5 <= gap <= 12.0 for gap in gaps), "baseline tests %s s apart:\n%s" % (gaps, shown)
    program.hold(max(0.0, 15.0 - (now() - shown[2].line.when).total_seconds()))
    later = shown_samples(program.between(0), url)
    assert len(later) == 3, "a test after the baseline came before the interval:\n%r" % later
    assert not shown_samples(program.between(0), run.secondary_url), "the secondary was tested while all is well"
    codes = [line.text for line in program.between(0) if line.kind == "monitor-activity"
             and line.text.startswith("Header Status Code:")]
    assert len(codes) == 3 and all(re.match(r"^Header Status Code:\s+200$", text) for text in codes), codes
    assert_clean_exit(program)

    path, session = saved_session(run.data, url)
    assert session.get("sessionWasActiveWhenLastSaved") == "1", "saved at quit while running, but: %r" % (
        session.get("sessionWasActiveWhenLastSaved"))
    samples = samples_of(session)
    assert len(samples) == 3, "expected the three baseline samples:\n%s" % describe(samples)
    page = os.path.getsize(os.path.join(run.net.env["FAKENET_STATE_ROOT"], run.net.instance, "primary", "index.html"))
    for sample in samples:
        assert sample.get("URL") == url and sample.get("HeaderStatusCode") == "200", describe([sample])
        assert sample.get("testProtocolType") == "http" and "urlFailure" not in sample, describe([sample])
        assert sample.get("dataSize") == str(page), "dataSize %r, page %d bytes" % (sample.get("dataSize"), page)
        # Unique URLs are on: the requested URL carries a token the field text does not.
        unique = sample.get("uniqueURL", "")
        assert unique.startswith(url) and unique != url, describe([sample])
        assert sample["requestStartDate"] <= sample["headerEndDate"] <= sample["dataEndDate"], describe([sample])
    starts = [s["requestStartDate"] for s in samples]
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    assert all(10.0 <= gap <= 11.5 for gap in gaps), "saved baseline gaps %s" % gaps
    log = session.get("websiteOutageLogText", "")
    assert "Device Outage Log Started" in log and "Outage Logging Stopped" in log, log

    lines = run.export("--export-csv", path).splitlines()
    assert lines and lines[0] == CSV_HEADER, "CSV header: %r" % (lines[:1],)
    rows = [line.split(",") for line in lines[1:] if line]
    assert len(rows) == 3, "CSV rows:\n%s" % "\n".join(lines)
    for row, sample in zip(rows, samples):
        assert len(row) == 9, "CSV row of %d fields: %r" % (len(row), row)
        assert row[0] == url and row[1] == "YES" and row[2] == str(page), row
        assert abs(float(row[4]) - sample["requestStartDate"]) < 1e-3, (row, sample["requestStartDate"])
        assert abs(float(row[5]) - (sample["headerEndDate"] - sample["requestStartDate"])) < 1e-5, row
    print("baseline gaps %s s; CSV:\n%s" % (["%.3f" % g for g in gaps], "\n".join(lines)))


def scenario_server_stop(run):
    url = run.primary_url
    program = run.start(run.session("server stop.vrms", url, run.secondary_url, emails=[EMAIL]))
    wait_for_samples(program, url, 2, True, 40)
    stopped = program.mark()
    run.net.run("primary", "stop")

    failures = wait_for_samples(program, url, THRESHOLD, False, 150, after=stopped)
    declared = program.expect(r"^Server not responding: %s$" % re.escape(url), "monitor-outage", 15, after=stopped,
                              what="the server outage")
    before = [s for s in shown_samples(program.between(stopped, declared.index), url) if not s.success]
    # The outage goes to the log while the sixth failure is handled, before or after its sample shows.
    assert THRESHOLD - 1 <= len(before) <= THRESHOLD, "outage declared after %d failures:\n%s" % (
        len(before), program.transcript())
    # A seventh failure does not declare it again.
    failures = wait_for_samples(program, url, THRESHOLD + 1, False, 40, after=stopped)
    # The outage e-mail is asked for once; with no alert server it is reported, not sent (what a
    # sent one carries is the alert delivery test's business).
    alerts = unsent_alerts(program, "URL Monitor outage")
    assert [m.text for m in alerts] == [m.text for m in unsent_alerts(program, "URL Monitor outage", EMAIL)] and \
        len(alerts) == 1, program.failure_report("outage alerts: %s" % [m.text for m in alerts])

    restarted = program.mark()
    run.net.run("primary", "start")
    online = program.expect(r"^Server online: %s$" % re.escape(url), "monitor-outage", 40, after=restarted,
                            what="the server back")
    lasted = program.expect(r"^Outage lasted ", "monitor-outage", 5, after=stopped, what="the outage's length")
    counted = [s for s in shown_samples(program.between(stopped, online.index), url) if not s.success]
    assert len(outage_lines(program, r"^Server not responding: ")) == 1, program.transcript()
    duration = lasted.text[len("Outage lasted "):]
    expected = durations_near((lasted.when - failures[0].line.when).total_seconds())
    assert duration in expected, "outage lasted %r, expected one of %s" % (duration, sorted(expected))

    program.wait_until(lambda lines: unsent_alerts(program, "URL Monitor restore", EMAIL), 10, "the restore alert")
    assert len(unsent_alerts(program, "URL Monitor restore")) == 1, program.failure_report("two restore alerts")
    assert len(counted) >= THRESHOLD, "%d failures shown" % len(counted)
    assert_clean_exit(program)

    path, session = saved_session(run.data, url)
    log = session.get("websiteOutageLogText", "")
    exported = run.export("--export-outage-log", path)
    for text in ("Server not responding: " + url, "Server online: " + url, "Outage lasted " + duration):
        assert log.count(text) == 1, "%r %d times in the outage log:\n%s" % (text, log.count(text), log)
        assert exported.count(text) == 1, "%r %d times in the exported log:\n%s" % (text, exported.count(text),
                                                                                     exported)
    # Newest first: the end of the outage above its start.
    assert exported.index("Server online: ") < exported.index("Server not responding: "), exported
    failed = [s for s in samples_of(session, url) if s.get("urlFailure") == "YES"]
    assert len(failed) == len(counted), "%d failure samples, %d shown:\n%s" % (len(failed), len(counted),
                                                                               describe(failed))
    for sample in failed:
        assert sample.get("networkUp") == "1" and "HeaderStatusCode" not in sample, describe([sample])
        assert sample.get("error"), "a failure without its reason: %s" % describe([sample])
    print("outage declared at %s, lasted %s; %d failures" % (declared.when.isoformat(), duration, len(counted)))


def scenario_link_cut(run):
    url = run.primary_url
    program = run.start(run.session("link cut.vrms", url, run.secondary_url, emails=[EMAIL]))
    program.expect(r"^=== INTERNET CONNECTION ONLINE$", "activity", 40, what="the connection online")
    shown = wait_for_samples(program, url, 2, True, 40)
    # Cut shortly before the monitor's next test, so that it fails before the connection tester
    # has declared its outage: that failure must be re-marked.
    program.hold(max(0.0, 8.0 - (now() - shown[-1].line.when).total_seconds()))
    cut = program.mark()
    cut_at = now()
    run.net.run("linkdown", "local")
    declared = program.expect(r"^=== INTERNET CONNECTION OUTAGE DECLARED$", "activity", 90, after=cut,
                              what="the connection outage")
    early = [s for s in shown_samples(program.between(cut, declared.index)) if not s.success]
    assert early, "no monitor failure before the connection outage was declared:\n%s" % program.transcript()
    wait_for_samples(program, url, 1, False, 40, after=declared.index)
    restored = program.mark()
    run.net.run("linkup")
    wait_for_samples(program, url, 1, True, 40, after=restored)
    assert not outage_lines(program, r"(Server not responding|Server online)"), program.transcript()
    alerts = [line.text for line in program.between(0) if line.kind == "alert"]
    assert not alerts, "an alert for a connection outage: %s" % alerts
    assert_clean_exit(program)

    _, session = saved_session(run.data, url)
    cut_seconds = cut_at.timestamp() - SECONDS_1970_TO_2001
    failed = [s for s in samples_of(session) if s.get("urlFailure") == "YES"]
    assert failed and all(s["requestStartDate"] >= cut_seconds - 1 for s in failed), describe(failed)
    declared_seconds = declared.when.timestamp() - SECONDS_1970_TO_2001
    remarked = [s for s in failed if s["requestStartDate"] < declared_seconds]
    assert remarked, "no failure sample from before the declaration:\n%s" % describe(failed)
    wrong = [s for s in failed if s.get("networkUp") != "0"]
    assert not wrong, "failures since the cut not marked as network down:\n%s" % describe(wrong)
    assert "Server not responding" not in session.get("websiteOutageLogText", "")
    print("%d failures, %d of them before the declaration at %s" % (len(failed), len(remarked),
                                                                   declared.when.isoformat()))


def scenario_device_down(run):
    write_preferences(run.config, DEVICE_THRESHOLD)
    device = run.hosts["device"][0]
    secondary = run.lists["ping"][0]
    program = run.start(run.session("device.vrms", device, secondary, ping=True, emails=[EMAIL]))
    wait_for_samples(program, device, 2, True, 40)
    down = program.mark()
    run.net.run("device", "down")
    failures = wait_for_samples(program, device, DEVICE_THRESHOLD, False, 120, after=down)
    program.expect(r"^Device not responding: %s$" % re.escape(device), "monitor-outage", 15, after=down,
                   what="the device outage")
    alerts = unsent_alerts(program, "URL Monitor outage")
    assert len(alerts) == 1 and alerts == unsent_alerts(program, "URL Monitor outage", EMAIL), [m.text for m in alerts]
    up = program.mark()
    run.net.run("device", "up")
    program.expect(r"^Device Online: %s$" % re.escape(device), "monitor-outage", 40, after=up, what="the device back")
    lasted = program.expect(r"^Device outage lasted ", "monitor-outage", 5, after=down, what="the outage's length")
    duration = lasted.text[len("Device outage lasted "):]
    expected = durations_near((lasted.when - failures[0].line.when).total_seconds())
    assert duration in expected, "device outage lasted %r, expected one of %s" % (duration, sorted(expected))
    assert len(outage_lines(program, r"^Device not responding: ")) == 1, program.transcript()
    assert_clean_exit(program)

    _, session = saved_session(run.data, device)
    failed = [s for s in samples_of(session, device) if s.get("urlFailure") == "YES"]
    assert len(failed) >= DEVICE_THRESHOLD, describe(samples_of(session))
    for sample in failed:
        assert sample.get("testProtocolType") == "ping" and sample.get("failureMessage"), describe([sample])
    answered = [s for s in samples_of(session, device) if "urlFailure" not in s]
    assert all("dataEndDate" in s and "HeaderStatusCode" not in s for s in answered), describe(answered)
    log = session.get("websiteOutageLogText", "")
    assert log.count("Device not responding: " + device) == 1 and log.count("Device Online: " + device) == 1, log


SPEED_UNITS = {"Kbps": 1e3, "Mbps": 1e6, "Gbps": 1e9, "Tbps": 1e12}


def scenario_download_rate(run):
    name, _, (size, seconds) = run.hosts["download"]
    size, seconds = int(size), float(seconds)
    rate = size / seconds  # bytes per second
    url = "http://%s/" % name
    program = run.start(run.session("download.vrms", url, run.secondary_url))
    wait_for_samples(program, url, 1, True, 40)
    speed = program.expect(r"^(Average|Estimated) Data Speed:", "monitor-activity", 5, what="the speed")
    match = re.match(r"^Average Data Speed:\s+([\d.]+) (\S+)$", speed.text)
    assert match and match.group(2) in SPEED_UNITS, "a %.1f s download shown as %r" % (seconds, speed.text)
    shown = float(match.group(1)) * SPEED_UNITS[match.group(2)]
    assert abs(shown - 8 * rate) <= 0.1 * 8 * rate, "shown %.0f bit/s, served at %.0f bit/s" % (shown, 8 * rate)
    assert_clean_exit(program)

    _, session = saved_session(run.data, url)
    sample = samples_of(session, url)[0]
    assert sample.get("dataSize") == str(size) and "speedIsEstimated" not in sample, describe([sample])
    saved = float(sample["bytesPerSecond"])
    assert abs(saved - rate) <= 0.1 * rate, "saved %.0f bytes/s, served at %.0f" % (saved, rate)
    body = sample["dataEndDate"] - sample["headerEndDate"]
    assert abs(body - seconds) <= 0.1 * seconds, "the body took %.3f s, served in %.1f s" % (body, seconds)
    peak = session.get("peakRequestBytesPerSecond", 0.0)
    assert abs(peak - saved) <= 1.0, "peak %.1f, the only sample %.1f" % (peak, saved)
    print("served at %.0f bytes/s; measured %.0f bytes/s (%+.1f %%), shown %r" % (
        rate, saved, 100 * (saved - rate) / rate, speed.text))


def scenario_relaunch(run):
    url = run.primary_url
    first = run.start(run.session("relaunch.vrms", url, run.secondary_url))
    wait_for_samples(first, url, 2, True, 40)
    assert_clean_exit(first)
    _, session = saved_session(run.data, url)
    earlier = samples_of(session)
    assert session.get("sessionWasActiveWhenLastSaved") == "1" and len(earlier) >= 2, describe(earlier)
    histories = glob.glob(os.path.join(autosave_folder(run.data), "*.vrnh"))
    listed = []
    for path in histories:
        with open(path, "rb") as f:
            listed += plistlib.load(f).get("URLMonitorSessionFilenames", [])
    names = [os.path.basename(urllib.parse.unquote(urllib.parse.urlparse(entry).path)) for entry in listed]
    assert names, "no monitor listed in the network history files %s" % histories

    # No session file named this time: the monitor comes back from the history file alone.
    second = run.start()
    shown = wait_for_samples(second, url, 1, True, 40)
    assert_clean_exit(second)
    _, session = saved_session(run.data, url)
    samples = samples_of(session)
    keys = ("URL", "requestStartDate", "dataEndDate", "HeaderStatusCode")
    assert [tuple(s.get(k) for k in keys) for s in samples[:len(earlier)]] == \
        [tuple(s.get(k) for k in keys) for s in earlier], "the earlier samples are not kept ahead:\n%s" % describe(samples)
    newer = samples[len(earlier):]
    assert newer, "no sample after the relaunch:\n%s" % describe(samples)
    assert all(s["requestStartDate"] > earlier[-1]["dataEndDate"] for s in newer), describe(samples)
    sample_dates_in_order(samples)
    print("%d samples before the quit, %d after the relaunch; first new test at %s" % (
        len(earlier), len(newer), shown[0].line.when.isoformat()))


SCENARIOS = {
    "all_up": scenario_all_up,
    "server_stop": scenario_server_stop,
    "link_cut": scenario_link_cut,
    "device_down": scenario_device_down,
    "download_rate": scenario_download_rate,
    "relaunch": scenario_relaunch,
}


def main():
    return h.run_scenario(sys.argv, SCENARIOS, "url", Run)


if __name__ == "__main__":
    sys.exit(main())
