#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets (preset "fuzz") and runs each for SECONDS (default 30) over a
# copy of its checked-in seed corpus. A crash, a leak, a time-out or a failed check fails the
# target; the input that did it is kept under the build directory, in fuzz-runs/<target>/.
# Prints "N passed, N failed"; the status is 0 only when every target passed.
#
#   bash tests/fuzz/run-fuzzers.sh            # the short run of the test command
#   bash tests/fuzz/run-fuzzers.sh 3600       # a longer search
#
# STORVANE_FUZZ_BUILD_DIR chooses the build directory (default build/fuzz).
set -uo pipefail
cd "$(dirname "$0")/../.."

seconds="${1:-30}"
build="${STORVANE_FUZZ_BUILD_DIR:-build/fuzz}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: $0 [seconds]" >&2
    exit 2
fi

cmake --preset fuzz -B "$build" > /dev/null || exit 1
cmake --build "$build" || exit 1

passed=0
failed=0
for corpus in tests/fuzz/corpus/*/; do
    target="$(basename "$corpus")"
    work="$build/fuzz-runs/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/findings"
    cp "$corpus"* "$work/corpus/"
    # -close_fd_mask=1: the library's messages on standard output are not wanted here.
    if "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" \
        > "$work/log" 2>&1; then
        echo "PASS $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" |
            grep -o '[0-9]*$') inputs in ${seconds}s"
        passed=$((passed + 1))
    else
        echo "FAIL $target: see $work/log; the input is in $work/findings/"
        tail -n 40 "$work/log"
        failed=$((failed + 1))
    fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
