# SPDX-License-Identifier: Apache-2.0
# Guest helpers of the session that measures the quiet monitors (session-quiet.sh), sourced
# after guest.sh in each of its commands. The object is the one of start_object.

# quiet_ticks NAME: fills the associative array NAME with the processor time of the object,
# user and system together, in clock ticks: "all" for the whole process (its ended threads
# too), and each thread's by its id.
quiet_ticks() {
    local -n ticks=$1
    local pid task line fields
    read -r pid < /tmp/vm-object.pid
    read -r line < "/proc/$pid/stat" || return 1
    # The fields after the command's name, the state first: utime and stime are the 12th and 13th.
    read -ra fields <<< "${line##*) }"
    ticks[all]=$((fields[11] + fields[12]))
    for task in "/proc/$pid/task/"*; do
        read -r line < "$task/stat" || continue
        read -ra fields <<< "${line##*) }"
        ticks[${task##*/}]=$((fields[11] + fields[12]))
    done
}

# quiet_share SECONDS: the object's share of one processor over the next SECONDS (a window
# of measurement, not a wait for something), printed as one line: the whole process, then
# its threads in the order they were made (the main thread first) with their ids.
quiet_share() {
    local -A before=() after=()
    local pid hertz started ended tid list=""
    read -r pid < /tmp/vm-object.pid
    hertz=$(getconf CLK_TCK)
    quiet_ticks before || return 1
    started=$EPOCHREALTIME
    nap "$1"
    quiet_ticks after || return 1
    ended=$EPOCHREALTIME
    for tid in $(printf '%s\n' "${!after[@]}" | grep -v all | sort -n); do
        list+=" $tid:$(((after[$tid] - ${before[$tid]:-0})))"
    done
    awk -v all=$((after[all] - before[all])) -v hertz="$hertz" -v from="$started" -v to="$ended" \
        -v pid="$pid" -v threads="$list" 'BEGIN {
            seconds = to - from
            line = sprintf("%.2f %% of one processor over %.1f s (%d ticks of 1/%d s); threads:", \
                100 * all / hertz / seconds, seconds, all, hertz)
            n = split(threads, parts, " ")
            for (i = 1; i <= n; i++) {
                split(parts[i], pair, ":")
                line = line sprintf(" %s %.2f %%", pair[1] == pid ? "main" : pair[1], 100 * pair[2] / hertz / seconds)
            }
            print line
        }'
}

# quiet_delays: pairs the kernel's announcements of the disks (block_uevents.py's lines in
# /tmp/vm-uevents, "STAMP add NAME") in order with the object's stamped mounts (37: "STAMP
# usb: NAME mounted on ...") and prints one line: how many, the median delay and the worst,
# in milliseconds. Fails when the counts differ or there is none.
quiet_delays() {
    awk 'FNR == NR { if ($2 == "add") added[++adds] = $1; next }
        $2 == "usb:" && $4 == "mounted" { mounted[++mounts] = $1 }
        END {
            if (adds == 0 || adds != mounts) {
                printf "%d announcements of the kernel, %d mounts told\n", adds, mounts
                exit 1
            }
            for (i = 1; i <= adds; i++) delay[i] = (mounted[i] - added[i]) / 1000
            # A small insertion sort: ten values.
            for (i = 2; i <= adds; i++)
                for (j = i; j > 1 && delay[j - 1] > delay[j]; j--) { t = delay[j]; delay[j] = delay[j - 1]; delay[j - 1] = t }
            median = adds % 2 ? delay[(adds + 1) / 2] : (delay[adds / 2] + delay[adds / 2 + 1]) / 2
            printf "%d sticks: median %.0f ms, worst %.0f ms, best %.0f ms\n", adds, median, delay[adds], delay[1]
        }' /tmp/vm-uevents /tmp/vm-events
}

# quiet_listen [PREFIX...]: block_uevents.py in the background for 15 minutes at most, in a
# session of its own, its lines in /tmp/vm-uevents (PREFIX: a command it runs under, as
# nsenter); waits until it listens.
quiet_listen() {
    local out=${QUIET_UEVENTS:-/tmp/vm-uevents}
    rm -f "$out.ready"
    : > "$out"
    setsid "$@" python3 "${BASH_SOURCE[0]%/*}/block_uevents.py" "$out.ready" 900 >> "$out" 2>&1 < /dev/null &
    echo $! > "$out.pid"
    wait_for test -e "$out.ready"
}

# quiet_told COUNT TEXT: waits up to 60 s until the object has printed COUNT stamped lines
# whose text after the stamp is TEXT.
quiet_told() {
    local tries lines line count
    for ((tries = 0; tries < 600; tries++)); do
        mapfile -t lines < /tmp/vm-events
        count=0
        for line in "${lines[@]}"; do
            [[ $line =~ ^[0-9]+\ (.*)$ && ${BASH_REMATCH[1]} == "$2" ]] && count=$((count + 1))
        done
        [ "$count" -lt "$1" ] || return 0
        nap 0.1
    done
    echo "after 60 s, $count stamped lines \"$2\", not $1; the last lines:"
    tail -n 8 /tmp/vm-events
    return 1
}

# quiet_netns: a network namespace owned by a user namespace of its own, held by a sleeping
# process whose id is in /tmp/vm-quiet-netns.pid: the kernel sends its uevents only to the
# namespaces of its first user namespace, so a socket there hears none. A process of root
# entered into it (nsenter --net) keeps every right it had.
quiet_netns() {
    setsid unshare --user --map-root-user --net sleep 900 > /dev/null 2>&1 < /dev/null &
    echo $! > /tmp/vm-quiet-netns.pid
    local own
    own=$(readlink /proc/self/ns/net)
    wait_for bash -c "[ \"\$(readlink /proc/$!/ns/net)\" != '$own' ]"
}

# quiet_end PID...: ends each process (SIGTERM) and waits until it has gone or is a zombie
# (one whose parent has gone stays so in this guest).
quiet_end() {
    local pid state tries
    for pid in "$@"; do
        kill "$pid" 2> /dev/null
        for ((tries = 0; tries < 600; tries++)); do
            state=$(awk '$1 == "State:" { print $2 }' "/proc/$pid/status" 2> /dev/null)
            [ -n "$state" ] && [ "$state" != Z ] || break
            nap 0.1
        done
        [ -z "$state" ] || [ "$state" = Z ] || { echo "process $pid still runs"; return 1; }
    done
}
