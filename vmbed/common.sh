# SPDX-License-Identifier: Apache-2.0
# Shared by the virtual media PC's scripts; sourced, never run. It starts the machine
# (vm_start), runs commands in it (vm_run), talks to QEMU's monitor (vm_qmp) and ends it
# (vm_stop, and the trap that vm_start sets, however the script ends).

# The directory that holds these scripts, and the repository around it.
VM_HOME=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
VM_REPOSITORY=$(cd "$VM_HOME/.." && pwd)

# Exit status of a script that cannot run on this machine at all. Callers skip.
VM_UNAVAILABLE=77

# The kernel modules that the guest loads at boot, in this order (no udev loads them at
# hot-plug, and no modprobe loads a file system's driver at its first mount): the disks
# (ATA, SCSI disks and the CD-ROM, NVMe, and the SD card slot: MMC's block driver and the
# SD host controller on PCI, which udev would load by the controller's alias), virtio, loop
# devices, 9p for the root, the overlay, USB storage behind xHCI, and the file systems with the
# character sets that FAT asks for (the kernel's default for FAT names is ascii).
VM_MODULES=(ata_piix sd_mod sr_mod nvme mmc_core mmc_block sdhci sdhci_pci virtio_pci virtio_blk loop 9pnet_virtio
    9p overlay xhci_pci usb_storage vfat exfat isofs udf fuse nls_cp437 nls_ascii nls_iso8859-1 nls_utf8)
# Where those modules and the ones they need lie in the kernel package.
VM_MODULE_DIRS=(drivers/ata drivers/scsi drivers/cdrom drivers/nvme drivers/mmc drivers/virtio drivers/block
    drivers/usb fs/9p fs/netfs fs/fscache fs/overlayfs fs/fat fs/exfat fs/isofs fs/udf fs/fuse fs/nls net/9p lib
    crypto block)

# The disks of the standard machine: the system disk sda on the first ATA channel and the
# media disk vda. Each is BUS:IMAGE, BUS one of ide (ATA: sda, sdb, ... in order; the
# CD-ROM drive sits on the second channel), virtio (vda, vdb, ...), nvme (nvme0n1,
# nvme1n1, ...: a controller each) or sd (an SD card in the PC's own card slot, an SD host
# controller on PCI: mmcblk0; one at most; QEMU takes only cards whose size is a power of
# two); IMAGE a file in the images directory. The entry none:cdrom leaves the IDE CD-ROM
# drive out, as on today's PCs, which take a USB optical drive (vm_plug_optical).
VM_STANDARD_DISKS=(ide:system.img virtio:disk.img)

# Bounds: the boot until the agent answers, a command in the guest.
VM_BOOT_SECONDS=${VM_BOOT_SECONDS:-300}
VM_COMMAND_SECONDS=${VM_COMMAND_SECONDS:-300}

vm_log() {
    echo "vm: $*" >&2
}

vm_die() {
    echo "vm: $*" >&2
    exit 1
}

# Says why this machine cannot run the virtual media PC, or nothing when it can.
vm_unavailable_reason() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "needs root (the 9p share of the whole root, the disk images)"
    elif ! command -v qemu-system-x86_64 > /dev/null 2>&1; then
        echo "no qemu-system-x86_64 (package qemu-system-x86; vmbed/setup-packages.sh installs it)"
    elif ! qemu-system-x86_64 -device help 2> /dev/null | grep -q '"virtio-9p-pci"'; then
        echo "this QEMU has no 9p file sharing (virtio-9p-pci)"
    elif ! command -v python3 > /dev/null 2>&1; then
        echo "no python3 (it speaks to QEMU's monitor)"
    elif ! command -v busybox > /dev/null 2>&1 || ! command -v xorriso > /dev/null 2>&1; then
        echo "no busybox or xorriso (vmbed/setup-packages.sh installs them)"
    fi
}

# Exit status of vm_run when the guest did not answer: the caller ends the script.
VM_NO_ANSWER=125

# Directories that vm_cleanup removes as well (images made for this run).
VM_REMOVE=()

# Paths outside the repository that the guest needs (a build tree elsewhere): the guest
# keeps them visible through its own /tmp, /mnt and /root, as it keeps the repository.
VM_KEEP=()

# The state of the running machine.
VM_RUN=
VM_PID=

