#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs a command and passes only when it exits with status 0 and its output (standard
output and standard error together, as it printed them) matches a regular expression
(Python's re.search: "^" is the start of the output, "\\n" a newline). The output is
printed as it came, then one line that says why the check failed, if it did. A command
killed by a signal, a sanitizer's abort after the expected text and a command that cannot
be started all fail. Usage: expect_output.py PATTERN COMMAND [ARG...]"""
import re
import subprocess
import sys

if len(sys.argv) < 3:
    sys.exit("usage: expect_output.py PATTERN COMMAND [ARG...]")
pattern, command = sys.argv[1], sys.argv[2:]
try:
    ran = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
except OSError as error:
    sys.exit("FAIL cannot start " + command[0] + ": " + str(error))
output = ran.stdout.decode("utf-8", "replace")
sys.stdout.write(output)
if ran.returncode != 0:
    how = "was killed by signal %d" % -ran.returncode if ran.returncode < 0 else "exited with %d" % ran.returncode
    sys.exit("FAIL " + command[0] + " " + how)
if re.search(pattern, output) is None:
    sys.exit("FAIL the output does not match " + repr(pattern))
