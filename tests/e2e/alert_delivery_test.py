#!/usr/bin/env python3
"""Outage alerts of `vantorel --headless` delivered to a substitute alert server and push service
(tests/e2e/substitute_alert_server.py) on the fake Internet of scripts/fakenet.

Usage: alert_delivery_test.py PROGRAM FAKENET SUBSTITUTE_SERVER SCENARIO
  internet_restore  the Internet link goes long enough for an outage; back: exactly one
                    "/nrsm.php?" request per recipient (two), keys r,n,c,t,d,t2,d2,o, the computer
                    name as the host name the program runs under, the count and duration of the
                    outage as its log line says
  url_monitor       an HTTP monitor's server stops: "/ufsm.php?" per recipient (keys r,u,c,t,d, the
                    URL without its scheme); back: "/srsm.php?" (then t2,d2,o)
  push              a ping monitor's device goes: the push key is asked for, then exactly one push
                    to the one selected device, with the server key in its header and the template's
                    JSON body; the unselected device's token goes nowhere
  queue_sigterm     the relay answers but will not send: the first request is retried with a
                    doubling back-off and stays first; a quit keeps the queue in the preferences; the
                    next start sends all of it once, in order, 20 s after start and 1 s apart
  queue_sigkill     the relay is down: the queue, written when requests join it, survives a SIGKILL;
                    a SIGKILL while the queue is being sent (after an answer whose end the server
                    holds back) loses nothing, and the one request sent twice is that last one

Every scenario also checks the files and output that could hold secrets: preferences.plist is
readable by its owner only after the run, and no output line (standard output, standard error)
holds the push key, the push service's server key or a device token.

The program runs in the fake Internet's client namespace (under a host name of its own, in a UTS
namespace of its own) with a Test Regime of the fake Internet's hosts; the substitute server runs
in the Internet namespace on addresses of its own. Exits 77 (a skip) when not root or when network
namespaces cannot be made.
"""
import json
import os
import plistlib
import random
import re
import shutil
import stat
import string
import subprocess
import sys
import time
import urllib.parse

import e2e_harness as h

ALERT_SERVER = "198.18.5.1"
PUSH_SERVICE = "198.18.5.2"
PORT = 80
COMPUTER_NAME = "vantorel-alert-client"
ACCOUNT = "account@example.test"
THRESHOLD = 2  # the outage threshold of the connection tester and the monitors: short runs
HTTP_HEADER_ONLY = 3  # a link taken down fails every probe at once

NETWORK_RESTORE_KEYS = ["r", "n", "c", "t", "d", "t2", "d2", "o"]
URL_FAILURE_KEYS = ["r", "u", "c", "t", "d"]
URL_RESTORE_KEYS = URL_FAILURE_KEYS + ["t2", "d2", "o"]
EMAIL_PATHS = ("/tfsm.php", "/ufsm.php", "/srsm.php", "/nrsm.php")
ALERT_DATE = re.compile(r"^[A-Z][a-z]{2}, [A-Z][a-z]{2} \d{1,2}, \d{4}$")  # "EEE, MMM d, YYYY"
ALERT_TIME = re.compile(r"^\d{1,2}:\d\d ?([AaPp][Mm])?$")  # "h:mma" or "H:mma"
OUTAGE_ENDED = re.compile(r"^Network Up\. Outage lasted (.+) \| (\d+) tests failed during the outage\.$")
PUSH_TEMPLATE = ('{"to" : "%s", "notification" : {"title" : "%s", "body" : "%s","sound":"default"}, '
                 '"data" : {"user" : "test_id"},"apns":{"headers":{"apns-priority":"10"},"badge":"1"}}')
PUSH_KEY_BODY = re.compile(r"^syhi=(\d{1,3})m&lom=gai\{:,\}$")
REPORT_KINDS = ("status", "outage", "alert", "monitor-outage")


def random_text(alphabet, length):
    chooser = random.SystemRandom()
    return "".join(chooser.choice(alphabet) for _ in range(length))


