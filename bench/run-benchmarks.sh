#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the benchmark program natively (x86_64, Release, no sanitizers) and for i386
# (-m32, Release; where the kernel cannot run 32-bit programs, under qemu-user), runs both
# and prints one markdown table of the results. The native build is the one compared;
# every comparison is measured side by side within one run and given as a ratio.
#
# Usage: bench/run-benchmarks.sh [--full] [--native-only] [--filter=REGEX]
#        bench/run-benchmarks.sh --callgrind
#
#   --full          monitors idle for 60 s (not 20 s, scaled), 200 disc changes (not 100),
#                   1000 waits of sleepMs (not 200): about 5 minutes more per build
#   --native-only   skip the i386 build
#   --filter=REGEX  run only the benchmarks whose names match (Google Benchmark's filter)
#   --callgrind     times nothing: counts, under valgrind's callgrind, the instructions of
#                   listDirectory per entry in the native build's one-directory listing
#                   (the warm-up and 15 listings of 10 000 files) and prints that figure
#
# A benchmark that fails or skips (its row then says "not measured: REASON") fails the run:
# the script names it on standard error, prints the table and exits with 1.
#
# Build trees: build/bench and build/bench-i386. Each program's console report goes to
# build/bench*/bench.log, the table also to build/bench/results.md. The discovery benchmark
# writes into /root and /mnt, so it runs only as root, in a private mount namespace
# (unshare --mount) over a tmpfs of its own; elsewhere its row says it did not run.
set -euo pipefail
cd "$(dirname "$0")/.."

full=()
filter=()
native_only=false
callgrind=false
for argument in "$@"; do
    case $argument in
        --full) full=(--full) ;;
        --native-only) native_only=true ;;
        --callgrind) callgrind=true native_only=true ;;
        --filter=*) filter=(--benchmark_filter="${argument#--filter=}") ;;
        -h | --help)
            sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
            exit 0
            ;;
        *)
            echo "run-benchmarks: unknown argument $argument" >&2
            exit 2
            ;;
    esac
done

log() {
    echo "run-benchmarks: $*" >&2
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# What the build and the runs need, installed when missing.
packages=(cmake ninja-build g++ libpugixml-dev libblkid-dev libbenchmark-dev findutils util-linux dosfstools ntfs-3g exfatprogs)
if $callgrind; then
    packages+=(valgrind)
fi
if ! $native_only; then
    packages+=(g++-multilib libpugixml-dev:i386 libblkid-dev:i386 libbenchmark-dev:i386 qemu-user-static)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
fi
bash scripts/install-packages.sh bench "${packages[@]}" >&2
if ! $native_only; then
    bash scripts/enable-i386.sh >&2
fi

build() { # build directory, extra cmake arguments...
    local directory=$1
    shift
    log "building $directory"
    cmake -S . -B "$directory" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTORVANE_BENCH=ON -DBUILD_TESTING=OFF \
        "$@" > "$directory.configure.log" 2>&1 || {
        cat "$directory.configure.log" >&2
        exit 1
    }
    cmake --build "$directory" --target storvane_bench >&2
}

# Runs a build's program; a benchmark that fails or skips fails the run: the program names
# it on standard error, which is repeated here, and the table is printed all the same.
failed=false
run() { # build directory
    local directory=$1 program=$1/bench/storvane_bench
    log "running $program (console report in $directory/bench.log)"
    local command=("$program" --results="$directory/results.tsv" "${full[@]}" "${filter[@]}")
    if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2> /dev/null; then
        command=(unshare --mount --propagation private -- "${command[@]}"
            --private-mounts="$(readlink /proc/self/ns/mnt)")
    fi
    rm -f "$directory/results.tsv"
    "${command[@]}" > "$directory/bench.log" 2>&1 || {
        failed=true
        if ! grep -a -o 'storvane_bench: .*' "$directory/bench.log" >&2; then
            tail -n 30 "$directory/bench.log" >&2
        fi
        log "$program failed"
        touch "$directory/results.tsv"
    }
}

mkdir -p build
build build/bench
if $callgrind; then
    # Only the instructions inside listDirectory count (the host's filter and item factory
    # included); the tree's making, find and Google Benchmark are left out.
    listings=16 entries=10000
    log "running build/bench/bench/storvane_bench under callgrind (log in build/bench/callgrind.log)"
    valgrind --tool=callgrind --callgrind-out-file=build/bench/callgrind.out \
        --toggle-collect='CStorvane::listDirectory*' build/bench/bench/storvane_bench \
        --benchmark_filter=ListingFlat --results=build/bench/callgrind-results.tsv > build/bench/callgrind.log 2>&1
    total=$(callgrind_annotate build/bench/callgrind.out | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    echo "listDirectory, one directory of $entries files, $listings listings: $total instructions," \
        "$((total / (listings * entries))) per entry"
    exit 0
fi
if ! $native_only; then
    build build/bench-i386 -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu
fi
run build/bench
i386_results=/dev/null
if ! $native_only; then
    run build/bench-i386
    i386_results=build/bench-i386/results.tsv
fi

# One table: the rows of the native run, with the i386 run's value of the same row beside.
i386_heading="i386 (-m32)"
if grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386 2> /dev/null; then
    i386_heading="i386 (-m32, under qemu-user)"
fi
awk -F '\t' -v i386="$i386_heading" '
    FILENAME == ARGV[1] { other[$1] = $4; next }
    FNR == 1 {
        print "| measurement | goal | x86_64 (native, Release) | " i386 " |"
        print "|---|---|---|---|"
    }
    { print "| " $2 " | " $3 " | " $4 " | " (($1 in other) ? other[$1] : "—") " |" }
' "$i386_results" build/bench/results.tsv | tee build/bench/results.md
if $failed; then
    log "the run failed: a benchmark above did not measure (see the lines storvane_bench: failed)"
    exit 1
fi
