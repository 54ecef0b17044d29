#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the soak session of the virtual media PC alone (tests/vm/session-soak.sh): random
# plugging, pulling, tray and disc changes and failing media, checked after every action.
# Usage: soak.sh [--seed S] [--actions N] [BUILD_DIR]   (default build/i386; 60 actions)
# A failing run prints its seed; the same seed plays the same actions again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
while [ $# -gt 0 ]; do
    case $1 in
        --seed)
            [[ ${2:-} =~ ^[0-9]+$ ]] || { echo "soak.sh: --seed needs a whole number" >&2; exit 2; }
            export STORVANE_SOAK_SEED=$2
            shift 2
            ;;
        --actions)
            [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { echo "soak.sh: --actions needs a whole number above 0" >&2; exit 2; }
            export STORVANE_SOAK_ACTIONS=$2
            shift 2
            ;;
        -*)
            echo "usage: soak.sh [--seed S] [--actions N] [BUILD_DIR]" >&2
            exit 2
            ;;
        *) break ;;
    esac
done
STORVANE_VM_SESSIONS=soak exec bash "$here/run-vm-sessions.sh" "$@"
