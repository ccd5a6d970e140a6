#!/usr/bin/env python3
"""Runs every tool command the README shows and checks what it says.

A command is an indented line starting with build/native/bin/, with the
indented lines that a trailing backslash continues it on. A trailing
comment may state the exit status ("# exit 1"; 0 otherwise) and the output
("# prints: 9 | 1", the lines of stdout). The README's tables of models and
result codes must be what the tools print for them.

    readme_test.py README BIN_DIR
"""
import os
import re
import subprocess
import sys


def main():
    readme_path, bin_dir = sys.argv[1], sys.argv[2]
    root = os.path.dirname(os.path.abspath(readme_path))
    text = open(readme_path, encoding="utf-8").read()
    env = dict(os.environ)
    env.pop("TOURGATE_PORT", None)
    failures = 0
    commands = 0

    # Lines ending in a backslash go on in the next line.
    lines = []
    for line in text.splitlines():
        if lines and lines[-1].endswith("\\"):
            lines[-1] = lines[-1][:-1] + " " + line.strip()
        else:
            lines.append(line)

    for line in lines:
        match = re.match(r"^    (build/native/bin/\S.*)$", line)
        if not match:
            continue
        command, _, comment = match.group(1).partition("  #")
        command = command.strip().replace("build/native/bin/", bin_dir.rstrip("/") + "/", 1)
        want_status = 0
        want_output = None
        status_note = re.search(r"exit (\d+)", comment)
        if status_note:
            want_status = int(status_note.group(1))
        output_note = re.search(r"prints: (.*)$", comment)
        if output_note:
            want_output = [part.strip() for part in output_note.group(1).split("|")]
        commands += 1
        run = subprocess.run(["bash", "-c", command], cwd=root, env=env, capture_output=True, timeout=120)
        stdout = run.stdout.decode("utf-8", "replace")
        problems = []
        if run.returncode != want_status:
            problems.append(f"exit status {run.returncode}, the README says {want_status}")
        if want_output is not None and [l.rstrip("\r") for l in stdout.splitlines()] != want_output:
            problems.append(f"printed {stdout.splitlines()}, the README says {want_output}")
        if want_output is None and want_status == 0 and not stdout.strip():
            problems.append("printed nothing")
        if want_status != 0 and not run.stderr.strip():
            problems.append("failed without saying why on stderr")
        print(("FAIL " if problems else "ok   ") + match.group(1).strip())
        for problem in problems:
            print("     " + problem)
            failures += 1

    tgate = os.path.join(bin_dir, "tgate")
    for topic in ("models", "results"):
        marker = re.search(r"<!-- tgate help %s -->\n(.*?)<!-- end -->" % topic, text, re.S)
        generated = subprocess.run([tgate, "help", topic], capture_output=True, text=True).stdout
        if marker is None or marker.group(1) != generated:
            print(f"FAIL the README's {topic} table is not what tgate help {topic} prints")
            failures += 1
        else:
            print(f"ok   the {topic} table")

    cardtool = os.path.join(bin_dir, "cardtool")
    marker = re.search(r"<!-- cardtool help results -->\n(.*?)<!-- end -->", text, re.S)
    generated = subprocess.run([cardtool, "help", "results"], capture_output=True, text=True).stdout
    if marker is None or marker.group(1) != generated:
        print("FAIL the README's card result codes are not what cardtool help results prints")
        failures += 1
    else:
        print("ok   the card result codes")

    if commands < 10:
        print(f"FAIL only {commands} commands found: has the README's form changed?")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