# vm_start IMAGES [BUS:IMAGE...]: starts the machine in the background with the images
# of IMAGES (from make-images.sh; the disks are attached as snapshots, so nothing is
# written to them) and the given disks (default VM_STANDARD_DISKS), and waits until its
# agent answers. Sets the trap (vm_cleanup, on EXIT, INT, TERM and HUP) that ends it with
# the script; a caller with more to remove adds it to VM_REMOVE. VM_BOOT_TIME is the boot's
# wall time in seconds.
vm_start() {
    local images
    images=$(cd "$1" && pwd) || vm_die "no images directory $1"
    shift
    local disks=("$@")
    [ ${#disks[@]} -gt 0 ] || disks=("${VM_STANDARD_DISKS[@]}")

    trap vm_cleanup EXIT
    trap 'vm_cleanup; exit 130' INT TERM HUP
    VM_RUN=$(mktemp -d "${TMPDIR:-/tmp}/storvane-vm.XXXXXX")
    mkdir "$VM_RUN/chan"
    # The repository's path goes through the channel, not the kernel's command line, which
    # would split it at a space.
    printf '%s' "$VM_REPOSITORY" > "$VM_RUN/chan/home"
    if [ ${#VM_KEEP[@]} -gt 0 ]; then
        printf '%s\n' "${VM_KEEP[@]}" > "$VM_RUN/chan/keep"
    fi

    local arguments=(
        -machine pc -accel tcg,tb-size=256 -cpu max -m 1024 -smp 1
        -nodefaults -no-user-config -display none -no-reboot
        -serial "file:$VM_RUN/console.log"
        -qmp "unix:$VM_RUN/qmp.sock,server=on,wait=off"
        -kernel "$images/vmlinuz" -initrd "$images/initrd.gz"
        -append "console=ttyS0 panic=-1 quiet"
        -fsdev "local,id=hostroot,path=/,security_model=passthrough,readonly=on,multidevs=remap"
        -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot
        -fsdev "local,id=chan,path=$VM_RUN/chan,security_model=passthrough"
        -device virtio-9p-pci,fsdev=chan,mount_tag=chan
        -device qemu-xhci,id=xhci
    )
    local disk bus image index=0 ide=0 sd=0
    local ide_slots=(ide.0,unit=0 ide.0,unit=1 ide.1,unit=1)
    if [[ " ${disks[*]} " != *" none:cdrom "* ]]; then
        arguments+=(-drive if=none,id=cd,media=cdrom,readonly=on -device ide-cd,drive=cd,id=cdrom,bus=ide.1,unit=0)
    fi
    for disk in "${disks[@]}"; do
        bus=${disk%%:*} image=${disk#*:}
        [ "$disk" != none:cdrom ] || continue
        [ -f "$images/$image" ] || vm_die "no disk image $images/$image"
        arguments+=(-drive "file=$images/$image,if=none,id=disk$index,format=raw,snapshot=on")
        case $bus in
            ide)
                [ "$ide" -lt ${#ide_slots[@]} ] || vm_die "no ATA slot left for $image"
                arguments+=(-device "ide-hd,drive=disk$index,bus=${ide_slots[$ide]}")
                ide=$((ide + 1))
                ;;
            virtio) arguments+=(-device "virtio-blk-pci,drive=disk$index") ;;
            nvme) arguments+=(-device "nvme,drive=disk$index,serial=storvane$index") ;;
            sd)
                [ "$sd" -eq 0 ] || vm_die "one SD card slot only: $image"
                arguments+=(-device sdhci-pci -device "sd-card,drive=disk$index,id=sdcard")
                sd=1
                ;;
            *) vm_die "unknown disk bus $bus in $disk (ide, virtio, nvme or sd)" ;;
        esac
        index=$((index + 1))
    done

    local started=$SECONDS reason
    # QEMU keeps the snapshots' temporary files in TMPDIR: the run directory.
    TMPDIR=$VM_RUN qemu-system-x86_64 "${arguments[@]}" > "$VM_RUN/qemu.log" 2>&1 < /dev/null &
    VM_PID=$!
    local start_ns end_ns
    start_ns=$(date +%s%N)
    until [ -e "$VM_RUN/chan/ready" ]; do
        if ! kill -0 "$VM_PID" 2> /dev/null; then
            reason=$(vm_guest_reason)
            if [ -n "$reason" ]; then
                vm_log "QEMU ended before the guest was up: $reason"
            else
                vm_log "QEMU ended before the guest was up:"
                tail -n 5 "$VM_RUN/qemu.log" "$VM_RUN/console.log" >&2 2> /dev/null
            fi
            VM_PID=
            exit 1
        fi
        if [ $((SECONDS - started)) -ge "$VM_BOOT_SECONDS" ]; then
            reason=$(vm_guest_reason)
            if [ -n "$reason" ]; then
                vm_log "the guest did not answer within $VM_BOOT_SECONDS s: $reason"
            else
                vm_log "the guest did not answer within $VM_BOOT_SECONDS s; its console ends:"
                tail -n 5 "$VM_RUN/console.log" >&2
            fi
            exit 1
        fi
        sleep 0.1
    done
    end_ns=$(date +%s%N)
    VM_GUEST_UPTIME=$(cat "$VM_RUN/chan/ready")
    VM_BOOT_TIME=$(awk -v ns=$((end_ns - start_ns)) 'BEGIN { printf "%.1f", ns / 1e9 }')
}

# The line in which the guest's init or agent said why it stopped before it was ready, or
# nothing.
vm_guest_reason() {
    grep -aE '^(init|agent): ' "$VM_RUN/console.log" 2> /dev/null | tail -n 1 | tr -d '\r'
}

# vm_run [--timeout SECONDS] SCRIPT: runs the bash script text in the guest, in the
# caller's working directory with the variables named in VM_EXPORT, prints what it
# printed (both streams) and returns its status. A guest that does not answer in time
# ends the script (called in a command substitution, it ends that with VM_NO_ANSWER).
vm_run() {
    local timeout=$VM_COMMAND_SECONDS
    if [ "$1" = --timeout ]; then
        timeout=$2
        shift 2
    fi
    # The number is kept in a file: vm_run also runs in command substitutions.
    local sequence name
    sequence=$(($(cat "$VM_RUN/sequence" 2> /dev/null || echo 0) + 1))
    echo "$sequence" > "$VM_RUN/sequence"
    name=$(printf '%s/chan/%06d' "$VM_RUN" "$sequence")
    {
        printf 'cd %q || exit 1\n' "$PWD"
        local variable
        for variable in ${VM_EXPORT:-}; do
            printf 'export %s=%q\n' "$variable" "${!variable}"
        done
        printf '%s\n' "$1"
    } > "$name.tmp"
    mv "$name.tmp" "$name.cmd"
    local started=$SECONDS
    until [ -e "$name.rc" ]; do
        if ! kill -0 "$VM_PID" 2> /dev/null; then
            vm_log "the machine ended while running: $1"
            exit "$VM_NO_ANSWER"
        fi
        if [ $((SECONDS - started)) -ge "$timeout" ]; then
            vm_log "the guest did not finish within $timeout s: $1"
            vm_log "channel: $(ls "$VM_RUN/chan" | tr '\n' ' ')"
            vm_qmp human-monitor-command '{"command-line": "sendkey alt-sysrq-w"}' > /dev/null 2>&1 || true
            sleep 3
            tail -60 "$VM_RUN/console.log" >&2
            exit "$VM_NO_ANSWER"
        fi
        sleep 0.05
    done
    cat "$name.out"
    local status
    status=$(cat "$name.rc")
    rm -f "$name.out" "$name.rc"
    return "$status"
}

# vm_qmp COMMAND [ARGUMENTS-AS-JSON] [--wait-event NAME]: one command to QEMU's monitor;
# prints its return value as JSON. Status 1 when refused (with the monitor's message),
# 2 when the monitor does not answer.
vm_qmp() {
    python3 "$VM_HOME/qmp.py" "$VM_RUN/qmp.sock" "$@"
}

# Like vm_qmp, but a refused command ends the script.
vm_qmp_must() {
    vm_qmp "$@" || vm_die "QEMU refused $1 ${2:-}"
}

# vm_stop: powers the guest off and waits for QEMU to end; kills it after 20 s.
vm_stop() {
    [ -n "$VM_PID" ] || return 0
    if kill -0 "$VM_PID" 2> /dev/null; then
        : > "$VM_RUN/chan/poweroff.cmd"
        local i
        for ((i = 0; i < 200; i++)); do
            kill -0 "$VM_PID" 2> /dev/null || break
            sleep 0.1
        done
        if kill -0 "$VM_PID" 2> /dev/null; then
            vm_log "the guest did not power off; ending QEMU"
            kill "$VM_PID" 2> /dev/null || true
        fi
    fi
    wait "$VM_PID" 2> /dev/null || true
    VM_PID=
}

# The trap: ends QEMU however the script ends and removes the run directory and the
# directories of VM_REMOVE.
vm_cleanup() {
    local status=$?
    if [ -n "$VM_PID" ]; then
        kill "$VM_PID" 2> /dev/null || true
        wait "$VM_PID" 2> /dev/null || true
        VM_PID=
    fi
    [ -z "$VM_RUN" ] || rm -rf "$VM_RUN"
    VM_RUN=
    local directory
    for directory in "${VM_REMOVE[@]}"; do
        rm -rf "$directory"
    done
    VM_REMOVE=()
    return $status
}

# vm_medium_node NODE FILE [SECTOR] [ro]: the JSON of a block node NODE on the image FILE:
# raw, or for a .qcow2 image qcow2 over blkdebug, which fails every read that covers SECTOR
# of the qcow2 file with an I/O error (no failure with SECTOR empty); read-only with "ro".
vm_medium_node() {
    local node=$1 file=$2 sector=${3:-} mode=""
    [ "${4:-}" != ro ] || mode=', "read-only": true'
    if [[ $file != *.qcow2 ]]; then
        printf '{"driver": "raw", "node-name": "%s"%s, "file": {"driver": "file", "filename": "%s"}}' \
            "$node" "$mode" "$file"
        return
    fi
    local errors=""
    [ -z "$sector" ] || errors=", \"inject-error\": [{\"event\": \"read_aio\", \"errno\": 5, \"sector\": $sector, \"once\": false}]"
    printf '{"driver": "qcow2", "node-name": "%s"%s, "file": {"driver": "blkdebug"%s, "image": {"driver": "file", "filename": "%s"}}}' \
        "$node" "$mode" "$errors" "$file"
}

# vm_plug_stick IMAGES NAME IMAGE [SECTOR] [ro]: plugs a copy of the stick image (QEMU locks
# an image that is attached twice) into the xHCI controller as the USB device NAME; a .qcow2
# image fails its reads at SECTOR (vm_medium_node); with "ro" the stick is write-protected
# (its switch set: the guest's kernel sees a disk that refuses writes).
vm_plug_stick() {
    local images=$1 name=$2 image=$3 sector=${4:-} mode=${5:-}
    local copy=$VM_RUN/$name.img
    [[ $image != *.qcow2 ]] || copy=$VM_RUN/$name.qcow2
    cp --sparse=always "$images/$image" "$copy"
    vm_qmp_must blockdev-add "$(vm_medium_node "$name-disk" "$copy" "$sector" "$mode")" > /dev/null
    vm_qmp_must device_add "{\"driver\": \"usb-storage\", \"bus\": \"xhci.0\", \"drive\": \"$name-disk\",
        \"id\": \"$name\"}" > /dev/null
}

# vm_pull_stick NAME: pulls the USB device out, as a hand would, and drops its copy.
vm_pull_stick() {
    local name=$1
    vm_qmp_must device_del "{\"id\": \"$name\"}" --wait-event DEVICE_DELETED > /dev/null
    vm_qmp_must blockdev-del "{\"node-name\": \"$name-disk\"}" > /dev/null
    rm -f "$VM_RUN/$name.img" "$VM_RUN/$name.qcow2"
}

# vm_plug_optical IMAGES NAME [DISC]: plugs a USB optical drive into the xHCI controller as
# the USB device NAME (usb-bot with one scsi-cd, the drive NAME-cd), with the disc image
# DISC of IMAGES in it, read-only, or empty.
vm_plug_optical() {
    local images=$1 name=$2 disc=${3:-}
    vm_qmp_must device_add "{\"driver\": \"usb-bot\", \"bus\": \"xhci.0\", \"id\": \"$name\"}" > /dev/null
    if [ -n "$disc" ]; then
        vm_qmp_must blockdev-add "$(vm_medium_node "$name-disc" "$images/$disc" "" ro)" > /dev/null
        vm_qmp_must device_add "{\"driver\": \"scsi-cd\", \"bus\": \"$name.0\", \"drive\": \"$name-disc\",
            \"id\": \"$name-cd\"}" > /dev/null
    else
        vm_qmp_must device_add "{\"driver\": \"scsi-cd\", \"bus\": \"$name.0\", \"id\": \"$name-cd\"}" > /dev/null
    fi
    # A usb-bot device that is hot-plugged stays off the bus until its SCSI device is there.
    vm_qmp_must qom-set "{\"path\": \"/machine/peripheral/$name\", \"property\": \"attached\", \"value\": true}" \
        > /dev/null
}

# vm_pull_optical NAME: pulls the USB optical drive out, as a hand would, with its disc.
vm_pull_optical() {
    local name=$1
    vm_qmp_must device_del "{\"id\": \"$name\"}" --wait-event DEVICE_DELETED > /dev/null
    vm_qmp blockdev-del "{\"node-name\": \"$name-disc\"}" > /dev/null 2>&1 || true
}

# A USB card reader, as QEMU has one: a usb-bot device with a removable scsi-hd per slot, each
# on a drive with no medium, as a reader's slots are empty disks to the kernel (size 0) until
# a card goes in. A real reader reports the card put in or pulled out with the SCSI unit
# attention "medium may have changed" and answers "medium not present" while a slot is empty;
# QEMU's scsi-hd does both when its medium is inserted or removed, which goes through its
# tray: opened (with force, as a hand pulls a card whether the system holds the disk or
# not), the medium taken out or put in, closed again.
#
# QEMU 7.2 answers a REQUEST SENSE to any LUN but 0 of a usb-bot with "logical unit not
# supported" (usb-storage asks for the sense of every failed command), so the kernel never
# hears the unit attention of a second slot and never polls a change of it. vm_card_in and
# vm_card_out stand in for it there (vm_reader_rescan): the guest's kernel rescans that slot's
# disk (its sysfs "rescan"), which reads its size afresh, and then rereads its partition
# table (BLKRRPART), as the open after a medium change does (a size found by a rescan marks
# no partition table to be read). The library's hosts are stopped meanwhile (SIGSTOP, then
# SIGCONT), so that none sees the new size before the partitions, which on a real reader
# come with it. (A partition still mounted when its card goes keeps the table as it was,
# as on the first slot.)

# vm_plug_reader NAME [SLOTS]: plugs an empty card reader with SLOTS slots (default 1) into
# the xHCI controller as the USB device NAME; slot N (from 0) is the scsi-hd NAME-slotN on
# LUN N, on the empty drive NAME-driveN.
vm_plug_reader() {
    local name=$1 slots=${2:-1} slot
    vm_qmp_must device_add "{\"driver\": \"usb-bot\", \"bus\": \"xhci.0\", \"id\": \"$name\"}" > /dev/null
    for ((slot = 0; slot < slots; slot++)); do
        # A drive with no medium: QMP's blockdev-add makes only nodes, with a medium.
        vm_qmp_must human-monitor-command "{\"command-line\": \"drive_add 0 if=none,id=$name-drive$slot\"}" > /dev/null
        vm_qmp_must device_add "{\"driver\": \"scsi-hd\", \"bus\": \"$name.0\", \"drive\": \"$name-drive$slot\",
            \"removable\": true, \"lun\": $slot, \"id\": \"$name-slot$slot\"}" > /dev/null
    done
    # A usb-bot device that is hot-plugged stays off the bus until its SCSI devices are there.
    vm_qmp_must qom-set "{\"path\": \"/machine/peripheral/$name\", \"property\": \"attached\", \"value\": true}" \
        > /dev/null
}

# vm_reader_rescan SLOT: has the guest's kernel read the size and partitions of the disk on
# LUN SLOT of every card reader afresh (for a slot past the first, see above); nothing for
# slot 0.
vm_reader_rescan() {
    [ "$1" -gt 0 ] || return 0
    vm_run '
        hosts=()
        for comm in /proc/[0-9]*/comm; do
            [ "$(cat "$comm" 2> /dev/null)" != storvanectl ] || { pid=${comm%/comm} && hosts+=("${pid#/proc/}"); }
        done
        [ ${#hosts[@]} -eq 0 ] || kill -STOP "${hosts[@]}"
        for disk in /sys/class/scsi_disk/*:*:*:'"$1"'; do
            [ -e "$disk" ] || continue
            echo 1 > "$disk/device/rescan"
            for name in "$disk"/device/block/*; do
                blockdev --rereadpt "/dev/${name##*/}" 2> /dev/null || true
            done
        done
        [ ${#hosts[@]} -eq 0 ] || kill -CONT "${hosts[@]}"' > /dev/null ||
        vm_die "the guest could not rescan the card readers' slot $1"
}

# vm_card_in IMAGES NAME SLOT IMAGE: puts a copy of the card image into slot SLOT of the card
# reader NAME.
vm_card_in() {
    local images=$1 name=$2 slot=$3 image=$4
    local copy=$VM_RUN/$name-card$slot.img
    cp --sparse=always "$images/$image" "$copy"
    vm_qmp_must blockdev-add "$(vm_medium_node "$name-card$slot" "$copy")" > /dev/null
    vm_qmp_must blockdev-open-tray "{\"id\": \"$name-slot$slot\", \"force\": true}" > /dev/null
    vm_qmp_must blockdev-insert-medium "{\"id\": \"$name-slot$slot\", \"node-name\": \"$name-card$slot\"}" > /dev/null
    vm_qmp_must blockdev-close-tray "{\"id\": \"$name-slot$slot\"}" > /dev/null
    vm_reader_rescan "$slot"
}

# vm_card_out NAME SLOT: pulls the card out of slot SLOT of the card reader NAME, mounted or
# not, and drops its copy.
vm_card_out() {
    local name=$1 slot=$2
    vm_qmp_must blockdev-open-tray "{\"id\": \"$name-slot$slot\", \"force\": true}" > /dev/null
    vm_qmp_must blockdev-remove-medium "{\"id\": \"$name-slot$slot\"}" > /dev/null
    vm_qmp_must blockdev-close-tray "{\"id\": \"$name-slot$slot\"}" > /dev/null
    vm_qmp_must blockdev-del "{\"node-name\": \"$name-card$slot\"}" > /dev/null
    rm -f "$VM_RUN/$name-card$slot.img"
    vm_reader_rescan "$slot"
}

# vm_pull_reader NAME: pulls the card reader out, as a hand would, with any card in it (its
# drives go with it).
vm_pull_reader() {
    local name=$1 card
    vm_qmp_must device_del "{\"id\": \"$name\"}" --wait-event DEVICE_DELETED > /dev/null
    for card in "$VM_RUN/$name"-card*.img; do
        [ -e "$card" ] || continue
        card=${card##*/}
        vm_qmp blockdev-del "{\"node-name\": \"${card%.img}\"}" > /dev/null 2>&1 || true
        rm -f "$VM_RUN/$card"
    done
}

# The PC's own SD card slot (disk bus sd of vm_start): QEMU's sd-card, id sdcard, tells the
# SD host controller when its medium is taken out or put in, as a slot's card-detect switch
# does, and the kernel's MMC core then drops the card's mmcblk0 or probes the new card.
# (sd-card has no tray: its medium goes straight out and in.)

# vm_sd_card_out: pulls the card out of the PC's SD slot, and drops a copy that vm_sd_card_in
# put there.
vm_sd_card_out() {
    vm_qmp_must blockdev-remove-medium '{"id": "sdcard"}' > /dev/null
    if [ -e "$VM_RUN/sdcard-card.img" ]; then
        vm_qmp_must blockdev-del '{"node-name": "sdcard-card"}' > /dev/null
        rm -f "$VM_RUN/sdcard-card.img"
    fi
}

# vm_sd_card_in IMAGES IMAGE: puts a copy of the card image (its size a power of two) into the
# PC's empty SD slot.
vm_sd_card_in() {
    local images=$1 image=$2
    cp --sparse=always "$images/$image" "$VM_RUN/sdcard-card.img"
    vm_qmp_must blockdev-add "$(vm_medium_node sdcard-card "$VM_RUN/sdcard-card.img")" > /dev/null
    vm_qmp_must blockdev-insert-medium '{"id": "sdcard", "node-name": "sdcard-card"}' > /dev/null
}
