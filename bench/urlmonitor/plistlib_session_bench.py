"""Python's plistlib on a URL Monitor session file; prints key=value figures.

    plistlib_session_bench.py FILE OUT   time plistlib.load of FILE, then plistlib.dump of the
                                         same dictionary into OUT; report peak RSS
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from plistlib_timing import time_load_and_dump  # noqa: E402

if __name__ == "__main__":
    time_load_and_dump(lambda value: {"samples": len(value["testResultsArray"])})
