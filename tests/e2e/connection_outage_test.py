#!/usr/bin/env python3
"""Real outages for `vantorel --headless`, on a fake Internet made by scripts/fakenet.

Usage: connection_outage_test.py PROGRAM FAKENET SCENARIO
  all_up              testing starts and the connection comes online (events 1 and 2)
  link_cut            method 0, the Internet stops answering: testing (1), testing DNS (2), outage
                      declared with its start at the first failed probe; link back: online, event 5
  dns_outage          method 0, the DNS server stops: DNS outage (3); DNS back: "DNS ONLINE", end
  http_only_link_cut  method 3, the client's link goes: outage (4) without testing DNS (2)
  link_cut_40s_http   method 3, the Internet stops answering for 40 s: every probe ends within its
                      3 s time-out (the resolver would wait 10 s), so the outage is declared and ended
  link_cut_70s        the same with method 0 and 70 s
  dns_stop_110s       method 0, once every web host has answered (as in a program that has run a
                      while), the DNS server stops for 110 s: the DNS outage starts with the first
                      probe after the stop (no answer outlives DNS) and lasts the 110 s

In every scenario each failed probe says why: an HTTP failure line is followed by "Error: " and the
reason, and no line carries a bare error number.

The program runs inside the fake Internet's client namespace, so every probe it sends stays in the
two namespaces, and only with a Test Regime of the fake Internet's own names and addresses.
Exits 77 (a skip) with the reason when not root or network namespaces cannot be made.
"""
import os
import re
import sys
import time

import e2e_harness as h
from e2e_harness import REGIME, durations_near, now

THRESHOLD = 6  # "URLfailureOutageThreshhold"
# The kinds of line a run of the connection tester alone may write.
KINDS = ("activity", "outage", "status")
LOG_LINE = re.compile(r"^vantorel: (debug|info|warning|error): \S")
FAILURE = re.compile(r"^(HTTP header URL request failed|HTTP URL request failed|Unexpected ping reply"
                     r"|Ping timed out|Ping failed\.  Error: |Ping failed to send: |Ping setup error)")
SUCCESS = re.compile(r"^Received \d+ bytes from server$")
SENT = h.CONNECTION_PROBE_SENT
STATE_LINE = re.compile(r"^=== ")
HTTP_FAILURE = re.compile(r"^(HTTP header URL request failed|HTTP URL request failed)$")
REASON = re.compile(r"^Error: \S")
PROBE_TIMEOUT = 3.0  # seconds, the tester's time-out for every probe
INTERVAL = 1.0  # seconds, interval tag 10
STAMP_SLACK = 0.5  # seconds between an event and the stamp of the line that reports it
OUTAGE_ENDED = re.compile(r"^Network Up\. Outage lasted (.+) \| (\d+) tests failed during the outage\.$")
DNS_OUTAGE_TEXT = ("DNS Outage Detected - URL Domain Names are not being resolved to IP addresses by the "
                   "DNS Server your Internet connection is using, but IP address based traffic is still "
                   "flowing over the connection.  Check your local DNS settings or the DNS server they "
                   "point to.")


def probe_kind(sent):
    """"ip", "ping" or "http" for a probe's sent line; None without one."""
    if sent is None:
        return None
    return "ip" if "IP" in sent.text else "ping" if "ping" in sent.text else "http"


def probe_results(lines):
    """(the last sent line before it or None, result line) for every result among `lines`."""
    sent = None
    for line in lines:
        if line.kind != "activity":
            continue
        if SENT.match(line.text):
            sent = line
        elif FAILURE.match(line.text) or SUCCESS.match(line.text):
            yield sent, line


def probes(lines):
    """(kind of probe, result line) for every result among `lines`; kind is "ip", "ping" or "http"."""
    return [(probe_kind(sent), result) for sent, result in probe_results(lines)]


def probe_spans(lines):
    """(kind, sent line, result line) for every probe whose result is among `lines`: the first
    result after each sent line."""
    spans = []
    for sent, result in probe_results(lines):
        if sent is not None and (not spans or spans[-1][1] is not sent):
            spans.append((probe_kind(sent), sent, result))
    return spans