KEY_ALPHABET = string.ascii_letters + string.digits + "-:_"
# The push service's server key: 152 characters of the key alphabet.
SERVER_KEY = "AAAA" + random_text(KEY_ALPHABET, 148)
# What the alert server hands out as the push key.
PUSH_KEY = "fbk" + random_text(string.ascii_letters + string.digits, 37)
SELECTED_TOKEN = random_text(string.ascii_letters + string.digits + "-_", 140) + ":APA91b"
UNSELECTED_TOKEN = random_text(string.ascii_letters + string.digits + "-_", 140) + ":APA91c"
SECRETS = {"the push key": PUSH_KEY, "the server key": SERVER_KEY, "a device token": SELECTED_TOKEN,
           "another device token": UNSELECTED_TOKEN}


# --- The substitute server ---

class AlertServer:
    """The substitute alert server and push service, in the Internet namespace."""

    def __init__(self, script, net, root):
        self.script = script
        self.net = net
        self.record = os.path.join(root, "alert-server.jsonl")
        self.devices = os.path.join(root, "devices.json")
        self.log = os.path.join(root, "alert-server.log")
        self.process = None
        with open(self.devices, "w") as f:
            json.dump([{"name": "Lab phone", "token": SELECTED_TOKEN},
                       {"name": "Spare tablet", "token": UNSELECTED_TOKEN}], f)
        open(self.record, "a").close()
        # Addresses of their own, so that the servers' traffic is told from the fake Internet's.
        for address in (ALERT_SERVER, PUSH_SERVICE):
            subprocess.run(["ip", "-n", net.internet(), "addr", "replace", address + "/32", "dev", "lo"], check=True)

    def start(self):
        assert self.process is None
        with open(self.log, "ab") as log:
            self.process = subprocess.Popen(
                ["ip", "netns", "exec", self.net.internet(), sys.executable, self.script, self.record, PUSH_KEY,
                 self.devices, "%s:%d" % (ALERT_SERVER, PORT), "%s:%d" % (PUSH_SERVICE, PORT)],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log, text=True)
        # The servers are bound before the line comes.
        ready = self.process.stdout.readline()
        assert ready.startswith("substitute alert server on"), "the substitute server did not start: %r\n%s" % (
            ready, open(self.log, errors="replace").read())

    def stop(self):
        """Connections are refused from now on."""
        if self.process is None:
            return
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process = None

    def refuse(self, on):
        """The relay answers, but not "Mail Sent"."""
        self._switch(".refuse", on)

    def hold(self, on):
        """E-mail answers are sent but their connections stay open (their end never comes)."""
        self._switch(".hold", on)

    def _switch(self, suffix, on):
        path = self.record + suffix
        if on:
            open(path, "w").close()
        elif os.path.exists(path):
            os.remove(path)

    def requests(self, path=None):
        with open(self.record, encoding="utf-8") as f:
            entries = [json.loads(line) for line in f if line.strip()]
        return [e for e in entries if path is None or e["path"] == path or (path == "email" and e["path"] in EMAIL_PATHS)]

    def wait_for(self, count, path, timeout, program=None, what=None):
        """The first `count` requests to `path` once that many have come."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.requests(path)
            if len(found) >= count:
                return found[:count]
            if time.monotonic() > deadline or (program is not None and program.finished):
                reason = "the program ended" if program is not None and program.finished else "not within %d s" % timeout
                report = program.failure_report("", REPORT_KINDS) if program is not None else ""
                raise AssertionError("expected %d requests to %s (%s), %d came: %s\nrequests so far:\n%s%s" % (
                    count, path, what or "", len(found), reason, describe(self.requests()), report))
            time.sleep(0.1)


def header(entry, name):
    values = [value for key, value in entry["headers"] if key.lower() == name.lower()]
    return values[0] if len(values) == 1 else values or None


def keys(entry):
    return [key for key, _ in entry["query"]]


def values(entry):
    return dict(entry["query"])


def describe(entries):
    return "\n".join("  #%d %s %s%s %s" % (e["seq"], e["server"], e["method"], e["raw_target"],
                                          ("body %r" % e["body"]) if e["body"] else "") for e in entries) or "  none"


def queued_target(entry):
    """A queued request as path and parsed query, whether it was kept with the server's URL or
    without it."""
    split = urllib.parse.urlsplit(entry)
    return split.path, urllib.parse.parse_qsl(split.query, keep_blank_values=True)


# --- Checks shared by the scenarios ---

def assert_date_and_time(entry, date_key, time_key):
    v = values(entry)
    assert ALERT_DATE.match(v[date_key]) and ALERT_TIME.match(v[time_key]), "date %r, time %r in %s" % (
        v[date_key], v[time_key], entry["raw_target"])


def assert_email_request(entry, path, expected_keys, recipient):
    assert entry["method"] == "GET" and entry["path"] == path, describe([entry])
    assert entry["server"] == "%s:%d" % (ALERT_SERVER, PORT), "sent to %s" % entry["server"]
    assert keys(entry) == expected_keys, "query keys %s, expected %s: %s" % (keys(entry), expected_keys,
                                                                             entry["raw_target"])
    assert values(entry)["r"] == recipient, "recipient %r, expected %r" % (values(entry)["r"], recipient)
    # Values are escaped one by one: a blank, "+" or "&" in a value never reaches the server raw.
    query = entry["raw_target"].split("?", 1)[1]
    assert " " not in query and "+" not in query, "unescaped characters in %r" % entry["raw_target"]


def alert_lines(program):
    return [line for line in program.between(0) if line.kind == "alert"]


def assert_alert_lines(program, texts):
    """Each text is the whole text of one of the program's `alert:` lines."""
    seen = [line.text for line in alert_lines(program)]
    missing = [text for text in texts if text not in seen]
    assert not missing, "alert lines missing: %s\nalert lines:\n%s" % (missing, "\n".join(seen))


