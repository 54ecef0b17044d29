#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Sends one command to QEMU's monitor (QMP) and prints its answer.

Usage: qmp.py SOCKET COMMAND [ARGUMENTS-AS-JSON] [--wait-event NAME]

Prints the command's "return" value as JSON and exits 0; prints the monitor's error to
standard error and exits 1 when the command is refused; exits 2 when the monitor cannot
be reached or does not answer within 20 s. With --wait-event, it then waits (20 s at
most) for an event of that name, as device_del finishes only with DEVICE_DELETED.
"""
import json
import socket
import sys

TIMEOUT_SECONDS = 20


def main(argv):
    wait_event = None
    if "--wait-event" in argv:
        at = argv.index("--wait-event")
        wait_event = argv[at + 1]
        argv = argv[:at] + argv[at + 2:]
    if len(argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path, command = argv[1], argv[2]
    arguments = json.loads(argv[3]) if len(argv) == 4 else None
    try:
        connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        connection.settimeout(TIMEOUT_SECONDS)
        connection.connect(path)
        stream = connection.makefile("rw", encoding="utf-8", newline="\n")
        messages = (json.loads(line) for line in stream)
        next(messages)  # the greeting

        def execute(name, args=None):
            request = {"execute": name}
            if args is not None:
                request["arguments"] = args
            stream.write(json.dumps(request) + "\n")
            stream.flush()
            for message in messages:
                if "return" in message or "error" in message:
                    return message

        execute("qmp_capabilities")
        answer = execute(command, arguments)
        if answer is None:
            print(f"qmp: the monitor closed before answering {command}", file=sys.stderr)
            return 2
        if "error" in answer:
            print(f"qmp: {command} refused: {answer['error'].get('desc', answer['error'])}", file=sys.stderr)
            return 1
        if wait_event is not None:
            for message in messages:
                if message.get("event") == wait_event:
                    break
            else:
                print(f"qmp: the monitor closed before {wait_event}", file=sys.stderr)
                return 2
        print(json.dumps(answer["return"]))
        return 0
    except (OSError, ValueError, StopIteration) as error:
        print(f"qmp: {command}: no answer from the monitor at {path}: {error}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
