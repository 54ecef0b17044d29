# SPDX-License-Identifier: Apache-2.0
# A long day on the virtual media PC: one host object (storvanectl watch --commands, which
# holds the drives) while sticks are plugged and pulled (some while the host lists them or
# holds a file open, some failing half way), the tray opens and closes from outside and
# from the host, discs change (one failing), the host lists and reads, and its monitors stop
# and start. The actions are drawn with weights from a seed printed first; the same seed
# gives the same actions. After each action has settled the model is checked against the
# machine: the events of every plug, pull and start of the monitors, exactly and in order;
# the kernel's mounts and the directories under /mnt; the host's drive table; QEMU's view of
# the tray; the bytes of every read. The object's threads, descriptors and resident memory
# are noted at the start and the end. Sourced by run-vm-sessions.sh on the standard machine.
#   STORVANE_SOAK_SEED     the seed (default: from the clock)
#   STORVANE_SOAK_ACTIONS  how many actions (default 60)
# tests/vm/soak.sh runs this session alone with --seed and --actions.

soak_seed=${STORVANE_SOAK_SEED:-$(($(date +%s%N) / 1000 % 1000000000))}
soak_actions=${STORVANE_SOAK_ACTIONS:-60}
echo "soak: seed $soak_seed, $soak_actions actions (again: bash tests/vm/soak.sh --seed $soak_seed --actions $soak_actions)"
RANDOM=$soak_seed

# The sticks: image, a file and its one line (none for the blank stick), the file system
# the kernel shows, and for the failing stick the sector whose reads fail.
declare -A kind_image=([fat]=stick.img [part]=stick-part.img [exfat]=stick-exfat.img [external]=disk-external.img
    [gpt]=stick-gpt.img [blank]=stick-blank.img [failing]=stick-failing.qcow2)
declare -A kind_file=([fat]=Notes.txt [part]=Docs/Report.txt [exfat]=Music/Song.flac [external]=Films/Holiday.mkv
    [gpt]=Photos/Garden.jpg [failing]=Notes.txt)
declare -A kind_text=([fat]="Notes on the stick." [part]="Report on the partitioned stick."
    [exfat]="FLAC sample from the exFAT stick" [external]="Matroska sample from the external disk"
    [gpt]="JPEG sample from the GPT disk" [failing]="Notes on the failing medium.")
declare -A kind_type=([fat]=vfat [part]=vfat [exfat]=exfat [external]=fuseblk [gpt]=vfat [failing]=vfat)
kinds=(fat part exfat external gpt blank failing)
# The discs: image, and a path of each that a listing shows.
declare -A disc_image=([photos]=disc-photos.iso [movies]=disc-movies.iso [udf]=disc-udf.iso [failing]=disc-failing.qcow2)
declare -A disc_path=([photos]=/mnt/cdrom/Photos/Lake.jpg [movies]=/mnt/cdrom/Movies/Trailer.mpg
    [udf]=/mnt/cdrom/Videos/Holiday.m2ts [failing]=/mnt/cdrom/Failing/Big.bin)
discs=(photos movies udf failing none)
declare -A sector=([stick-failing.qcow2]=$(cat "$VM_IMAGES/stick-failing.sector")
    [disc-failing.qcow2]=$(cat "$VM_IMAGES/disc-failing.sector"))

# The model. Sticks by QEMU id: their kind and letter; the slots are the ids in plugging order.
declare -A stick_kind=() stick_letter=()
sticks=()
plugged=0
monitors=1
tray=shut
disc=none
disc_node=
inserted=0
locked=0

# "a KIND" or "an KIND", for the action's line.
a_kind() {
    case $1 in
        [aeiou]*) echo "an $1" ;;
        *) echo "a $1" ;;
    esac
}

# drawn=0..N-1, from the seeded generator (in this shell only, never in a subshell).
draw() { drawn=$((RANDOM % $1)); }

soak_guest() {
    guest "source $(printf '%q' "$VM_TESTS/soak-guest.sh")
$1"
}