def check_secrets(run):
    """No output line holds a secret; the preferences (which keep the push key) are the owner's."""
    for program in run.programs:
        outputs = [("standard output", line.raw) for line in program.between(0)]
        outputs += [("standard error", line) for line in program.stderr_lines()]
        for where, text in outputs:
            for what, secret in SECRETS.items():
                assert secret not in text and secret[:24] not in text, "%s in %s: %r" % (what, where, text)
    preferences = os.path.join(run.config, "preferences.plist")
    mode = stat.S_IMODE(os.stat(preferences).st_mode)
    assert mode == 0o600, "preferences.plist has mode %o, expected 600" % mode
    # Every other file the program wrote that holds a secret (an autosaved session keeps its
    # devices' tokens) is its owner's alone too.
    for folder in (run.config, run.data):
        for base, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(base, name)
                with open(path, "rb") as f:
                    content = f.read()
                held = [what for what, secret in SECRETS.items() if secret.encode() in content]
                mode = stat.S_IMODE(os.stat(path).st_mode)
                assert not held or mode == 0o600, "%s (mode %o) holds %s" % (
                    os.path.relpath(path, run.root), mode, ", ".join(held))


def assert_clean_exit(program):
    status = program.stop()
    assert status == 0, program.failure_report("exit status %d" % status)
    bad = [line for line in program.lines if not line.valid]
    assert not bad, "lines not in the documented format:\n%s" % "\n".join(map(str, bad[:20]))


def stored_preferences(run):
    with open(os.path.join(run.config, "preferences.plist"), "rb") as f:
        return plistlib.load(f)


def stored_queue(run):
    return [queued_target(entry) for entry in stored_preferences(run).get("emailAlertsSendQueue", [])]


