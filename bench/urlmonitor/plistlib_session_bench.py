"""Python's plistlib on a URL Monitor session file; prints key=value figures.

    plistlib_session_bench.py FILE OUT   time plistlib.load of FILE, then plistlib.dump of the
                                         same dictionary into OUT; report peak RSS
"""
import plistlib
import sys
import time


def peak_rss_bytes():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def main():
    source, out = sys.argv[1], sys.argv[2]
    start = time.perf_counter()
    with open(source, "rb") as f:
        value = plistlib.load(f)
    print(f"read_seconds={time.perf_counter() - start:.6f}")
    print(f"samples={len(value['testResultsArray'])}")
    start = time.perf_counter()
    with open(out, "wb") as f:
        plistlib.dump(value, f, fmt=plistlib.FMT_XML)
    print(f"write_seconds={time.perf_counter() - start:.6f}")
    print(f"peak_rss={peak_rss_bytes()}")


if __name__ == "__main__":
    main()
