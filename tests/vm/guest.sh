# SPDX-License-Identifier: Apache-2.0
# Helpers for the commands that the sessions run in the virtual media PC; sourced in the
# guest before each one.

ctl() { "$STORVANECTL" --library "$STORVANE_LIBRARY" "$@"; }
export -f ctl

# nap SECONDS: sleeps without starting a process (each costs a good part of a second under
# TCG): a read with a time-out on a pipe that nobody writes.
nap() {
    if [ -z "${VM_NAP_FD:-}" ]; then
        [ -p /tmp/vm-nap ] || mkfifo /tmp/vm-nap 2> /dev/null || [ -p /tmp/vm-nap ]
        exec {VM_NAP_FD}<> /tmp/vm-nap
    fi
    read -r -t "$1" -u "$VM_NAP_FD" _ || true
}

# Waits up to 60 s for a command to succeed.
wait_for() {
    local tries=0
    until "$@" > /dev/null 2>&1; do
        tries=$((tries + 1))
        [ "$tries" -lt 600 ] || return 1
        nap 0.1
    done
}

# What a session may have left: mounts and directories under /mnt (but the system's own
# /mnt/cdrom), and processes of the library's hosts, mount tools and FUSE drivers.
leftovers() {
    awk '$2 ~ /^\/mnt\// { print "mount " $2 }' /proc/self/mounts
    find /mnt -mindepth 1 -maxdepth 1 ! -path /mnt/cdrom | sed 's/^/directory /'
    local comm name
    for comm in /proc/[0-9]*/comm; do
        name=$(cat "$comm" 2> /dev/null) || continue
        case $name in
            storvanectl | ntfs-3g | mount* | umount) echo "process ${comm%/comm} $name" ;;
        esac
    done
}

mounted_as() { # DIR TYPE OPTION: mounted there with that type and option
    awk -v dir="$1" -v type="$2" -v option="$3" \
        '$2 == dir && $3 == type && ("," $4 ",") ~ ("," option ",") { found = 1 } END { exit !found }' \
        /proc/self/mounts
}

# mounted_device DIR DEVICE TYPE: mounted there from DEVICE with TYPE.
mounted_device() {
    awk -v dir="$1" -v device="$2" -v type="$3" \
        '$1 == device && $2 == dir && $3 == type { found = 1 } END { exit !found }' /proc/self/mounts
}

# unsafe_mounts: the mounts under /mnt that the kernel lists without nosuid or without
# nodev, one a line with their options; nothing when every one has both.
unsafe_mounts() {
    awk '$2 ~ /^\/mnt\// && !(("," $4 ",") ~ /,nosuid,/ && ("," $4 ",") ~ /,nodev,/) { print $2 " " $4 }' \
        /proc/self/mounts
}

# as_nobody COMMAND...: runs the command as user and group 65534, without supplementary
# groups.
as_nobody() { setpriv --reuid 65534 --regid 65534 --clear-groups "$@"; }