def check_failure_reasons(lines):
    """Every HTTP failure line is followed by its reason; no line shows a bare error number."""
    activity = [line for line in lines if line.kind == "activity"]
    for index, line in enumerate(activity):
        assert "POSIX error" not in line.text, "an error number instead of words: %s" % line
        if HTTP_FAILURE.match(line.text):
            after = activity[index + 1] if index + 1 < len(activity) else None
            assert after is not None and REASON.match(after.text), "no reason after %s: %s" % (line, after)


def failures(lines, kinds=("http", "ping", "ip")):
    return [line for kind, line in probes(lines) if FAILURE.match(line.text) and kind in kinds]


def next_probe(program, state_line):
    """The index of the first probe sent after a state line: the results before it are those of
    the probes that led to the state, whichever order a result's line and its report take."""
    return program.expect(SENT.pattern, "activity", 30, after=state_line.index + 1,
                          what="a probe after %r" % state_line.text).index


def assert_stamped_near(line, expected, what, tolerance=0.5):
    gap = abs((line.when - expected.when).total_seconds())
    assert gap <= tolerance, "%s: stamped %s, expected %s (the first failed probe)" % (
        what, line.when.isoformat(), expected.when.isoformat())


def check_outage_ended(program, ended, first_failure, since):
    """Event 5: the duration from the first failed probe to now, and every failure counted."""
    match = OUTAGE_ENDED.match(ended.text)
    assert match, "outage end text: %r" % ended.text
    seconds = (ended.when - first_failure.when).total_seconds()
    allowed = durations_near(seconds, slack=1)
    assert match.group(1) in allowed, "outage lasted %.3f s, text says %r (expected one of %s)" % (
        seconds, match.group(1), sorted(allowed))
    counted = failures(program.between(since, ended.index))
    assert int(match.group(2)) == len(counted), "%s tests failed per the log entry, %d failure lines:\n%s" % (
        match.group(2), len(counted), "\n".join("  " + str(line) for line in counted))


def assert_state_lines(program, start, end, expected):
    """The state machine's activity lines from `start` up to the line `end`, exactly."""
    seen = [line.text for line in program.between(start, end.index + 1)
            if line.kind == "activity" and STATE_LINE.match(line.text)]
    assert seen == expected, "state lines %s, expected %s:\n%s" % (seen, expected, program.transcript())


def start_online(program, method_line):
    """From start-up to state 0: events 1 and 2 and the online line, with no failure before."""
    program.expect(re.escape(method_line), "activity", 20, what="with the test method")
    started = program.expect(r"^Internet Connection Testing Started$", "outage", 30, what="event 1")
    online = program.expect(r"^Connection Online$", "outage", 10, after=started.index, what="event 2")
    program.expect(r"^=== INTERNET CONNECTION ONLINE$", "activity", 10, what="state 0")
    early = failures(program.between(0, online.index))
    assert not early, "probes failed before the connection came online:\n%s" % "\n".join(map(str, early))
    return online


def cut_after_online(program, net, method_line, *words):
    """Cuts once the connection is online and every probe so far has been answered, so the
    outage's start can only be a probe after the cut."""
    online = start_online(program, method_line)
    mark = program.mark()
    bad = failures(program.between(online.index, mark))
    assert not bad, "failed probes while online:\n%s" % "\n".join(map(str, bad))
    net.run(*words)
    return mark