def outage_and_restore(program, net, hold_seconds):
    """A link cut (the client's link goes, so every probe fails at once) held until the outage is
    declared and `hold_seconds` more; returns the outage's end line and the measured cut length."""
    program.expect(r"^=== INTERNET CONNECTION ONLINE$", "activity", 40, what="the connection online")
    cut = program.mark()
    net.run("linkdown", "local")
    cut_at = net.ended
    program.expect(r"^=== INTERNET CONNECTION OUTAGE DECLARED$", "activity", 60, after=cut, what="the outage")
    program.hold(hold_seconds)
    restored = program.mark()
    net.run("linkup")
    ended = program.expect(OUTAGE_ENDED.pattern, "outage", 30, after=restored, what="the outage's end")
    return ended, (net.began - cut_at).total_seconds()


# --- Scenarios ---

class Run(h.ScenarioRun):
    """What a scenario works with: the folders, the fake Internet and the substitute server."""

    def __init__(self, program_path, net, root, server_script):
        super().__init__(program_path, net, root)
        self.lists = net.addresses()
        self.hosts = net.hosts()
        self.config = os.path.join(root, "config")
        self.data = os.path.join(root, "data")
        self.sessions = os.path.join(root, "sessions")
        for folder in (self.config, self.data, self.sessions):
            os.makedirs(folder, exist_ok=True)
        h.write_regime(self.data, self.lists)
        self.known = set(self.lists["http"]) | set(self.lists["ping"]) | set(self.lists["ip"])
        self.server = AlertServer(server_script, net, root)
        # A host name of its own, so that the computer name the e-mails carry is known.
        self.wrapper = ()
        if shutil.which("unshare"):
            self.wrapper = ("unshare", "--uts", "sh", "-c", 'hostname "$0" && exec "$@"', COMPUTER_NAME)

    def preferences(self, method=0, **extra):
        h.write_preferences(self.config, THRESHOLD, method, alertServerURL="http://%s" % ALERT_SERVER,
                            pushServiceURL="http://%s" % PUSH_SERVICE, pushServiceServerKey=SERVER_KEY,
                            alertAccountEmail=ACCOUNT, **extra)

    def computer_name(self):
        if self.wrapper:
            return COMPUTER_NAME
        return subprocess.run(["ip", "netns", "exec", self.net.client(), "hostname"], stdout=subprocess.PIPE,
                              text=True, check=True).stdout.strip()

    def start(self, *files):
        program = h.Program(self.program_path, self.net.client(), self.config, self.data,
                            os.path.join(self.root, "stderr-%d.log" % len(self.programs)), self.known,
                            arguments=list(files), wrapper=self.wrapper)
        program.started = time.monotonic()
        self.programs.append(program)
        return program

    def session(self, name, *args, **kwargs):
        return h.write_session(os.path.join(self.sessions, name), *args, **kwargs)

    def passed(self):
        check_secrets(self)
        for program in self.programs:
            print("\n".join(str(line) for line in program.lines if line.kind in ("alert", "outage", "monitor-outage")))

    def failed(self):
        for program in self.programs:
            print("the run (without the connection tester's activity):\n%s" % "\n".join(
                str(line) for line in program.lines if line.kind != "activity"))
            print("standard error:\n%s" % "\n".join(program.stderr_lines()[-60:]))
        print("requests to the substitute server:\n%s" % describe(self.server.requests()))

    def close(self):
        super().close()
        self.server.stop()


