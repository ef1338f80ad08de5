"""The timing both plistlib peers share: plistlib.load of a file, plistlib.dump of the same value,
and the peak RSS of the process, printed as key=value figures."""
import plistlib
import sys
import time


def peak_rss_bytes():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def time_load_and_dump(describe):
    """Times plistlib on argv[1] (load) and argv[2] (dump); `describe(value)` gives the figures
    that say what was loaded, printed between the two."""
    source, out = sys.argv[1], sys.argv[2]
    start = time.perf_counter()
    with open(source, "rb") as f:
        value = plistlib.load(f)
    print(f"read_seconds={time.perf_counter() - start:.6f}")
    for key, figure in describe(value).items():
        print(f"{key}={figure}")
    start = time.perf_counter()
    with open(out, "wb") as f:
        plistlib.dump(value, f, fmt=plistlib.FMT_XML)
    print(f"write_seconds={time.perf_counter() - start:.6f}")
    print(f"peak_rss={peak_rss_bytes()}")
