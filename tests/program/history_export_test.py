#!/usr/bin/env python3
"""Runs `vantorel --export-history` (CSV and JSON, one interface or all) and `--export-outage-log` on a
small network history file written with plistlib: the exact records and log text on standard
output, nothing on standard error, status 0, no folder created. Damaged files, an unknown
interface and a file of neither kind give one error line, no output and status 1."""
import datetime
import json
import os
import plistlib
import struct
import subprocess
import sys
import tempfile

program = sys.argv[1]

# Seconds since 2001-01-01 UTC; 800000000 is 2026-05-09 06:13:20 UTC.
EPOCH_2001 = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)


def records(*triples, slots):
    data = b"".join(struct.pack("<3d", *triple) for triple in triples)
    return data + bytes(24 * (slots - len(triples)))


def history():
    return {
        "vantorelVersion": "VRLog_4",
        "masterNIClookup": {
            "eth0": {
                "localName": "Ethernet",
                "hgSampleSlotsAllocated": 4,
                "hgSampleAddIndex": 1,
                "durationDisplayedOnHG": 10.0,
                "hgDownSampleBufferData": records((800000000.0, 800000002.0, 125000.0),
                                                  (800000002.0, 800000004.5, 0.25), slots=4),
                "hgUpSampleBufferData": records((800000000.0, 800000002.0, 3000.0),
                                                (800000002.0, 800000004.5, 1.5), slots=4),
            },
            "192.168.1.1#2": {
                "localName": "Router, port 2",
                "ip_Interface": "2",
                "hgSampleSlotsAllocated": 2,
                "hgSampleAddIndex": 0,
                "hgDownSampleBufferData": records((800000010.125, 800000012.125, 1e6), slots=2),
                "hgUpSampleBufferData": records((800000010.125, 800000012.125, 2e5), slots=2),
            },
        },
        "networkOutageLogEvents": [
            {"logEntryType": 1, "testingStartDate": EPOCH_2001 + datetime.timedelta(seconds=799999980)},
            {"logEntryType": 4, "outageStartDate": EPOCH_2001 + datetime.timedelta(seconds=800000040)},
            {"logEntryType": 2, "connectionOnlineDate": EPOCH_2001 + datetime.timedelta(seconds=800000070)},
        ],
        "URLMonitorSessionFilenames": [],
    }


EXPECTED_CSV = ("interface,name,start,end,bytes_per_second_in,bytes_per_second_out\r\n"
                "192.168.1.1#2,\"Router, port 2\",2026-05-09T06:13:30.125Z,2026-05-09T06:13:32.125Z,1000000,200000\r\n"
                "eth0,Ethernet,2026-05-09T06:13:20.000Z,2026-05-09T06:13:22.000Z,125000,3000\r\n"
                "eth0,Ethernet,2026-05-09T06:13:22.000Z,2026-05-09T06:13:24.500Z,0.25,1.5\r\n")

EXPECTED_ETH0_JSON = {
    "interface": "eth0", "name": "Ethernet",
    "samples": [
        {"start": "2026-05-09T06:13:20.000Z", "end": "2026-05-09T06:13:22.000Z",
         "bytesPerSecondIn": 125000, "bytesPerSecondOut": 3000},
        {"start": "2026-05-09T06:13:22.000Z", "end": "2026-05-09T06:13:24.500Z",
         "bytesPerSecondIn": 0.25, "bytesPerSecondOut": 1.5},
    ],
}

EXPECTED_OUTAGE_LOG = ("May 09 6:14:30 AM \nConnection Online\n\n"
                       "May 09 6:14:00 AM \nConnection Outage Detected\n\n"
                       "May 09 6:13:00 AM \nInternet Connection Testing Started\n\n")