def scenario_internet_restore(run):
    recipients = ["first@example.test", "second+ops@example.test"]
    run.preferences(HTTP_HEADER_ONLY, internetOutageEmailAlertTargets=recipients,
                    internetOutageEmailAlertSwitchState=True)
    run.server.start()
    program = run.start()
    ended, cut_seconds = outage_and_restore(program, run.net, 6)
    duration, failures = OUTAGE_ENDED.match(ended.text).groups()
    sent = run.server.wait_for(2, "/nrsm.php", 30, program, "one restore e-mail per recipient")
    program.hold(4)  # nothing more comes
    assert len(run.server.requests("email")) == 2, "e-mail requests:\n%s" % describe(run.server.requests())
    for entry, recipient in zip(sent, recipients):
        assert_email_request(entry, "/nrsm.php", NETWORK_RESTORE_KEYS, recipient)
        v = values(entry)
        assert v["n"] == run.computer_name(), "computer name %r, expected %r" % (v["n"], run.computer_name())
        assert v["c"] == failures, "c=%r, the outage's log line counts %s failures" % (v["c"], failures)
        assert v["o"] == duration, "o=%r, the outage's log line says %r" % (v["o"], duration)
        assert v["o"] in h.durations_near(cut_seconds, 3), "o=%r for a cut of %.1f s" % (v["o"], cut_seconds)
        assert_date_and_time(entry, "d", "t")
        assert_date_and_time(entry, "d2", "t2")
    assert [values(e) for e in sent[1:]] == [dict(values(sent[0]), r=r) for r in recipients[1:]], \
        "the requests differ beyond the recipient:\n%s" % describe(sent)
    assert not run.server.requests("/fcm/send"), "a push for an Internet outage"
    assert_alert_lines(program, ["queued connection restore e-mail to " + r for r in recipients] +
                       ["connection restore e-mail to %s relayed" % r for r in recipients])
    assert_clean_exit(program)
    assert not stored_queue(run), "acknowledged requests still queued: %s" % stored_queue(run)
    print("cut %.1f s; outage %r with %s failures; e-mails:\n%s" % (cut_seconds, duration, failures, describe(sent)))


def scenario_url_monitor(run):
    recipients = ["web+alerts@example.test", "night&day@example.test"]
    run.preferences(0)
    run.server.start()
    url = "http://%s/" % run.hosts["primary"][0]
    secondary = "http://%s/" % run.lists["http"][0]
    program = run.start(run.session("alerts.vrms", url, secondary, emails=recipients))
    program.expect(r"^Retrieved URL: %s" % re.escape(url), "monitor-activity", 60, what="a first good test")
    stopped = program.mark()
    run.net.run("primary", "stop")
    declared = program.expect(r"^Server not responding: %s$" % re.escape(url), "monitor-outage", 120, after=stopped,
                              what="the server outage")
    failed = run.server.wait_for(2, "/ufsm.php", 20, program, "the outage e-mails")
    for entry, recipient in zip(failed, recipients):
        assert_email_request(entry, "/ufsm.php", URL_FAILURE_KEYS, recipient)
        v = values(entry)
        assert v["u"] == url[len("http://"):], "u=%r for %s" % (v["u"], url)
        assert v["c"] == str(THRESHOLD), "c=%r, the outage came at failure %d" % (v["c"], THRESHOLD)
        assert_date_and_time(entry, "d", "t")
    restarted = program.mark()
    run.net.run("primary", "start")
    online = program.expect(r"^Server online: %s$" % re.escape(url), "monitor-outage", 60, after=restarted,
                            what="the server back")
    shown_failures = [line for line in program.between(stopped, online.index) if line.kind == "monitor-activity"
                      and re.search(r"(?:^|\s)No HTTP Response For: %s" % re.escape(url), line.text)]
    lasted = program.expect(r"^Outage lasted ", "monitor-outage", 5, after=stopped, what="the outage's length")
    duration = lasted.text[len("Outage lasted "):]
    restored = run.server.wait_for(2, "/srsm.php", 20, program, "the restore e-mails")
    program.hold(3)
    assert len(run.server.requests("email")) == 4, "e-mail requests:\n%s" % describe(run.server.requests())
    for entry, before, recipient in zip(restored, failed, recipients):
        assert_email_request(entry, "/srsm.php", URL_RESTORE_KEYS, recipient)
        v = values(entry)
        assert [v[k] for k in ("u", "t", "d")] == [values(before)[k] for k in ("u", "t", "d")], \
            "the restore e-mail's outage facts differ from the outage e-mail's:\n%s" % describe([before, entry])
        assert int(v["c"]) == len(shown_failures) >= THRESHOLD, "c=%r, %d failures shown" % (v["c"], len(shown_failures))
        assert v["o"] == duration, "o=%r, the outage log says %r" % (v["o"], duration)
        assert_date_and_time(entry, "d2", "t2")
    # Sent in the order they were made: the outage's before the restore's.
    emails = run.server.requests("email")
    assert [e["path"] for e in emails] == ["/ufsm.php"] * 2 + ["/srsm.php"] * 2, describe(emails)
    assert not run.server.requests("/fcm/send"), "a push without devices"
    assert_alert_lines(program, ["URL Monitor outage e-mail to %s relayed" % r for r in recipients] +
                       ["URL Monitor restore e-mail to %s relayed" % r for r in recipients])
    assert_clean_exit(program)
    print("outage declared at %s, lasted %r; e-mails:\n%s" % (declared.when.isoformat(), duration, describe(emails)))


