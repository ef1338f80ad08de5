"""Helpers the program tests share: snapshots of the files a running program keeps."""
import os
import time


def snapshot(*folders):
    """Every file under the folders with its size, modification time and contents."""
    files = {}
    for folder in folders:
        for root, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(root, name)
                info = os.stat(path)
                with open(path, "rb") as f:
                    files[path] = (info.st_size, info.st_mtime_ns, f.read())
    return files


def settled_snapshot(*folders):
    """A snapshot once the running program has stopped writing for a moment."""
    deadline = time.monotonic() + 30
    previous = snapshot(*folders)
    while True:
        time.sleep(0.3)
        current = snapshot(*folders)
        if current == previous:
            return current
        assert time.monotonic() < deadline, "the running program keeps writing"
        previous = current
