"""Python's plistlib on a network history file; prints key=value figures.

    plistlib_history_bench.py FILE OUT   time plistlib.load of FILE, then plistlib.dump of the
                                         same dictionary into OUT; report peak RSS
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from plistlib_timing import time_load_and_dump  # noqa: E402


def whole_buffers(value):
    """Sample buffers whose data is as long as their allocated slots say (24 bytes a slot)."""
    return {"buffers": sum(1 for entry in value["masterNIClookup"].values()
                           for key in ("hgDownSampleBufferData", "hgUpSampleBufferData")
                           if len(entry[key]) == entry["hgSampleSlotsAllocated"] * 24)}


if __name__ == "__main__":
    time_load_and_dump(whole_buffers)
