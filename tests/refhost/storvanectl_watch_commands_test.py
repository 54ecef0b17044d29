#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""storvanectl watch --commands runs every line of its input, the last one also without a
newline; a line that ends inside a quote or holds a NUL byte is a usage error with its
status; "end of command K: status S" always starts a line of its own, also after output
without a last newline; "monitors stop" and "monitors start" stop and start the watch's
monitors; with --stamp, each of the watch's own lines begins with the monotonic clock's time in
microseconds, in order and within the run, and nothing else is stamped. Usage: storvanectl_watch_commands_test.py RUN_PRIVATE STORVANECTL
LIBRARY"""
import os
import re
import subprocess
import sys
import tempfile
import time

run_private, storvanectl, library = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []


def check(name, condition, detail=""):
    print(("PASS " if condition else "FAIL ") + name + ("" if condition else ": " + detail))
    if not condition:
        failures.append(name)


with tempfile.TemporaryDirectory() as work:
    text = os.path.join(work, "note.txt").encode()
    with open(text, "wb") as note:
        note.write(b"no newline at the end")
    cases = [
        # name, input, statuses, what standard output must hold
        ("a last line without a newline runs", b"cat " + text, [0], b"no newline at the end\n"),
        ("blank lines are no commands", b"cat " + text + b"\n\n \t\ncat \"" + text + b"\"", [0, 0], b""),
        ("input that ends inside a quote is a usage error", b"cat \"" + text, [2], b""),
        ("a quote left open on an earlier line is a usage error", b"cat \"" + text + b"\ncat " + text,
         [2, 0], b""),
        ("a NUL byte in a line is a usage error", b"cat " + text + b"\0/etc\n", [2], b""),
        ("end of command starts a line after output without a newline", b"cat " + text + b"\ncat " + text + b"\n",
         [0, 0], b"no newline at the end\nend of command 1: status 0\nno newline at the end\n"
                 b"end of command 2: status 0\n"),
        ("the watch's monitors stop and start again, twice alike", b"monitors stop\nmonitors stop\nmonitors start\n"
         b"monitors start\ncat " + text + b"\n", [0, 0, 0, 0, 0],
         b"monitors stopped\nend of command 1: status 0\nmonitors stopped\nend of command 2: status 0\n"
         b"monitors started\nend of command 3: status 0\nmonitors started\nend of command 4: status 0\n"
         b"no newline at the end\n"),
    ]
    env = dict(os.environ, STORVANE_LOCK_FILE=os.path.join(work, "drives.lock"))
    for name, given, statuses, held in cases:
        run = subprocess.run(["bash", run_private, storvanectl, "--library", library, "watch", "--commands"],
                             input=given, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             check=False, timeout=600)
        reported = [int(m.group(2)) for m in re.finditer(rb"(?m)^end of command (\d+): status (\d+)$", run.stdout)]
        detail = "stdout %r, stderr %r" % (run.stdout[-400:], run.stderr[-400:])
        check(name + ": statuses", reported == statuses, "%r != %r; %s" % (reported, statuses, detail))
        check(name + ": output", held in run.stdout, detail)
        check(name + ": no end of command glued to other output",
              re.search(rb"[^\n]end of command", run.stdout) is None, detail)
        if 2 in statuses:
            check(name + ": says why", re.search(rb"quote is not closed|NUL byte", run.stderr) is not None,
                  detail)
        if set(statuses) == {2}:
            check(name + ": the refused line did not run", b"no newline at the end" not in run.stdout, detail)

    # --stamp: the watch's own lines after the monotonic clock's microseconds, taken as each
    # is printed; a file that cat copies is not the watch's.
    before = time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000
    run = subprocess.run(["bash", run_private, storvanectl, "--library", library, "watch", "--commands", "--stamp"],
                         input=b"monitors stop\ncat " + text + b"\nmonitors start\n", env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False, timeout=600)
    after = time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000
    detail = "stdout %r, stderr %r" % (run.stdout[-400:], run.stderr[-400:])
    lines = run.stdout.decode(errors="replace").splitlines()
    stamped = [re.fullmatch(r"(\d+) (.*)", line) for line in lines]
    own = [m.group(2) for m in stamped if m]
    stamps = [int(m.group(1)) for m in stamped if m]
    check("--stamp: the watch's own lines are stamped, the file it copies is not",
          own == ["monitors stopped", "end of command 1: status 0", "end of command 2: status 0",
                  "monitors started", "end of command 3: status 0", "stopped watching"] and
          "no newline at the end" in lines, detail)
    check("--stamp: the stamps are the monotonic clock's microseconds, in order",
          stamps == sorted(stamps) and len(stamps) > 0 and before <= stamps[0] and stamps[-1] <= after,
          "%r not within [%d, %d]; %s" % (stamps, before, after, detail))

sys.exit(1 if failures else 0)