def scenario_all_up(program, net, lists):
    start_online(program, "Testing Mode: Smart Ping & HTTP Header")
    # The first line says what runs and how it tests.
    banner = program.lines[0]
    assert banner.kind == "status" and re.match(
        r'^vantorel \S+ started; config folder ".+"; data folder ".+"; Test Regime "%s"; method 0 \(smart\); '
        r'interval 1 s; testing on$' % REGIME, banner.text), banner
    # Method 0 alternates ICMP to host names and HTTP HEAD; a few rounds of both, all answered.
    mark = program.mark()
    deadline = time.monotonic() + 30
    while True:
        results = probes(program.between(mark, program.mark()))
        kinds = {kind for kind, line in results if SUCCESS.match(line.text)}
        if {"http", "ping"} <= kinds and len(results) >= 4:
            break
        assert time.monotonic() < deadline, "no HTTP and ping successes:\n%s" % program.transcript()
        program.expect(".", "activity", 10, after=program.mark())
    bad = failures(program.between(0, program.mark()))
    assert not bad, "failed probes with everything up:\n%s" % "\n".join(map(str, bad))
    urls = [line.text for line in program.between(0, program.mark())
            if line.kind == "activity" and line.text.startswith("http://")]
    assert urls, "no probe URL in the activity log"
    for url in urls:
        assert re.match(r"^http://web\d\d\.fakenet\.test\?uniqifyingToken=[A-Za-z0-9]{20}$", url), url
    # The requests reached the fake Internet's server as HEAD requests with the token.
    with open(os.path.join(net.state, "http.log"), errors="replace") as log:
        served = log.read()
    assert re.search(r'"HEAD /\?uniqifyingToken=[A-Za-z0-9]{20} HTTP/1\.[01]" 200', served), served[-2000:]
    # At quit testing stops (state 5, event 3) and the program ends cleanly.
    mark = program.mark()
    status = program.stop()
    stopped = [line for line in program.between(mark, program.mark())
               if line.kind == "outage" and line.text == "Internet Connection Testing Stopped"]
    assert stopped, "no event 3 at quit:\n%s" % program.transcript()
    assert status == 0, "exit status %d\n%s" % (status, program.stderr_tail())
    with open(program.stderr_path, errors="replace") as f:
        diagnostics = f.read().splitlines()
    odd = [line for line in diagnostics if not LOG_LINE.match(line)]
    assert not odd, "standard error lines not in the log's form: %r" % odd


def until_testing_dns(program, net, cut_word, timeout):
    """Method 0, cut with `cut_word` once online: state 1 on the first failure, and the (T+1)th
    host-name failure in a row moves to state 2. Returns the cut's mark, the state 2 line, the
    index of the first probe in state 2 and the first failure."""
    cut = cut_after_online(program, net, "Testing Mode: Smart Ping & HTTP Header", cut_word)
    testing_dns = program.expect(r"^=== TESTING DOMAIN NAME SERVICE$", "activity", timeout, after=cut,
                                 what="state 2")
    to_state_2 = next_probe(program, testing_dns)
    before = failures(program.between(cut, to_state_2))
    assert len(before) == THRESHOLD + 1, "state 2 after %d host-name failures, expected %d:\n%s" % (
        len(before), THRESHOLD + 1, program.transcript())
    return cut, testing_dns, to_state_2, before[0]


def scenario_link_cut(program, net, lists):
    cut, testing_dns, to_state_2, first_failure = until_testing_dns(program, net, "linkdown", 120)
    late_successes = [line for kind, line in probes(program.between(first_failure.index, to_state_2))
                      if SUCCESS.match(line.text)]
    assert not late_successes, "successes between the failures: %s" % late_successes
    # State 2 probes IPv4 addresses; T failures of them declare the outage (state 4).
    declared = program.expect(r"^=== INTERNET CONNECTION OUTAGE DECLARED$", "activity", 90,
                              after=testing_dns.index, what="state 4")
    in_state_2 = probes(program.between(to_state_2, next_probe(program, declared)))
    assert [kind for kind, _ in in_state_2] == ["ip"] * THRESHOLD, \
        "state 2 results before the declaration, expected %d IPv4 failures:\n%s" % (
            THRESHOLD, "\n".join("  %s %s" % (kind, line) for kind, line in in_state_2))
    assert all(FAILURE.match(line.text) for _, line in in_state_2)
    outage = program.expect(r"^Connection Outage Detected$", "outage", 5, after=cut, what="event 4")
    assert_stamped_near(outage, first_failure, "event 4")
    # The outage stays declared while probes keep failing.
    more = program.expect(FAILURE.pattern, "activity", 30, after=declared.index + 1, what="a failure in state 4")
    restored = program.mark()  # first: the program may be back online before the command returns
    net.run("linkup")
    program.expect(r"^=== INTERNET CONNECTION ONLINE$", "activity", 30, after=restored, what="state 0")
    ended = program.expect(OUTAGE_ENDED.pattern, "outage", 5, after=restored, what="event 5")
    assert more.index < ended.index
    check_outage_ended(program, ended, first_failure, cut)
    assert_state_lines(program, cut, ended, ["=== TESTING DOMAIN NAME SERVICE",
                                             "=== INTERNET CONNECTION OUTAGE DECLARED",
                                             "=== INTERNET CONNECTION ONLINE"])


