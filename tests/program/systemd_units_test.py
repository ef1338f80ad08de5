#!/usr/bin/env python3
"""Checks the shipped service units with `systemd-analyze verify`, each copied to a temporary folder
with ExecStart pointed at the built program: no error and no warning about the unit. Also runs the
program with the unit's own options (plus --help) so that an option the program does not know
fails here. Exits 77 (skipped) when systemd-analyze is missing."""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

program = os.path.abspath(sys.argv[1])
units = os.path.abspath(sys.argv[2])
INSTALLED = "/usr/bin/vantorel"
SKIP = 77


def exec_start(text):
    lines = [line for line in text.splitlines() if line.startswith("ExecStart=")]
    assert len(lines) == 1, lines
    return shlex.split(lines[0][len("ExecStart="):])


def verify(kind, folder):
    source = os.path.join(units, kind, "vantorel.service")
    with open(source) as f:
        text = f.read()
    arguments = exec_start(text)
    assert arguments[0] == INSTALLED, arguments
    assert "--headless" in arguments, arguments

    unit_dir = os.path.join(folder, kind)
    os.mkdir(unit_dir)
    unit = os.path.join(unit_dir, "vantorel.service")
    with open(unit, "w") as f:
        f.write(text.replace(INSTALLED, program))

    env = dict(os.environ)
    command = ["systemd-analyze"]
    if kind == "user":
        # A user manager's paths need a runtime folder; a private one does.
        runtime = os.path.join(folder, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
        command.append("--user")
    result = subprocess.run(command + ["verify", unit], capture_output=True, text=True, env=env, timeout=120)
    about_unit = [line for line in (result.stdout + result.stderr).splitlines() if "vantorel" in line]
    assert result.returncode == 0, (kind, result)
    assert about_unit == [], (kind, about_unit)

    # The unit's options with the folders as specifiers expand; --help makes it exit at once.
    expanded = [re.sub(r"%[ES]", os.path.join(folder, "expanded-" + kind), a) for a in arguments[1:]]
    result = subprocess.run([program] + expanded + ["--help"], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, (kind, result)
    print(kind, "unit ok")


def main():
    if shutil.which("systemd-analyze") is None:
        print("skipped: systemd-analyze is not installed (Debian package systemd)")
        return SKIP
    with tempfile.TemporaryDirectory() as folder:
        verify("system", folder)
        verify("user", folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
