// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// What a slot of the USB monitor's table is called. Slots 0 to 25 are the USB disks sda to
// sdz: mounted on /mnt/usba to /mnt/usbz and told to the USB listeners by their index, as the
// appliance's hosts know them. Slots from kFirstCardSlot on are the PC's own SD card slots,
// mmcblk0, mmcblk1, ... (kFirstCardSlot + N for mmcblkN): a card is mounted on /mnt/sdcard
// and told by event 36 alone, so that no host indexes its 26 USB slots with it. A disk's
// further volumes are mounted beside its first: /mnt/usbb2, /mnt/usbb3, /mnt/sdcard2, ...
// Pure functions, for any thread; they let std::bad_alloc through.

const int kUsbSlots = 26;
const int kFirstCardSlot = kUsbSlots;
// The SD slots the table can hold (mmcblk0 to mmcblk99).
const int kCardSlots = 100;

// Whether `index` is a slot of the table: a USB disk's or an SD slot's.
bool isUsbSlotIndex(int index);
bool isCardSlot(int index);
// The slot of the disk whose /sys/block name is `name`: "sd" and one lower-case letter for a
// USB disk, "mmcblk" and a number below kCardSlots for an SD slot. False for any other name.
bool usbSlotOf(const std::string& name, int& index);
bool cardSlotOf(const std::string& name, int& index);
// The disk's /sys/block name ("sdb", "mmcblk0") and its device ("/dev/sdb").
std::string slotDiskName(int index);
// The mount point of the disk's `volume`th volume, counted from 1 ("/mnt/usbb", "/mnt/usbb2").
std::string slotMountPoint(int index, int volume);