# The object that stays: storvanectl watch --commands, with the disc and USB monitors and
# their listeners, printing events to /tmp/vm-events; it holds the drives, and `held` runs
# commands in it. Started in the background, in a session of its own, so that the command
# that starts it can end. A sleeping writer keeps its input open between commands. It lives
# SECONDS at most (default 900), so that none outlives a run that went wrong; the OPTIONS
# (--json) are storvanectl's, for every command it runs. VM_WATCH_OPTIONS, when set, holds
# words given to the watch itself (--stamp), and VM_OBJECT_LAUNCH a command that the object
# runs under (nsenter with its options, which execs it: the object's id stays the one noted).
# Usage: start_object [SECONDS [OPTION...]]
start_object() {
    local seconds=${1:-900}
    shift $(($# > 0 ? 1 : 0))
    : > /tmp/vm-events
    rm -f /tmp/vm-commands && mkfifo /tmp/vm-commands
    # Appending, so that a session may empty the file while the object writes to it.
    # shellcheck disable=SC2086 # the words of the launcher and of the watch's options
    setsid ${VM_OBJECT_LAUNCH:-} "$STORVANECTL" --library "$STORVANE_LIBRARY" "$@" watch --seconds "$seconds" \
        --commands ${VM_WATCH_OPTIONS:-} < /tmp/vm-commands >> /tmp/vm-events 2>&1 &
    echo $! > /tmp/vm-object.pid
    setsid sleep "$seconds" > /tmp/vm-commands < /dev/null 2> /dev/null &
    echo $! > /tmp/vm-object-input.pid
    echo 0 > /tmp/vm-held-count
    wait_for grep -q "watching" /tmp/vm-events
}

stop_object() {
    local pid
    pid=$(cat /tmp/vm-object.pid)
    kill "$(cat /tmp/vm-object-input.pid)" 2> /dev/null || true
    kill -INT "$pid" 2> /dev/null || true
    wait_for bash -c "! kill -0 $pid"
}

# monitor_cycles [COUNT]: waits (60 s at most) until the USB monitor of the object of
# start_object has begun COUNT more cycles (default 3), counted as its reads of /sys/block,
# one at the start of each (usb_scans.py): with 3, two whole cycles at least have run since
# the call. A check that nothing more happened calls it once the object has printed the
# last line that the check expects, so that what it then looks at spans two whole cycles
# from there.
monitor_cycles() {
    local pid
    read -r pid < /tmp/vm-object.pid
    python3 "${BASH_SOURCE[0]%/*}/usb_scans.py" "$pid" "${1:-3}"
}

# Whether the object of start_object still runs (an ended process whose parent is gone
# stays a zombie in this guest, to which kill -0 still answers).
object_runs() {
    local pid line
    read -r pid < /tmp/vm-object.pid 2> /dev/null || return 1
    while read -r line; do
        case $line in
            State:*) [[ $line != *Z* ]] && return 0 || return 1 ;;
        esac
    done < "/proc/$pid/status" 2> /dev/null
    return 1
}

# media_flag_reader DEVICE READY OUT: media_changed.py in the background, in a session of
# its own, its lines in OUT; it writes READY once it holds the drive and listens.
media_flag_reader() {
    setsid python3 "${BASH_SOURCE[0]%/*}/media_changed.py" "$1" "$2" > "$3" 2>&1 < /dev/null &
}

# held LINE: runs a storvanectl command line in the object of start_object, the process that
# holds the drives; prints what the object printed meanwhile and succeeds when the command's
# status was 0. The commands are counted in a file, as the events file may be emptied. An
# object that has ended is said, not waited for. Starts no process while it waits.
held() {
    local number from lines line tries
    object_runs || {
        echo "the object has ended; its last lines:"
        tail -n 20 /tmp/vm-events
        return 1
    }
    read -r number < /tmp/vm-held-count
    number=$((number + 1))
    echo "$number" > /tmp/vm-held-count
    mapfile -t lines < /tmp/vm-events
    from=${#lines[@]}
    printf '%s\n' "$1" > /tmp/vm-commands
    local end
    for ((tries = 0; tries < 1200; tries++)); do
        mapfile -t -s "$from" lines < /tmp/vm-events
        for ((end = 0; end < ${#lines[@]}; end++)); do
            line=${lines[$end]}
            if [[ $line == "end of command $number: status "* ]]; then
                printf '%s\n' "${lines[@]:0:end+1}"
                [ "$line" = "end of command $number: status 0" ]
                return
            fi
        done
        nap 0.05
    done
    return 1
}

# usb_lines: how many of the object's lines are about USB disks: its USB events and the
# lines of a disk that does not mount.
usb_lines() { grep -cE '^(usb: |CStorvane::mountUsbDevice\(\) )' /tmp/vm-events; }

# read_only_lines DEVICE: how many of the object's lines name DEVICE (not a partition of it)
# and say that it was mounted read-only, in either order.
read_only_lines() { grep -cE "$1([^0-9].*)?mounted read-only|mounted read-only.*$1([^0-9]|\$)" /tmp/vm-events; }
# said_read_only DEVICE: one line at least says so.
said_read_only() { [ "$(read_only_lines "$1")" -ge 1 ]; }

# lists DIR PATH: a recursive listing of DIR in the object of start_object shows PATH.
lists() { held "ls -r $1" | grep -q " $2\$"; }

# tool_lines [FILE]: the lines that a tool the library runs printed itself (they begin with
# the tool's name and a colon, as "rmdir: failed to remove ..." and "mount: /mnt/cdrom:
# WARNING: ..." do), in FILE ("-": standard input; default: the object's lines); fails when
# there is none.
tool_lines() { grep -E '^(rmdir|mkdir|mount|umount|fdisk|rm|ufsd|ntfs-3g|exfat-fuse|mount\.[a-z0-9-]+): ' "${1:-/tmp/vm-events}"; }

# event TEXT: the object printed the line.
event() { wait_for grep -qx "$1" /tmp/vm-events; }

# events_in_order LINE...: the lines came in this order (others may come between).
events_in_order() {
    awk -v want="$(printf '%s\n' "$@")" '
        BEGIN { n = split(want, lines, "\n"); i = 1 }
        i <= n && $0 == lines[i] { i++ }
        END { exit i <= n }' /tmp/vm-events
}