def scenario_dns_outage(program, net, lists):
    cut, testing_dns, to_state_2, first_failure = until_testing_dns(program, net, "dnsdown", 90)
    # IPv4 probes answer; after two of them the next host-name failure declares the DNS outage.
    declared = program.expect(r"^=== DOMAIN NAME SERVICE OUTAGE DECLARED$", "activity", 60,
                              after=testing_dns.index, what="state 3")
    in_between = probes(program.between(to_state_2, next_probe(program, declared)))
    ip_successes = [line for kind, line in in_between if kind == "ip" and SUCCESS.match(line.text)]
    assert len(ip_successes) == 2, "IPv4 successes before the DNS outage: %d\n%s" % (
        len(ip_successes), program.transcript())
    assert in_between and in_between[-1][0] in ("http", "ping") and FAILURE.match(in_between[-1][1].text), \
        "the DNS outage was not declared by a host-name failure:\n%s" % program.transcript()
    dns_outage = program.expect(r"^DNS Outage Detected - ", "outage", 5, after=cut, what="event 6")
    assert dns_outage.text == DNS_OUTAGE_TEXT, dns_outage.text
    assert_stamped_near(dns_outage, first_failure, "event 6")
    # Host-name failures go on; the DNS outage stays declared and nothing else is declared.
    settled = program.mark()
    deadline = time.monotonic() + 30
    while len(failures(program.between(settled, program.mark()), ("http", "ping"))) < 3:
        assert time.monotonic() < deadline, "host-name probes stopped failing:\n%s" % program.transcript()
        program.expect(FAILURE.pattern, "activity", 10, after=program.mark(), what="another failure")
    restored = program.mark()  # first: the program may be back online before the command returns
    net.run("dnsup")
    program.expect(r"^=== DNS ONLINE$", "activity", 30, after=restored, what="DNS back")
    back = program.expect(r"^DNS is back online\.$", "outage", 5, after=restored, what="event 7")
    ended = program.expect(OUTAGE_ENDED.pattern, "outage", 5, after=restored, what="event 5")
    assert back.index < ended.index, "event 5 before event 7"
    check_outage_ended(program, ended, first_failure, cut)
    assert_state_lines(program, cut, ended, ["=== TESTING DOMAIN NAME SERVICE",
                                             "=== DOMAIN NAME SERVICE OUTAGE DECLARED", "=== DNS ONLINE",
                                             "=== INTERNET CONNECTION ONLINE"])


def scenario_http_only_link_cut(program, net, lists):
    cut = cut_after_online(program, net, "Testing Mode: HTTP Header Only", "linkdown", "local")
    declared = program.expect(r"^=== INTERNET CONNECTION OUTAGE DECLARED$", "activity", 90, after=cut,
                              what="state 4")
    lines = program.between(cut, next_probe(program, declared))
    sent = [line.text for line in program.between(0, declared.index) if line.kind == "activity" and SENT.match(line.text)]
    assert sent and all(text == "Sent HTTP header URL request" for text in sent), set(sent)
    before = failures(lines)
    assert len(before) == THRESHOLD + 1, "state 4 after %d failures, expected %d:\n%s" % (
        len(before), THRESHOLD + 1, program.transcript())
    outage = program.expect(r"^Connection Outage Detected$", "outage", 5, after=cut, what="event 4")
    assert_stamped_near(outage, before[0], "event 4")
    restored = program.mark()  # first: the program may be back online before the command returns
    net.run("linkup")
    program.expect(r"^=== INTERNET CONNECTION ONLINE$", "activity", 30, after=restored, what="state 0")
    ended = program.expect(OUTAGE_ENDED.pattern, "outage", 5, after=restored, what="event 5")
    check_outage_ended(program, ended, before[0], cut)
    # Straight to state 4: methods 3 and 4 never test DNS.
    assert_state_lines(program, cut, ended, ["=== INTERNET CONNECTION OUTAGE DECLARED",
                                             "=== INTERNET CONNECTION ONLINE"])