def scenario_push(run):
    message = 'Lab "router" down'
    run.preferences(0)
    run.server.start()
    device = run.hosts["device"][0]
    targets = [{"name": "Lab phone", "token": SELECTED_TOKEN, "sendState": True},
               {"name": "Spare tablet", "token": UNSELECTED_TOKEN, "sendState": False}]
    session = run.session("push.vrms", device, run.lists["ping"][0], ping=True, mobileAlertTargets=targets,
                          mobileNotificationSendState=True, serverOutageAnnouncement=message)
    program = run.start(session)
    program.expect(r"Received Ping Response For: %s" % re.escape(device), "monitor-activity", 60,
                   what="a first answered ping")
    down = program.mark()
    run.net.run("device", "down")
    declared = program.expect(r"^%s: %s$" % (re.escape(message), re.escape(device)), "monitor-outage", 150,
                              after=down, what="the device outage")
    pushes = run.server.wait_for(1, "/fcm/send", 40, program, "the push")
    program.hold(5)  # nothing more comes
    everything = run.server.requests()
    pushes = run.server.requests("/fcm/send")
    assert len(pushes) == 1, "pushes:\n%s" % describe(pushes)
    push = pushes[0]
    assert push["server"] == "%s:%d" % (PUSH_SERVICE, PORT) and push["method"] == "POST", describe([push])
    assert header(push, "Authorization") == "key=" + SERVER_KEY, "Authorization header %r" % (
        header(push, "Authorization")[:12] + "..." if header(push, "Authorization") else None)
    assert (header(push, "Content-Type") or "").split(";")[0].strip() == "application/json", header(push, "Content-Type")

    body = json.loads(push["body"])
    title = "OUTAGE NOTIFICATION: %s" % device
    text_pattern = re.compile(r"^OUTAGE NOTIFICATION\n%s\nat (.+) on (.+), Vantorel detected %d consecutive request "
                              r"failures when trying to reach: \n\n%s$" % (re.escape(message), THRESHOLD,
                                                                          re.escape(device)))
    match = text_pattern.match(body.get("notification", {}).get("body", ""))
    assert match, "push body text %r" % body.get("notification", {}).get("body")
    push_time, push_date = match.groups()
    assert ALERT_TIME.match(push_time) and ALERT_DATE.match(push_date), (push_time, push_date)
    expected = {"to": SELECTED_TOKEN,
                "notification": {"title": title, "body": match.group(0), "sound": "default"},
                "data": {"user": "test_id"},
                "apns": {"headers": {"apns-priority": "10"}, "badge": "1"}}
    assert body == expected, "push body differs from the template:\n%s" % json.dumps(body, indent=1)[:2000]

    def escaped(text):
        return json.dumps(text, ensure_ascii=False)[1:-1]

    assert push["body"] == PUSH_TEMPLATE % (escaped(SELECTED_TOKEN), escaped(title), escaped(match.group(0))), \
        "the push text is not the template's: %r" % push["body"][:300]
    # The key came from the alert server before the push, which waited for it.
    keys_asked = run.server.requests("/pns/rfk.php")
    assert keys_asked and keys_asked[0]["seq"] < push["seq"], describe(everything)
    assert keys_asked[0]["method"] == "POST" and keys_asked[0]["server"] == "%s:%d" % (ALERT_SERVER, PORT)
    number = PUSH_KEY_BODY.match(keys_asked[0]["body"])
    assert number and 0 <= int(number.group(1)) <= 999, "push key request body %r" % keys_asked[0]["body"]
    assert len(keys_asked) == 1, "the push key was asked for %d times:\n%s" % (len(keys_asked), describe(everything))
    unselected = [e for e in everything if UNSELECTED_TOKEN in json.dumps(e)]
    assert not unselected, "the unselected device's token was sent:\n%s" % describe(unselected)
    assert not run.server.requests("email"), "e-mail without recipients:\n%s" % describe(everything)
    assert_alert_lines(program, ["push key received", "sending push to Lab phone", "push to Lab phone accepted"])
    named = [line.text for line in alert_lines(program) if "Spare tablet" in line.text]
    assert not named, "the unselected device in alert lines: %s" % named
    assert_clean_exit(program)
    assert stored_preferences(run).get("fbk") == PUSH_KEY, "the push key is not kept in the preferences"
    waited = push["time"] - keys_asked[0]["time"]
    print("outage at %s; key asked for %.1f s later, push %.1f s after the key request; requests:\n%s" % (
        declared.when.isoformat(), keys_asked[0]["time"] - declared.when.timestamp(), waited, describe(everything)))