soak_failed=
# soak_must WHAT SCRIPT: runs the guest script; on failure notes what went wrong.
soak_must() {
    local output status=0
    output=$(soak_guest "$2") || status=$?
    if [ "$status" -eq "$VM_NO_ANSWER" ]; then
        soak_failed="$1: the guest did not answer"
        return 1
    fi
    if [ "$status" -ne 0 ]; then
        soak_failed="$1: $(tr '\n' ' ' <<< "$output" | cut -c1-1500)"
        return 1
    fi
    soak_output=$output
}
# soak_host WHAT COMMAND...: runs the command on the host; on failure notes what went wrong.
soak_host() {
    local what=$1 output status=0
    shift
    output=$("$@" 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
        soak_failed="$what: $(tr '\n' ' ' <<< "$output" | cut -c1-400)"
        return 1
    fi
}

# The lines a stick gives as it is plugged in with the monitors running.
mount_line() {
    if [ "${stick_kind[$1]}" = blank ]; then
        echo "CStorvane::mountUsbDevice() /dev/sd${stick_letter[$1]}: it holds no FAT, exFAT or NTFS file system; not mounted"
    else
        echo "usb: sd${stick_letter[$1]} mounted on /mnt/usb${stick_letter[$1]}"
    fi
}
mounted() { [ "$monitors" -eq 1 ] && [ "${stick_kind[$1]}" != blank ]; }

# The line count of the object's output when the machine was last quiet: an action's lines
# come after it. tray_moves: the action may have moved the tray or its lock.
from=0
tray_moves=1

# settle FINAL LINE...: the lines of the action came after line $from (soak_settled), and
# the machine is as the model has it.
settle() {
    local final=$1
    shift
    local lines=() line
    for line in "$@"; do lines+=("$(printf '%q' "$line")"); done
    check_state "SOAK_MONITORS=$monitors soak_settled $from $(printf '%q' "$final") ${lines[*]} &&"
}

# check_state [GUEST PREFIX]: the machine is as the model has it (soak_state, QEMU's view of
# the tray); notes the line count for the next action.
check_state() {
    local id mounts="" directories="" disks=""
    for id in "${sticks[@]}"; do
        disks+="${stick_letter[$id]} "
        # A stick that does not mount (the blank one) leaves no mount point.
        if mounted "$id"; then
            mounts+="${stick_letter[$id]}:${kind_type[${stick_kind[$id]}]} "
            directories+="${stick_letter[$id]} "
        fi
    done
    soak_must "the machine's state" "${1:-} soak_state '$mounts' '$directories' '$disks' && soak_lines" || return 1
    from=$soak_output
    # QEMU's view of the tray, after the actions that may move it (asking costs a process).
    [ "$tray_moves" -eq 1 ] || return 0
    tray_moves=0
    local want="tray_open=false locked=false" shown
    [ "$tray" = shut ] || want=${want/tray_open=false/tray_open=true}
    [ "$locked" -eq 0 ] || want=${want/locked=false/locked=true}
    shown=$(vm_qmp query-block | python3 -c '
import json, sys
for device in json.load(sys.stdin):
    if device.get("qdev") == "cdrom" or device.get("device") == "cd":
        print("tray_open=%s locked=%s" % (str(device.get("tray_open", False)).lower(),
                                          str(device.get("locked", False)).lower()))')
    [ "$shown" = "$want" ] || {
        soak_failed="QEMU shows $shown, the model $want"
        return 1
    }
}

# disc_event LINE: the disc monitor's line came after line $from; notes the new count.
disc_event() {
    [ "$monitors" -eq 1 ] || return 0
    soak_must "the disc event" "soak_settled $from '' $(printf '%q' "$1") && soak_lines" || return 1
    from=$soak_output
}

act_plug() {
    draw ${#kinds[@]}
    local kind=${kinds[$drawn]} id="stick$((++plugged))" before
    action="plug $(a_kind "$kind") stick"
    soak_must "listing the disks" 'ls /sys/block | tr "\n" " "' || return 1
    before=$soak_output
    local image=${kind_image[$kind]}
    vm_plug_stick "$VM_IMAGES" "$id" "$image" "${sector[$image]:-}"
    soak_must "the new disk" "soak_new_letter '$before'" || return 1
    stick_kind[$id]=$kind
    stick_letter[$id]=$soak_output
    sticks+=("$id")
    action+=" (sd${stick_letter[$id]})"
    if [ "$monitors" -eq 1 ]; then
        settle "usb: the disks changed" "$(mount_line "$id")"
    else
        settle ""
    fi
}

# Plugs a stick and pulls it at once, while the kernel or the library may be in the middle
# of taking it: whatever came of it, nothing of it stays.
act_flash() {
    draw ${#kinds[@]}
    local kind=${kinds[$drawn]} id="stick$((++plugged))"
    action="plug $(a_kind "$kind") stick and pull it at once"
    local image=${kind_image[$kind]}
    vm_plug_stick "$VM_IMAGES" "$id" "$image" "${sector[$image]:-}"
    vm_pull_stick "$id"
    local letters="" other
    for other in "${sticks[@]}"; do letters+="${stick_letter[$other]} "; done
    check_state "SOAK_MONITORS=$monitors soak_quiet $from '$letters' &&"
}

# Pulls a stick: plainly, while the host lists it, or while a process holds one of its
# files open.
act_pull() {
    draw ${#sticks[@]}
    local slot=$drawn id=${sticks[$drawn]} how=plain
    local letter=${stick_letter[$id]} kind=${stick_kind[$id]}
    if mounted "$id"; then
        draw 3
        case $drawn in
            1) how=listed ;;
            2) how=held ;;
        esac
    fi
    action="pull sd$letter ($kind, $how)"
    case $how in
        listed)
            soak_must "starting a listing" "rm -f /tmp/soak-listing.rc
                (held 'ls -r /mnt/usb$letter' > /tmp/soak-listing 2>&1; echo \$? > /tmp/soak-listing.rc) > /dev/null 2>&1 &" ||
                return 1
            ;;
        held)
            soak_must "holding a file open" "setsid sleep 600 < /mnt/usb$letter/${kind_file[$kind]} > /dev/null 2>&1 &
                echo \$! > /tmp/soak-holder.pid" || return 1
            ;;
    esac
    vm_pull_stick "$id"
    sticks=("${sticks[@]:0:$slot}" "${sticks[@]:$((slot + 1))}")
    if [ "$how" = listed ]; then
        soak_must "the listing during the pull ends" 'for i in $(seq 900); do [ -e /tmp/soak-listing.rc ] && exit 0; sleep 0.1; done
            echo "the listing did not end within 90 s"; exit 1' || return 1
    fi
    local status=0
    if [ "$monitors" -eq 0 ]; then
        settle "" || status=1
    elif mounted "$id"; then
        settle "usb: the disks changed" "usb: sd$letter unmounted from /mnt/usb$letter" || status=1
    else
        settle "usb: the disks changed" || status=1
    fi
    if [ "$how" = held ]; then
        soak_must "ending the holder" 'holder=$(cat /tmp/soak-holder.pid); kill "$holder"
            wait_for bash -c "! kill -0 $holder 2> /dev/null"' || status=1
    fi
    unset "stick_kind[$id]" "stick_letter[$id]"
    return $status
}

# Lists a mounted stick in the host, reads its file, and reads the failing stick's big file;
# offered only while a stick is mounted.
act_read_stick() {
    local candidates=() id
    for id in "${sticks[@]}"; do
        if mounted "$id"; then candidates+=("$id"); fi
    done
    draw ${#candidates[@]}
    id=${candidates[$drawn]}
    local letter=${stick_letter[$id]} kind=${stick_kind[$id]}
    local file=${kind_file[$kind]}
    action="list and read sd$letter ($kind)"
    local reads="soak_lists /mnt/usb$letter/$file && soak_reads 'cat /mnt/usb$letter/$file' $(printf '%q' "${kind_text[$kind]}") &&"
    [ "$kind" != failing ] || reads+=" soak_big_read_fails /mnt/usb$letter &&"
    check_state "$reads"
}

act_read_fixed() {
    draw 2
    if [ "$drawn" -eq 0 ]; then
        action="read a file by drive path"
        check_state "soak_reads 'cat C:\\Documents\\readme.txt' 'Hello from the Windows partition.' &&"
    else
        action="translate paths"
        check_state "soak_reads 'translate C:\\Documents' \"\$(cat /tmp/soak-translation)\" &&"
    fi
}

# The tray from outside: its button (the disc stays on the tray), an eject (QEMU's, which
# takes the disc out), or closing it. While the host locks the door of a shut tray, the
# eject is refused and the button only asks the host to eject (QEMU accepts the press, the
# tray stays shut); a tray that is out already stays out, and its disc can be taken, locked
# or not.
act_outside_tray() {
    tray_moves=1
    draw 3
    local removed="disc: removed (the tray opened)" loading="disc: loading (the tray closed)"
    if [ "$drawn" -le 1 ]; then
        local how=outside_button
        action="press the tray's button from outside"
        if [ "$drawn" -eq 1 ]; then
            how=outside_eject
            action="eject the disc from outside"
        fi
        if [ "$locked" -eq 1 ] && [ "$tray" = shut ]; then
            action+=" (locked)"
            if [ "$how" = outside_eject ]; then
                soak_host "refused while locked" outside_refused "$how" || return 1
            else
                soak_host "the press while locked" "$how" || return 1
            fi
            check_state
            return
        fi
        soak_host "the tray opening" "$how" || return 1
        if [ "$tray" = shut ]; then
            tray=open
            disc_event "$removed" || return 1
        fi
        if [ "$how" = outside_eject ]; then
            disc=none
            if [ -n "$disc_node" ]; then
                vm_qmp_must blockdev-del "{\"node-name\": \"$disc_node\"}" > /dev/null
                disc_node=
            fi
        fi
    else
        action="close the tray from outside"
        vm_qmp_must blockdev-close-tray '{"id": "cdrom"}' > /dev/null
        if [ "$tray" = open ]; then
            tray=shut
            disc_event "$loading" || return 1
        fi
    fi
    check_state
}

# Another disc from outside (a drawn one, or none), the tray opened and closed for it.
act_change_disc() {
    tray_moves=1
    draw ${#discs[@]}
    local next=${discs[$drawn]}
    action="change the disc to $next"
    if [ "$locked" -eq 1 ]; then
        action+=" (locked: not done)"
        check_state
        return
    fi
    if [ "$tray" = shut ]; then
        vm_qmp_must blockdev-open-tray '{"id": "cdrom"}' > /dev/null
        tray=open
        disc_event "disc: removed (the tray opened)" || return 1
    fi
    vm_qmp_must blockdev-remove-medium '{"id": "cdrom"}' > /dev/null
    if [ -n "$disc_node" ]; then
        vm_qmp_must blockdev-del "{\"node-name\": \"$disc_node\"}" > /dev/null
        disc_node=
    fi
    disc=$next
    if [ "$next" != none ]; then
        disc_node="disc$((++inserted))"
        local image=${disc_image[$next]}
        vm_qmp_must blockdev-add "$(vm_medium_node "$disc_node" "$VM_IMAGES/$image" "${sector[$image]:-}" ro)" \
            > /dev/null
        vm_qmp_must blockdev-insert-medium "{\"id\": \"cdrom\", \"node-name\": \"$disc_node\"}" > /dev/null
    fi
    vm_qmp_must blockdev-close-tray '{"id": "cdrom"}' > /dev/null
    tray=shut
    disc_event "disc: loading (the tray closed)" || return 1
    check_state
}

# host_tray_move open|close: the host's tray command, and the disc monitor's line when the
# tray moved.
host_tray_move() {
    action="tray $1 in the host"
    soak_must "tray $1" "held 'tray $1' > /dev/null" || return 1
    if [ "$1" = open ] && [ "$tray" = shut ]; then
        disc_event "disc: removed (the tray opened)" || return 1
    elif [ "$1" = close ] && [ "$tray" = open ]; then
        disc_event "disc: loading (the tray closed)" || return 1
    fi
    tray=shut
    [ "$1" = close ] || tray=open
    locked=0
}

# The host's own tray commands. Opening and closing allow the medium's removal first, as
# the library always has, so either ends the door's lock; a lock lasts while the host's
# disc monitor keeps the drive open.
act_host_tray() {
    tray_moves=1
    draw 4
    case $drawn in
        0) host_tray_move open || return 1 ;;
        1) host_tray_move close || return 1 ;;
        2)
            action="tray lock in the host"
            if [ "$monitors" -eq 0 ]; then
                action+=" (monitors stopped: not done)"
            else
                soak_must "tray lock" "held 'tray lock' > /dev/null" || return 1
                locked=1
            fi
            ;;
        3)
            action="tray unlock in the host"
            soak_must "tray unlock" "held 'tray unlock' > /dev/null" || return 1
            locked=0
            ;;
    esac
    check_state
}