def assert_probes_end_within_timeout(program, start, end):
    """Every probe whose result came between the lines `start` and `end` took at most its
    time-out, name resolution included."""
    spans = probe_spans(program.between(start, end))
    assert spans, "no probe results:\n%s" % program.transcript()
    longest = max((result.when - sent.when).total_seconds() for _, sent, result in spans)
    late = ["  %.3f s: %s -> %s" % ((result.when - sent.when).total_seconds(), sent.text, result.text)
            for _, sent, result in spans if (result.when - sent.when).total_seconds() > PROBE_TIMEOUT + STAMP_SLACK]
    assert not late, "probes that outlived their %.1f s time-out:\n%s" % (PROBE_TIMEOUT, "\n".join(late))
    print("%d probes, the longest took %.3f s" % (len(spans), longest))
    return spans


def timed_link_cut(program, net, method_line, seconds):
    """The Internet stops answering for `seconds` (the client's link stays up, so probes and DNS
    queries go unanswered): the outage is declared before the link returns and ended after."""
    cut = cut_after_online(program, net, method_line, "linkdown")
    cut_at = now()
    program.hold(seconds)
    restored = program.mark()
    net.run("linkup")
    declared = [line for line in program.between(cut, restored)
                if line.kind == "activity" and line.text == "=== INTERNET CONNECTION OUTAGE DECLARED"]
    assert declared, "no outage declared during a %d s cut:\n%s" % (seconds, program.transcript(120))
    outage = program.expect(r"^Connection Outage Detected$", "outage", 5, after=cut, what="event 4")
    program.expect(r"^=== INTERNET CONNECTION ONLINE$", "activity", 30, after=restored, what="state 0")
    ended = program.expect(OUTAGE_ENDED.pattern, "outage", 5, after=restored, what="event 5")
    spans = assert_probes_end_within_timeout(program, cut, restored)
    first_failure = failures(program.between(cut, restored))[0]
    assert_stamped_near(outage, first_failure, "event 4")
    check_outage_ended(program, ended, first_failure, cut)
    # Nothing answers while the link is cut: replies that do not come are time-outs.
    unexpected = [result for _, _, result in spans if result.text == "Unexpected ping reply"]
    assert not unexpected, "ping time-outs reported as unexpected replies: %s" % unexpected
    print("cut at %s; outage declared %.1f s after it, first failure %.1f s after it" % (
        cut_at.isoformat(), (declared[0].when - cut_at).total_seconds(), (first_failure.when - cut_at).total_seconds()))


def scenario_link_cut_40s_http(program, net, lists):
    timed_link_cut(program, net, "Testing Mode: HTTP Header Only", 40)


def scenario_link_cut_70s(program, net, lists):
    timed_link_cut(program, net, "Testing Mode: Smart Ping & HTTP Header", 70)


def wait_until_every_host_answered(program, hosts, timeout):
    """Until each of `hosts` has answered an HTTP probe, as in a program that has run a while: any
    answer kept from before the cut would then be at hand."""
    deadline = time.monotonic() + timeout
    while True:
        answered = set()
        url = None
        for line in program.between(0, program.mark()):
            if line.kind != "activity":
                continue
            if line.text.startswith("http://"):
                url = re.sub(r"^http://([^?/]+).*$", r"\1", line.text)
            elif SUCCESS.match(line.text) and url:
                answered.add(url)
                url = None
            elif FAILURE.match(line.text):
                url = None
        if set(hosts) <= answered:
            return
        assert time.monotonic() < deadline, "hosts never answered: %s\n%s" % (
            sorted(set(hosts) - answered), program.transcript())
        program.expect(".", "activity", 10, after=program.mark())