def delivered_in_order(run, expected, program, timeout, what):
    """Waits until every request of `expected` (path, query) has come to the server; returns the
    e-mail requests as they came."""
    deadline = time.monotonic() + timeout
    while True:
        came = [(e["path"], e["query"]) for e in run.server.requests("email")]
        came = [(path, [tuple(pair) for pair in query]) for path, query in came]
        if all(item in came for item in expected):
            return run.server.requests("email")
        if time.monotonic() > deadline or program.finished:
            raise AssertionError("%s: %d of %d queued requests came:\n%s\n%s" % (
                what, sum(item in came for item in expected), len(expected), describe(run.server.requests()),
                program.failure_report("", REPORT_KINDS)))
        time.sleep(0.2)


def as_items(entries):
    return [(e["path"], [tuple(pair) for pair in e["query"]]) for e in entries]


def queue_of(queue):
    return [(path, [tuple(pair) for pair in query]) for path, query in queue]


def scenario_queue_sigterm(run):
    recipients = ["q%d@example.test" % n for n in range(1, 6)]
    run.preferences(HTTP_HEADER_ONLY, internetOutageEmailAlertTargets=recipients,
                    internetOutageEmailAlertSwitchState=True)
    run.server.refuse(True)
    run.server.start()
    first = run.start()
    outage_and_restore(first, run.net, 2)
    # Refused attempts: the first request again and again, each wait twice the one before.
    attempts = run.server.wait_for(4, "/nrsm.php", 40, first, "four refused attempts")
    assert all(values(a)["r"] == recipients[0] for a in attempts), "not the first request retried:\n%s" % describe(
        attempts)
    gaps = [b["time"] - a["time"] for a, b in zip(attempts, attempts[1:])]
    assert all(gap >= expected - 0.3 for gap, expected in zip(gaps, (2, 4, 8))), "back-off gaps %s" % gaps
    assert all(values(a) == values(attempts[0]) for a in attempts), describe(attempts)
    retries = [line.text for line in alert_lines(first) if line.text.startswith(
        "connection restore e-mail to %s failed: " % recipients[0])]
    assert [re.sub(r"^.* Retrying in ", "", text) for text in retries[:3]] == ["2 s.", "4 s.", "8 s."], retries
    assert_clean_exit(first)
    queue = stored_queue(run)
    assert [values_of(q)["r"] for q in queue] == recipients and all(q[0] == "/nrsm.php" for q in queue), \
        "stored queue after the quit: %s" % queue
    assert [k for k, _ in queue[0][1]] == NETWORK_RESTORE_KEYS, queue[0]
    refused = len(run.server.requests("email"))

    run.server.refuse(False)
    second = run.start()
    launched = second.started
    expected = queue_of(queue)
    delivered_in_order(run, expected, second, 60, "after the restart")
    second.hold(3)
    sent = run.server.requests("email")[refused:]
    assert as_items(sent) == expected, "sent after the restart:\n%s\nqueued:\n%s" % (describe(sent), queue)
    wait = sent[0]["time"] - (time.time() - (time.monotonic() - launched))
    gaps = [b["time"] - a["time"] for a, b in zip(sent, sent[1:])]
    assert wait >= 19.5, "the queue was sent %.1f s after the start" % wait
    assert all(gap >= 0.9 for gap in gaps), "requests %s s apart" % ["%.2f" % g for g in gaps]
    assert_clean_exit(second)
    assert not stored_queue(run), "queue after delivery: %s" % stored_queue(run)
    print("refused attempts %s s apart; after the restart the first request came %.1f s after the start, then %s s "
          "apart" % (["%.2f" % g for g in [b["time"] - a["time"] for a, b in zip(attempts, attempts[1:])]], wait,
                     ["%.2f" % g for g in gaps]))


