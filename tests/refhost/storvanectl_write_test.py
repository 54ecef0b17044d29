#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""storvanectl write copies its input into the file through the library, byte for byte,
replacing what the file held; a file that cannot be opened, written or closed gives
status 1 and one line with the system's reason; an input that cannot be opened leaves the
file as it was; inside watch --commands, whose input carries the commands, it writes from
--from FILE only. Usage: storvanectl_write_test.py RUN_PRIVATE STORVANECTL LIBRARY"""
import os
import subprocess
import sys
import tempfile

run_private, storvanectl, library = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []


def check(name, condition, detail=""):
    print(("PASS " if condition else "FAIL ") + name + ("" if condition else ": " + detail))
    if not condition:
        failures.append(name)


def content(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


with tempfile.TemporaryDirectory() as work:
    env = dict(os.environ, STORVANE_LOCK_FILE=os.path.join(work, "drives.lock"))

    def run(args, given=b""):
        return subprocess.run(["bash", run_private, storvanectl, "--library", library, *args], input=given,
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False, timeout=600)

    # More than one buffer of every byte value, NUL included.
    data = bytes(range(256)) * 600
    target = os.path.join(work, "written.bin")
    with open(target, "wb") as old:
        old.write(b"x" * (len(data) + 1000))
    source = os.path.join(work, "source.bin")
    with open(source, "wb") as file:
        file.write(data)
    missing = os.path.join(work, "no-such-directory", "file")

    # name, arguments, input, status, the one line of standard error (or none), the path
    # whose content is checked, and that content (None: the file does not exist)
    cases = [
        ("standard input replaces a longer file", ["write", target], data, 0, None, target, data),
        ("--from FILE is copied", ["write", "--from", source, target + ".2"], b"", 0, None, target + ".2", data),
        ("a file in a missing directory", ["write", missing], data, 1,
         "storvanectl: cannot open %s: No such file or directory" % missing, missing, None),
        ("a write that fails", ["write", "/dev/full"], data, 1,
         "storvanectl: cannot write /dev/full: No space left on device", None, None),
        ("an input that cannot be opened leaves the file", ["write", "--from", missing, source], b"", 1,
         "storvanectl: cannot open %s: No such file or directory" % missing, source, data),
        ("no path", ["write"], b"", 2, None, None, None),
    ]
    for name, args, given, status, line, path, want in cases:
        result = run(args, given)
        detail = "status %d, stdout %r, stderr %r" % (result.returncode, result.stdout[-300:],
                                                      result.stderr[-300:])
        check(name + ": status", result.returncode == status, detail)
        if line is not None:
            # (The tools that the object runs may add lines of their own.)
            own = [text for text in result.stderr.decode(errors="replace").splitlines()
                   if text.startswith("storvanectl:")]
            check(name + ": one line with the reason", own == [line], detail)
        if path is not None:
            check(name + ": content", content(path) == want, "%r" % (content(path) or b"")[:80])

    # Inside the watch: --from FILE works; without it the line is refused, touches nothing
    # and the watch goes on with the next line.
    untouched = os.path.join(work, "untouched.txt")
    with open(untouched, "wb") as file:
        file.write(b"kept")
    result = run(["watch", "--commands"], ("write %s\nwrite --from %s %s\ncat %s\n" %
                                           (untouched, source, target + ".3", untouched)).encode())
    detail = "stdout %r, stderr %r" % (result.stdout[-300:], result.stderr[-300:])
    check("in the watch: write without --from is refused", b"end of command 1: status 2" in result.stdout and
          b"standard input carries the watch's commands" in result.stderr, detail)
    check("in the watch: the refused write left the file", content(untouched) == b"kept", detail)
    check("in the watch: --from FILE is written", b"end of command 2: status 0" in result.stdout and
          content(target + ".3") == data, detail)
    check("in the watch: the next line still runs", b"kept\nend of command 3: status 0" in result.stdout, detail)

sys.exit(1 if failures else 0)