# Lists the disc in the host: its files while a data disc is in and the tray shut (the
# drive may need a moment after a change), an error otherwise. The disc is given back, and
# giving back its last reference unlocks the door, as the library always has.
act_list_disc() {
    tray_moves=1
    action="list the disc ($disc, tray $tray)"
    if [ "$tray" = shut ] && [ "$disc" != none ]; then
        locked=0
        local reads="soak_disc_lists ${disc_path[$disc]} &&"
        [ "$disc" != failing ] || reads+=" soak_disc_read_fails &&"
        check_state "$reads"
    else
        check_state "soak_listing_fails /mnt/cdrom &&"
    fi
}

# Stops or starts the host's monitors. Stopping unmounts the sticks and removes their
# directories without events; the drive is closed, which ends the door's lock. Starting
# mounts the sticks present again.
act_monitors() {
    tray_moves=1
    if [ "$monitors" -eq 1 ]; then
        action="stop the monitors"
        soak_must "monitors stop" "held 'monitors stop' > /dev/null" || return 1
        monitors=0
        locked=0
        settle ""
    else
        action="start the monitors"
        soak_must "monitors start" "held 'monitors start' > /dev/null" || return 1
        monitors=1
        local lines=() id
        for id in "${sticks[@]}"; do lines+=("$(mount_line "$id")"); done
        if [ ${#sticks[@]} -gt 0 ]; then
            settle "usb: the disks changed" "${lines[@]}"
        else
            settle ""
        fi
    fi
}

# One action, drawn by weight among those that can run; stopped monitors soon start again.
act() {
    local choices=() id
    [ ${#sticks[@]} -ge 3 ] || choices+=(plug plug plug plug flash)
    [ ${#sticks[@]} -eq 0 ] || choices+=(pull pull pull)
    for id in "${sticks[@]}"; do
        if mounted "$id"; then
            choices+=(read_stick read_stick read_stick)
            break
        fi
    done
    choices+=(read_fixed outside_tray outside_tray change_disc change_disc host_tray host_tray list_disc list_disc)
    if [ "$monitors" -eq 1 ]; then
        choices+=(monitors)
    else
        choices+=(monitors monitors monitors monitors)
    fi
    draw ${#choices[@]}
    "act_${choices[$drawn]}"
}

# The drive empty with its tray shut, whatever the sessions before left in it.
vm_qmp_must blockdev-open-tray '{"id": "cdrom", "force": true}' > /dev/null
vm_qmp_must blockdev-remove-medium '{"id": "cdrom"}' > /dev/null
vm_qmp_must blockdev-close-tray '{"id": "cdrom"}' > /dev/null

check "the soak's object is watching, the fixed partitions mounted" '
    source '"$(printf '%q' "$VM_TESTS/soak-guest.sh")"'
    start_object '"$((900 + soak_actions * 10))"' && soak_note_fixed && soak_held_output "translate C:\\Documents" > /tmp/soak-translation'
check_state || echo "FAIL the machine at the start: $soak_failed"
soak_must "the figures at the start" soak_figures && figures_start=$soak_output
soak_started=$SECONDS
done_actions=0
for ((number = 1; number <= soak_actions; number++)); do
    action=
    soak_failed=
    if act && [ -z "$soak_failed" ]; then
        echo "PASS soak $number: $action"
        done_actions=$number
        if [ $((number % 250)) -eq 0 ] && soak_must "the figures" soak_figures; then
            echo "soak: after $number actions in $((SECONDS - soak_started)) s: threads, descriptors, resident kB: $soak_output"
        fi
    else
        echo "FAIL soak $number: $action: ${soak_failed:-the machine is not as the model has it} (seed $soak_seed)"
        break
    fi
done
elapsed=$((SECONDS - soak_started))

# The end of the day: every stick pulled, the monitors running, the door unlocked.
guest 'held "tray unlock" > /dev/null; held "monitors start" > /dev/null' > /dev/null
monitors=1
locked=0
for id in "${sticks[@]}"; do vm_pull_stick "$id"; done
sticks=()
check "at the end, with every stick pulled, the machine is as the model has it" '
    source '"$(printf '%q' "$VM_TESTS/soak-guest.sh")"'
    wait_for bash -c "! ls -d /mnt/usb* > /dev/null 2>&1" && soak_state "" "" ""'
soak_must "the figures at the end" soak_figures && figures_end=$soak_output
echo "soak: $done_actions actions in $elapsed s ($(awk -v n="$done_actions" -v s="$elapsed" 'BEGIN { printf "%.1f", (s > 0 ? n * 60 / s : 0) }') a minute); threads, descriptors, resident kB: $figures_start at the start, $figures_end at the end"
check_host "the object's threads and descriptors are as many as at the start" \
    test "${figures_start% *}" = "${figures_end% *}"
check "the object ends" stop_object
if [ -n "$disc_node" ]; then
    vm_qmp blockdev-open-tray '{"id": "cdrom", "force": true}' > /dev/null 2>&1 || true
    vm_qmp blockdev-remove-medium '{"id": "cdrom"}' > /dev/null 2>&1 || true
    vm_qmp blockdev-del "{\"node-name\": \"$disc_node\"}" > /dev/null 2>&1 || true
fi
nothing_left_check "after the soak"