def scenario_dns_stop_110s(program, net, lists):
    seconds = 110
    start_online(program, "Testing Mode: Smart Ping & HTTP Header")
    wait_until_every_host_answered(program, lists["http"], 90)
    cut = cut_after_online(program, net, "Testing Mode: Smart Ping & HTTP Header", "dnsdown")
    stopping, stopped = net.began, net.ended  # the server went in between
    program.hold(seconds)
    restored = program.mark()
    net.run("dnsup")
    restarting, back = net.began, net.ended
    program.expect(r"^=== DNS ONLINE$", "activity", 30, after=restored, what="DNS back")
    dns_outage = program.expect(r"^DNS Outage Detected - ", "outage", 5, after=cut, what="event 6")
    ended = program.expect(OUTAGE_ENDED.pattern, "outage", 5, after=restored, what="event 5")
    assert dns_outage.index < restored, "the DNS outage was not declared while DNS was down"
    # The outage starts with the first probe after the stop: no answer outlived DNS.
    first_failure = failures(program.between(cut, restored))[0]
    offset = (first_failure.when - stopped).total_seconds()
    assert first_failure.when >= stopping and offset <= INTERVAL + PROBE_TIMEOUT + STAMP_SLACK, \
        "DNS stopped between %s and %s, the first failure came at %s:\n%s" % (
            stopping.isoformat(), stopped.isoformat(), first_failure.when.isoformat(), program.transcript(120))
    assert_stamped_near(dns_outage, first_failure, "event 6")
    answered = [result for kind, _, result in probe_spans(program.between(first_failure.index, restored))
                if kind in ("http", "ping") and SUCCESS.match(result.text)]
    assert not answered, "host-name probes answered while DNS was down: %s" % answered
    check_outage_ended(program, ended, first_failure, cut)
    # From the first failure to the first answer after DNS came back.
    lasted = (ended.when - first_failure.when).total_seconds()
    # Stopping and starting the server take a while: DNS was surely down from the end of the stop
    # command to the start of the start command, and surely up outside the two commands.
    surely_down = (restarting - stopped).total_seconds()
    down = (back - stopping).total_seconds()
    assert surely_down - INTERVAL - PROBE_TIMEOUT - STAMP_SLACK <= lasted <= down + INTERVAL + PROBE_TIMEOUT, \
        "the DNS outage lasted %.1f s for a stop of %.1f s (surely down for %.1f s)" % (lasted, down, surely_down)
    assert_probes_end_within_timeout(program, cut, restored)
    print("DNS down from %s to %s (%.1f s); first failure %.1f s after the stop; the outage lasted %.1f s" % (
        stopping.isoformat(), back.isoformat(), down, offset, lasted))


SCENARIOS = {
    "all_up": (0, scenario_all_up),
    "link_cut": (0, scenario_link_cut),
    "dns_outage": (0, scenario_dns_outage),
    "http_only_link_cut": (3, scenario_http_only_link_cut),
    "link_cut_40s_http": (3, scenario_link_cut_40s_http),
    "link_cut_70s": (0, scenario_link_cut_70s),
    "dns_stop_110s": (0, scenario_dns_stop_110s),
}


class Run(h.ScenarioRun):
    """One program testing the connection on the fake Internet, by one method."""

    def start(self, method):
        self.lists = self.net.addresses()
        config, data = h.write_folders(self.root, self.lists, THRESHOLD, method)
        known = set(self.lists["http"]) | set(self.lists["ping"]) | set(self.lists["ip"])
        program = h.Program(self.program_path, self.net.client(), config, data,
                            os.path.join(self.root, "stderr.log"), known)
        self.programs.append(program)
        return program

    def passed(self):
        program = self.programs[0]
        status = program.stop()
        assert status == 0, "exit status %d\n%s" % (status, program.stderr_tail())
        bad = [line for line in program.lines if not line.valid or line.kind not in KINDS]
        assert not bad, "lines not in the documented format:\n%s" % "\n".join(map(str, bad))
        check_failure_reasons(program.lines)
        print("\n".join(map(str, program.lines)))
        return "%d lines" % len(program.lines)

    def failed(self):
        for program in self.programs:
            print("the whole run:\n%s" % "\n".join(map(str, program.lines)))


def played(method, scenario):
    """A scenario as the runner plays it: the program started with `method`, then the scenario."""
    return lambda run: scenario(run.start(method), run.net, run.lists)


def main():
    return h.run_scenario(sys.argv, {name: played(*entry) for name, entry in SCENARIOS.items()}, "e2e", Run)


if __name__ == "__main__":
    sys.exit(main())
