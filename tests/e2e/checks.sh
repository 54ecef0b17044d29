# SPDX-License-Identifier: Apache-2.0
# Checks of the end-to-end sessions; sourced inside the testbed by the session scripts.
# Each check prints "PASS name" or "FAIL name: why"; run-e2e.sh counts them.

ctl() { "$STORVANECTL" --library "$STORVANE_LIBRARY" "$@"; }

pass() { echo "PASS $1"; }
fail() { echo "FAIL $1: $2"; }

# check NAME COMMAND...: passes when the command succeeds.
check() {
    local name=$1
    shift
    if "$@" > /tmp/e2e-check.out 2>&1; then
        pass "$name"
    else
        fail "$name" "$(tr '\n' ' ' < /tmp/e2e-check.out | cut -c1-300)"
    fi
}

# Waits up to 60 s for a command to succeed.
wait_for() {
    local tries=0
    until "$@" > /dev/null 2>&1; do
        tries=$((tries + 1))
        [ "$tries" -lt 600 ] || return 1
        sleep 0.1
    done
}

# What the library may have left: its mounts and its directories under /mnt.
leftovers() {
    awk '$2 ~ /^\/mnt\/(hd|sd|usb|cdrom)/ { print "mount " $2 }' /proc/self/mounts
    ls -d /mnt/hd* /mnt/sd* /mnt/usb* 2> /dev/null | sed 's/^/directory /'
}

nothing_left() {
    local left
    left=$(leftovers)
    [ -z "$left" ] || {
        echo "$left"
        return 1
    }
}

# fat_time DEVICE PATH: the modification time that the FAT file system on DEVICE holds for
# PATH, read with mtools, as a listing prints it (YYYY-MM-DD HH:MM, local time).
fat_time() {
    MTOOLS_SKIP_CHECK=1 mdir -i "$1" "::$2" 2> /dev/null | awk '{
        for (i = 1; i < NF; i++)
            if ($i ~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/) {
                split($(i + 1), clock, ":")
                printf "%s %02d:%s\n", $i, clock[1], clock[2]
                exit
            }
    }'
}

# listed_as_held DIRECTORY DEVICE PATH DATE: a listing of DIRECTORY shows the file PATH
# of the FAT file system on DEVICE with the date the file system holds, which is DATE.
listed_as_held() {
    local held listed
    held=$(fat_time "$2" "$3")
    listed=$(ctl ls "$1" 2> /dev/null | awk -v name="/${3##*/}" 'substr($NF, length($NF) - length(name) + 1) == name { print $3, $4 }')
    [ "$held" = "$4" ] && [ "$listed" = "$4" ] || {
        echo "the file system holds '$held', the listing shows '$listed', the image was made with '$4'"
        return 1
    }
}

mounted_read_only() { awk -v dir="$1" '$2 == dir && ("," $4 ",") ~ /,ro,/ { found = 1 } END { exit !found }' /proc/self/mounts; }

# Keeps an object alive in the background (with its mounts) until stop_object: storvanectl
# watch, which holds the drives and runs the commands that `held` gives it.
start_object() {
    rm -f /tmp/e2e-commands && mkfifo /tmp/e2e-commands
    ctl watch --seconds 120 --commands < /tmp/e2e-commands > /tmp/e2e-events 2>&1 &
    OBJECT_PID=$!
    # Kept open, so that the object's input ends only with stop_object.
    exec 8> /tmp/e2e-commands
    wait_for grep -q "watching" /tmp/e2e-events
}

stop_object() {
    exec 8>&-
    kill -INT "$OBJECT_PID" 2> /dev/null || true
    wait "$OBJECT_PID" 2> /dev/null || true
}

# held LINE: runs a storvanectl command line in the object of start_object, the process that
# holds the drives; prints what the object printed meanwhile and succeeds when the command's
# status was 0.
held() {
    local number from
    number=$(($(grep -c '^end of command ' /tmp/e2e-events) + 1))
    from=$(($(wc -l < /tmp/e2e-events) + 1))
    printf '%s\n' "$1" >&8
    wait_for grep -q "^end of command $number: status" /tmp/e2e-events || return 1
    sed -n "$from,\$p" /tmp/e2e-events | sed "/^end of command $number: status/q"
    grep -qx "end of command $number: status 0" /tmp/e2e-events
}