def run(arguments, home):
    env = dict(os.environ, TZ="UTC", LC_ALL="C", HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"))
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return subprocess.run([program] + arguments, capture_output=True, env=env, timeout=60)


def succeeds(arguments, home):
    result = run(arguments, home)
    assert result.returncode == 0, result
    assert result.stderr == b"", result.stderr
    return result.stdout.decode("utf-8")


def fails(arguments, home, mentioning):
    result = run(arguments, home)
    assert result.returncode == 1, (arguments, result)
    assert result.stdout == b"", result.stdout
    lines = result.stderr.decode("utf-8").splitlines()
    assert len(lines) == 1 and lines[0].startswith("vantorel: error: "), lines
    assert mentioning in lines[0], (mentioning, lines[0])


def write(path, root):
    with open(path, "wb") as f:
        plistlib.dump(root, f)


def main():
    with tempfile.TemporaryDirectory() as folder:
        home = os.path.join(folder, "home")
        os.mkdir(home)
        path = os.path.join(folder, "Network Log 3.vrnh")
        write(path, history())

        assert succeeds(["--export-history", path], home) == EXPECTED_CSV
        assert succeeds(["--export-history=" + path, "--format=csv"], home) == EXPECTED_CSV

        exported = json.loads(succeeds(["--format", "json", "--export-history", path], home))
        assert [item["interface"] for item in exported] == ["192.168.1.1#2", "eth0"], exported
        assert exported[1] == EXPECTED_ETH0_JSON, exported[1]

        only = json.loads(succeeds(["--export-history", path, "--format", "json", "--interface", "eth0"], home))
        assert only == [EXPECTED_ETH0_JSON], only
        only_csv = succeeds(["--export-history", path, "--interface=192.168.1.1#2"], home)
        assert only_csv.splitlines()[1:] == EXPECTED_CSV.splitlines()[1:2], only_csv

        # The extension picks the log: a network history's connection outage log, rebuilt from its events.
        assert succeeds(["--export-outage-log", path], home) == EXPECTED_OUTAGE_LOG
        upper = os.path.join(folder, "LOG.VRNH")
        write(upper, history())
        assert succeeds(["--export-outage-log", upper], home) == EXPECTED_OUTAGE_LOG

        # Damaged files: each a clear line naming the file, status 1.
        damaged = [
            ("truncated.vrnh", open(path, "rb").read()[:-200], "truncated.vrnh"),
            ("text.vrnh", b"just some text\n", "text.vrnh"),
        ]
        for name, content, mentioning in damaged:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)
        wrong_tag = history()
        wrong_tag["vantorelVersion"] = "VRLog_3"
        write(os.path.join(folder, "tag.vrnh"), wrong_tag)
        damaged.append(("tag.vrnh", None, "format tag"))
        bad_buffer = history()
        bad_buffer["masterNIClookup"]["eth0"]["hgDownSampleBufferData"] = "not data"
        write(os.path.join(folder, "buffer.vrnh"), bad_buffer)
        damaged.append(("buffer.vrnh", None, "eth0"))
        huge = history()
        huge["masterNIClookup"]["eth0"]["hgSampleSlotsAllocated"] = 2 ** 60
        write(os.path.join(folder, "huge.vrnh"), huge)
        damaged.append(("huge.vrnh", None, "history records"))
        for name, _, mentioning in damaged:
            fails(["--export-history", os.path.join(folder, name)], home, mentioning)
        bad_events = history()
        bad_events["networkOutageLogEvents"] = ["not a record"]
        write(os.path.join(folder, "events.vrnh"), bad_events)
        fails(["--export-outage-log", os.path.join(folder, "events.vrnh")], home, "networkOutageLogEvents")
        fails(["--export-history", os.path.join(folder, "gone.vrnh")], home, "gone.vrnh")

        fails(["--export-history", path, "--interface", "en0"], home, "no interface \"en0\"")
        other = os.path.join(folder, "log.plist")
        write(other, history())
        fails(["--export-outage-log", other], home, ".vrnh")

        # The exports read only their file: no configuration or data folder appears.
        assert os.listdir(home) == [], os.listdir(home)
    print("ok")


if __name__ == "__main__":
    main()
