#!/usr/bin/env python3
"""Runs `vantorel --export-csv` and `--export-outage-log` on a small URL Monitor session file written
with plistlib: the exact text on standard output, nothing on standard error, status 0, and no
folder created or claimed; a file that is not a session gives one error line and a non-zero status."""
import os
import plistlib
import subprocess
import sys
import tempfile

program = sys.argv[1]

HEADER = ("URL,Good Response,Data Size in Bytes,Request Date in Text, Request Date in Seconds, "
          "Header Response Time, Data Load Time, Accurate Measurement,Bytes per second\n")

OUTAGE_LOG = ("May 09 6:14:00 AM : http://shop.test/ Not Responding\n"
              "May 09 6:13:00 AM :  Device Outage Log Started\n"
              "Grüße, \"quoted\"\n")


def session():
    return {
        "vantorelVersion": "1",
        "primaryURL": "http://shop.test/",
        "secondaryURL": "http://isp.test/",
        "sessionWasActiveWhenLastSaved": "1",
        "testResultsArray": [
            {"URL": "http://shop.test/", "HeaderStatusCode": "200", "requestStartDate": 800000000.25,
             "headerEndDate": 800000000.75, "dataEndDate": 800000006.75, "dataSize": "1500000",
             "bytesPerSecond": "250000.000", "testProtocolType": "http"},
            {"URL": "http://shop.test/a,b", "requestStartDate": 800000030.0, "dataEndDate": 800000060.0,
             "urlFailure": "YES", "networkUp": "1", "speedIsEstimated": "1", "testProtocolType": "http"},
            {"URL": "192.168.1.1", "testProtocolType": "ping"},
        ],
        "websiteOutageLogText": OUTAGE_LOG,
        "activityLogText": "not exported\n",
    }


EXPECTED_CSV = (HEADER +
                "http://shop.test/,YES,1500000,2026-05-09 06:13:20 AM ,800000000.250000,0.500000,6.000000,YES,"
                "250000.000\n"
                "\"http://shop.test/a,b\",,,2026-05-09 06:13:50 AM ,800000030.000000,,,NO,\n"
                "192.168.1.1,YES,,,,,,YES,\n")


def run(arguments, home):
    env = dict(os.environ, TZ="UTC", LC_ALL="C", HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"))
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return subprocess.run([program] + arguments, capture_output=True, env=env, timeout=60)


def main():
    with tempfile.TemporaryDirectory() as folder:
        home = os.path.join(folder, "home")
        os.mkdir(home)
        path = os.path.join(folder, "shop session.vrms")
        with open(path, "wb") as f:
            plistlib.dump(session(), f)

        result = run(["--export-csv", path], home)
        assert result.returncode == 0, result
        assert result.stderr == b"", result.stderr
        assert result.stdout.decode("utf-8") == EXPECTED_CSV, result.stdout.decode("utf-8")

        result = run(["--export-outage-log=" + path], home)
        assert result.returncode == 0, result
        assert result.stderr == b"", result.stderr
        assert result.stdout == OUTAGE_LOG.encode("utf-8"), result.stdout

        # The exports read only their file: no configuration or data folder appears.
        assert os.listdir(home) == [], os.listdir(home)

        not_a_session = os.path.join(folder, "notes.vrms")
        with open(not_a_session, "w") as f:
            f.write("not a property list\n")
        for arguments in (["--export-csv", not_a_session], ["--export-outage-log", os.path.join(folder, "gone.vrms")]):
            result = run(arguments, home)
            assert result.returncode != 0, result
            assert result.stdout == b"", result.stdout
            lines = result.stderr.decode("utf-8").splitlines()
            assert len(lines) == 1 and lines[0].startswith("vantorel: error: "), lines
        assert os.listdir(home) == [], os.listdir(home)
    print("ok")


if __name__ == "__main__":
    main()