def values_of(item):
    return dict(item[1])


def scenario_queue_sigkill(run):
    recipients = ["k%d@example.test" % n for n in range(1, 9)]
    run.preferences(HTTP_HEADER_ONLY, internetOutageEmailAlertTargets=recipients,
                    internetOutageEmailAlertSwitchState=True)
    # The server is down: every request is refused a connection and stays queued.
    first = run.start()
    outage_and_restore(first, run.net, 2)
    first.hold(3)
    first.kill()
    queue = stored_queue(run)
    assert [values_of(q)["r"] for q in queue] == recipients, "queue after a SIGKILL: %s" % queue
    expected = queue_of(queue)

    run.server.start()
    second = run.start()
    run.server.wait_for(3, "email", 60, second, "the queue being sent")
    # The fourth answer is sent but never ends: the kill falls between the answer and the write.
    run.server.hold(True)
    run.server.wait_for(4, "email", 30, second, "the held answer")
    second.kill()
    run.server.hold(False)
    answered = run.server.requests("email")
    last = as_items(answered)[-1]
    left = queue_of(stored_queue(run))
    unanswered = expected[len(answered):]
    assert len(answered) == 4 and last == expected[3], describe(answered)
    # Acknowledged requests leave the queue as they are answered; the held one stays, since the
    # program never saw its answer complete.
    assert left == [last] + unanswered, "queue after the kill while sending:\n%s\nanswered:\n%s" % (
        left, describe(answered))
    assert_alert_lines(second, ["connection restore e-mail to %s relayed" % r for r in recipients[:3]])
    assert not [line for line in alert_lines(second) if line.text == "connection restore e-mail to %s relayed" %
                recipients[3]], "the held request was acknowledged"

    third = run.start()
    delivered_in_order(run, expected, third, 60, "after the second restart")
    third.hold(3)
    sent = as_items(run.server.requests("email"))
    repeated = [item for n, item in enumerate(sent) if item in sent[:n]]
    assert not repeated or repeated == [last], "requests sent twice: %s (the last answered before the kill: %s)" % (
        repeated, last)
    assert [item for n, item in enumerate(sent) if item not in sent[:n]] == expected, \
        "delivered out of order:\n%s" % describe(run.server.requests("email"))
    assert_clean_exit(third)
    assert not stored_queue(run), "queue after delivery: %s" % stored_queue(run)
    assert repeated == [last], "the request whose answer the kill cut off was not sent again"
    print("%d requests answered before the kill (the queue then held %d); %s repeated; delivered:\n%s" % (
        len(answered), len(left), "one" if repeated else "none", describe(run.server.requests("email"))))


SCENARIOS = {
    "internet_restore": scenario_internet_restore,
    "url_monitor": scenario_url_monitor,
    "push": scenario_push,
    "queue_sigterm": scenario_queue_sigterm,
    "queue_sigkill": scenario_queue_sigkill,
}


def main():
    return h.run_scenario(sys.argv, SCENARIOS, "alrt", Run, extra=("SUBSTITUTE_SERVER",))


if __name__ == "__main__":
    sys.exit(main())
