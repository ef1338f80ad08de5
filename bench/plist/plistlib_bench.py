"""Python's plistlib on the same document shape as plist_bench; prints key=value figures.

    plistlib_bench.py write FILE   build the document, time plistlib.dump
    plistlib_bench.py read FILE    time plistlib.load of FILE, report peak RSS
"""
import datetime
import os
import plistlib
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from plistlib_timing import peak_rss_bytes  # noqa: E402

DATA_BYTES = 31_104_000  # 1,296,000 sample records of 24 bytes: 30 days at 2 s


def payload(seed):
    block = bytes((i * 7 + seed) % 256 for i in range(4096))
    return (block * (DATA_BYTES // len(block) + 1))[:DATA_BYTES]


def document():
    base = datetime.datetime(2001, 1, 1)
    interfaces = {}
    for n, name in enumerate(["en0", "192.168.1.1#1", "192.168.1.1:5000"]):
        interfaces[name] = {
            "localName": f"Interface {n}",
            "hgSampleSlotsAllocated": DATA_BYTES // 24,
            "hgSampleAddIndex": DATA_BYTES // 24 - 1,
            "durationDisplayedOnHG": 2592000.0,
            "downloadSamples": payload(2 * n),
            "uploadSamples": payload(2 * n + 1),
        }
    events = [
        {
            "logEntryType": 1 + i % 9,
            "eventDate": base + datetime.timedelta(seconds=800_000_000 + 3600 * i),
            "totalTestFailuresDuringOutage": i,
            "note": f"outage {i} & <details>",
        }
        for i in range(60)
    ]
    extras = {f"setting{i:03d}": (i * 1.5 if i % 2 else f"value {i}") for i in range(80)}
    return {
        "masterNIClookup": interfaces,
        "networkOutageLogEvents": events,
        "settings": extras,
        "savedDate": base + datetime.timedelta(seconds=820_000_000),
        "fileVersion": 3,
    }


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "write":
        value = document()
        start = time.perf_counter()
        with open(path, "wb") as f:
            plistlib.dump(value, f, fmt=plistlib.FMT_XML)
        print(f"seconds={time.perf_counter() - start:.6f}")
    else:
        start = time.perf_counter()
        with open(path, "rb") as f:
            value = plistlib.load(f)
        elapsed = time.perf_counter() - start
        payloads = sum(1 for entry in value["masterNIClookup"].values()
                       for key in ("downloadSamples", "uploadSamples") if len(entry[key]) == DATA_BYTES)
        print(f"seconds={elapsed:.6f}")
        print(f"peak_rss={peak_rss_bytes()}")
        print(f"payloads={payloads}")


if __name__ == "__main__":
    main()
