# SPDX-License-Identifier: Apache-2.0
# Guest helpers of the soak session (session-soak.sh), sourced after guest.sh in each of its
# commands. The object is the one of start_object: its events and output in /tmp/vm-events.
# They start as few processes as they can: under TCG each costs a good part of a second.

# The number of lines the object has printed.
soak_lines() {
    local lines
    mapfile -t lines < /tmp/vm-events
    echo "${#lines[@]}"
}

# soak_new_letter BEFORE: waits up to 60 s for a disk sdX that is not among the names of
# BEFORE (a blank-separated list) and prints its letter.
soak_new_letter() {
    local tries name
    for ((tries = 0; tries < 600; tries++)); do
        for name in /sys/block/sd*; do
            name=${name##*/}
            [ -e "/sys/block/$name" ] || continue
            case " $1 " in
                *" $name "*) ;;
                *)
                    echo "${name#sd}"
                    return 0
                    ;;
            esac
        done
        nap 0.1
    done
    echo "no new disk came within 60 s (had: $1)"
    return 1
}

# soak_settled FROM FINAL LINE...: waits up to 60 s until every LINE has come after line
# FROM of the object's output and FINAL (unless empty) after all of them, then lets the USB
# monitor run two whole cycles more (monitor_cycles; none runs with SOAK_MONITORS 0, the
# monitors stopped) and checks that no other USB line came (an event, or the line of a
# disk that does not mount): every plug, pull and start of the monitors gives exactly the
# lines it should, in order.
soak_settled() {
    local from=$1 final=$2
    shift 2
    local tries lines line wanted ready
    local usb='^(usb: |CStorvane::mountUsbDevice\(\) )'
    local -A left
    for ((tries = 0; ; tries++)); do
        mapfile -t -s "$from" lines < /tmp/vm-events
        # Each wanted line, then FINAL after the last of them.
        left=()
        for wanted in "$@"; do left[$wanted]=1; done
        ready=0
        for line in "${lines[@]}"; do
            if [ -n "${left[$line]:-}" ]; then
                unset "left[$line]"
            elif [ ${#left[@]} -eq 0 ] && [ "$line" = "$final" ]; then
                ready=1
            fi
        done
        [ ${#left[@]} -ne 0 ] || [ -n "$final" ] || ready=1
        [ "$ready" -eq 0 ] || break
        if [ "$tries" -ge 600 ]; then
            echo "after 60 s, the lines since the action:"
            printf '%s\n' "${lines[@]:0:40}"
            echo "expected: $* then ${final:-nothing}"
            return 1
        fi
        nap 0.1
    done
    if [ "${SOAK_MONITORS:-1}" -eq 1 ]; then
        monitor_cycles || return 1
    fi
    local want=0 count=0 seen=()
    for line in "$@" "$final"; do
        [[ ! $line =~ $usb ]] || want=$((want + 1))
    done
    mapfile -t -s "$from" lines < /tmp/vm-events
    for line in "${lines[@]}"; do
        if [[ $line =~ $usb ]]; then
            count=$((count + 1))
            seen+=("$line")
        fi
    done
    if [ "$count" -ne "$want" ]; then
        echo "USB lines since the action:"
        printf '%s\n' "${seen[@]}"
        echo "expected: $* then ${final:-nothing}"
        return 1
    fi
}

# soak_mounts: the mounts under /mnt as the kernel lists them: "LETTER:TYPE" for each USB
# disk, in the kernel's order, in soak_usb; "DEVICE DIR TYPE" of the others but the disc,
# one a line, in soak_fixed; "cdrom" in soak_disc when the disc is mounted.
soak_mounts() {
    local device dir type rest
    soak_usb=() soak_fixed="" soak_disc=""
    while read -r device dir type rest; do
        case $dir in
            /mnt/usb*) soak_usb+=("${dir#/mnt/usb}:$type") ;;
            /mnt/cdrom) soak_disc=cdrom ;;
            /mnt/*) soak_fixed+="$device $dir $type"$'\n' ;;
        esac
    done < /proc/self/mounts
}

# soak_same_set "A B ..." "B A ...": the two blank-separated lists hold the same words.
soak_same_set() {
    local -A first=() second=()
    local word
    for word in $1; do first[$word]=1; done
    for word in $2; do second[$word]=1; done
    [ ${#first[@]} -eq ${#second[@]} ] || return 1
    for word in "${!first[@]}"; do [ -n "${second[$word]:-}" ] || return 1; done
}

# soak_disks_are LETTERS: waits up to 60 s until the kernel's USB disks (sdb, sdc, ...; sda
# is the system disk) are those of LETTERS, a blank-separated list: a stick pulled has
# settled once the kernel has let its disk go, which it does a moment after QEMU.
soak_disks_are() {
    local tries name found
    for ((tries = 0; tries < 600; tries++)); do
        found=""
        for name in /sys/block/sd*; do
            name=${name##*/}
            [ "$name" = sda ] || [ ! -e "/sys/block/$name" ] || found+="${name#sd} "
        done
        ! soak_same_set "$found" "$1" || return 0
        nap 0.1
    done
    echo "the kernel's USB disks are '$found' after 60 s, expected '$1'"
    return 1
}

# soak_state MOUNTS DIRECTORIES DISKS: the machine as the model has it. MOUNTS: "LETTER:TYPE"
# for each USB disk mounted; DIRECTORIES: the letters whose /mnt/usb directory exists;
# DISKS: the letters of the sticks plugged in. The kernel's USB disks (waited for), its
# mounts under /mnt/usb, those directories, the host's drive table, the disc given back,
# the fixed partitions as at the start (/tmp/soak-fixed), and the object alive.
soak_state() {
    local mounts=$1 directories=$2 problems=""
    soak_disks_are "$3" || return 1
    object_runs || {
        echo "the object's process has ended; its last lines:"
        tail -n 20 /tmp/vm-events
        dmesg | grep -i -A3 "storvanectl\|segfault\|traps:" | tail -n 10
        return 1
    }
    soak_mounts
    soak_same_set "${soak_usb[*]}" "$mounts" || problems+="kernel USB mounts '${soak_usb[*]}', expected '$mounts'; "
    local found=() dir
    for dir in /mnt/usb*; do
        [ ! -e "$dir" ] || found+=("${dir#/mnt/usb}")
    done
    soak_same_set "${found[*]}" "$directories" || problems+="directories /mnt/usb '${found[*]}', expected '$directories'; "
    [ -z "$soak_disc" ] || problems+="the disc stays mounted; "
    local start
    start=$(< /tmp/soak-fixed)
    [ "$soak_fixed" = "$start"$'\n' ] || problems+="the fixed partitions' mounts changed: ${soak_fixed//$'\n'/; }; "
    # The host's drive table: a row for each USB mount, none for a USB disk not mounted.
    local drives rows=() path name type mode
    drives=$(held drives) || problems+="drives failed: $drives; "
    while read -r path name type mode; do
        [[ $path != /mnt/usb* ]] || rows+=("${path#/mnt/usb}:$type")
    done <<< "$drives"
    soak_same_set "${rows[*]}" "$mounts" || problems+="the drive table's USB rows '${rows[*]}', expected '$mounts'; "
    if [ -n "$problems" ]; then
        local disks=(/sys/block/*)
        echo "$problems the disks: ${disks[*]#/sys/block/}; the object's last lines:"
        tail -n 12 /tmp/vm-events
        return 1
    fi
}

# soak_note_fixed: notes the fixed partitions' mounts for soak_state.
soak_note_fixed() {
    soak_mounts
    printf '%s' "${soak_fixed%$'\n'}" > /tmp/soak-fixed
    [ -n "$soak_fixed" ]
}

# soak_figures: the object's threads, open descriptors and resident memory (kB).
soak_figures() {
    local pid key value rest threads="" rss="" fds
    read -r pid < /tmp/vm-object.pid
    while read -r key value rest; do
        case $key in
            Threads:) threads=$value ;;
            VmRSS:) rss=$value ;;
        esac
    done < "/proc/$pid/status"
    fds=("/proc/$pid/fd"/*)
    echo "$threads ${#fds[@]} $rss"
}

# soak_held_output LINE: what the command printed, without its end line; fails with its
# status.
soak_held_output() {
    local output status=0
    output=$(held "$1") || status=1
    printf '%s\n' "${output%$'\n'*}"
    return $status
}

# soak_reads LINE TEXT: the command prints exactly TEXT (its lines).
soak_reads() {
    local output status=0
    output=$(held "$1") || status=1
    output=${output%$'\n'*}
    [ "$status" -eq 0 ] && [ "$output" = "$2" ] || {
        echo "$1 printed '$output' (status $status), not '$2'"
        return 1
    }
}

# soak_lists PATH: a recursive listing of PATH's directory in the host shows PATH.
soak_lists() {
    local listing
    listing=$(held "ls -r ${1%/*}")
    [[ $listing == *" $1"$'\n'* ]] || {
        echo "the listing of ${1%/*} does not show $1"
        return 1
    }
}

# soak_listing_fails DIR: listing DIR in the host fails.
soak_listing_fails() {
    ! held "ls -r $1" > /dev/null || {
        echo "listing $1 did not fail"
        return 1
    }
}

# soak_big_read_fails DIR: reading DIR/Failing/Big.bin gives its first MiB exactly, then an
# error within 120 s, never other bytes and never a hang.
soak_big_read_fails() {
    local file=$1/Failing/Big.bin status=0 differs
    [ -s /tmp/soak-big-head ] || awk 'BEGIN { for (i = 0; i < 65536; i++) printf "%015d\n", i }' > /tmp/soak-big-head
    differs=$(head -c 1048576 "$file" 2>&1 | cmp - /tmp/soak-big-head 2>&1) || {
        echo "the first MiB of $file differs from what the image holds: $differs"
        return 1
    }
    timeout 120 cat "$file" > /dev/null 2> /tmp/soak-big.err || status=$?
    if [ "$status" -eq 124 ]; then
        echo "reading $file did not end within 120 s"
        return 1
    fi
    [ "$status" -ne 0 ] && grep -q "Input/output error" /tmp/soak-big.err || {
        echo "reading $file gave status $status: $(< /tmp/soak-big.err)"
        return 1
    }
}

# soak_disc_read_fails: the failing disc, mounted here beside the object's own mount point
# and unmounted again, reads as the failing stick does (soak_big_read_fails).
soak_disc_read_fails() {
    local dir=/tmp/soak-disc status=0
    mkdir -p "$dir" && mount -t iso9660 -o ro /dev/cdrom "$dir" || {
        echo "the failing disc does not mount"
        return 1
    }
    soak_big_read_fails "$dir" || status=1
    umount "$dir" && rmdir "$dir" || status=1
    return $status
}

# soak_quiet FROM LETTERS: waits until the kernel's USB disks are those of LETTERS again (the
# stick plugged and pulled at once has gone), then lets the USB monitor run two whole cycles
# more (none runs with SOAK_MONITORS 0), and checks the USB lines since line FROM: each mount
# it reports is followed by its unmount.
soak_quiet() {
    local from=$1 lines line letter
    soak_disks_are "$2" || return 1
    if [ "${SOAK_MONITORS:-1}" -eq 1 ]; then
        monitor_cycles || return 1
    fi
    local -A open=()
    mapfile -t -s "$from" lines < /tmp/vm-events
    for line in "${lines[@]}"; do
        case $line in
            "usb: sd"?" mounted on /mnt/usb"?) letter=${line: -1}; open[$letter]=1 ;;
            "usb: sd"?" unmounted from /mnt/usb"?) letter=${line: -1}; unset "open[$letter]" ;;
        esac
    done
    [ ${#open[@]} -eq 0 ] || {
        echo "reported mounted and never unmounted: ${!open[*]}; the lines since the action:"
        printf '%s\n' "${lines[@]:0:40}"
        return 1
    }
}

# soak_disc_lists PATH: a listing of the disc in the host shows PATH, within 60 s (a drive
# may need a moment after its tray closed); else what the last try printed, and the kernel's
# last lines.
soak_disc_lists() {
    local tries output=""
    for ((tries = 0; tries < 60; tries++)); do
        output=$(held "ls -r /mnt/cdrom")
        [[ $output != *" $1"$'\n'* ]] || return 0
        nap 1
    done
    echo "the disc's listing does not show $1 within 60 s; the last one: $output"
    local status=0
    mkdir -p /tmp/soak-disc
    mount -t iso9660 -o ro /dev/cdrom /tmp/soak-disc 2>&1 || status=$?
    echo "a mount by hand: status $status"
    [ "$status" -ne 0 ] || umount /tmp/soak-disc
    rmdir /tmp/soak-disc
    dmesg | grep -E "sr0|cdrom|ISO" | tail -n 8
    return 1
}
