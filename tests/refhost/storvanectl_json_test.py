#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""storvanectl --json is valid JSON whatever the names: each name that is not UTF-8 comes
with U+FFFD in its text and its exact bytes in hex beside it, so that the bytes read back
are exactly the names on disk. Usage: storvanectl_json_test.py STORVANECTL LIBRARY"""
import json
import os
import subprocess
import sys
import tempfile

storvanectl, library = sys.argv[1], sys.argv[2]
failures = []


def check(name, condition, detail=""):
    print(("PASS " if condition else "FAIL ") + name + ("" if condition else ": " + detail))
    if not condition:
        failures.append(name)


def run_json(work, *args):
    env = dict(os.environ, STORVANE_LOCK_FILE=os.path.join(work, "drives.lock"))
    out = subprocess.run([storvanectl, "--library", library, "--json", *args], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    try:
        return json.loads(out.stdout)  # bytes: the parser requires UTF-8
    except ValueError as error:
        check("storvanectl --json " + " ".join(map(repr, args)) + " is JSON", False,
              "%s: %r" % (error, out.stdout[:300]))
        return None


def text_bytes(entry, key):
    """The exact bytes of a text field, by the documented rule."""
    if key + "Bytes" in entry:
        return bytes.fromhex(entry[key + "Bytes"])
    return entry[key].encode("utf-8")


with tempfile.TemporaryDirectory() as work:
    folder = os.path.join(work, "music").encode()
    os.mkdir(folder)
    names = [
        b"caf\xc3\xa9.mp3",       # UTF-8
        b"caf\xe9.mp3",           # Latin-1
        b"\xff\xfe.wav",          # never UTF-8
        b"\xc0\xafslash.mp3",     # an overlong form
        b"\xed\xa0\x80half.mp3",  # a surrogate
        b"cut\xe2\x82.mp3",       # a sequence cut short
        b'q"b\\s\tt\x01.mp3',     # quotes, backslashes and control characters
        b"ok.mp3",
    ]
    for name in names:
        open(os.path.join(folder, name), "wb").close()
    os.mkdir(os.path.join(folder, b"dir\xe9"))
    open(os.path.join(folder, b"dir\xe9", b"inner.mp3"), "wb").close()

    items = run_json(work, "ls", "-r", os.fsdecode(folder))
    if items is not None:
        files = {text_bytes(item, "name") for item in items if item["type"] != "folder"}
        expected = set(names) | {b"inner.mp3"}
        check("every file name reads back byte for byte", files == expected,
              "%r != %r" % (sorted(files), sorted(expected)))
        check("each directory reads back byte for byte",
              {text_bytes(item, "directory") for item in items} ==
              {folder, os.path.join(folder, b"dir\xe9")})
        bad = [item for item in items if "nameBytes" in item]
        check("only names that are not UTF-8 carry their bytes", len(bad) == 5,
              repr([item["name"] for item in bad]))
        check("their text marks the bad bytes with U+FFFD",
              all("\ufffd" in item["name"] for item in bad))
        latin = [item for item in bad if item["nameBytes"] == "636166e92e6d7033"]
        check("a Latin-1 name reads as caf\\ufffd.mp3",
              len(latin) == 1 and latin[0]["name"] == "caf\ufffd.mp3")

    path = os.fsdecode(folder + b"/caf\xe9.mp3")
    translations = run_json(work, "translate", path)
    if translations is not None:
        check("a translated path keeps its exact bytes",
              text_bytes(translations["virtual-to-real"], "path") == folder + b"/caf\xe9.mp3")

    drives = run_json(work, "drives")
    check("the drive table is JSON", isinstance(drives, list))

sys.exit(1 if failures else 0)
