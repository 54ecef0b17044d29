// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CDeviceEvents.h"
#include "storvane/core/CDrivesClaim.h"
#include "storvane/core/CFileSystemDrivers.h"
#include "storvane/core/StorvaneArchitecture.h"
#include "storvane/host/E_DOCUMENT_ITEM_TYPE.h"
#include "storvane/media/CListenerCalls.h"
#include "storvane/media/CMonitorThread.h"
#include "storvane/media/SAUDIO_DISC_INFO.h"
#include "storvane/media/SUSB_SLOT.h"
#include "storvane/partitions/CEmptyDiscovery.h"
#include "storvane/partitions/SMOUNT_INFO.h"
#include "storvane/partitions/SPARTITION_INFO.h"

#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <vector>

class CDiscEventListener;
class CDocumentItem;
class CFileFilter;
class CPathMap;
class CUsbEventListener;
class CUsbScanState;
struct SUSB_VOLUME;

// The library's one class: all the storage state of the media application. The host
// makes one object and calls its operations from its own threads; the object owns its
// record lists, its path map and the host's file filter, and frees them when destroyed.
// The host's listener objects stay the host's.
//
// Only getPartitionMappingTable and lockCDRom are exported from the shared library; a
// host that loads the library reaches every operation through the entry-point table the
// library hands it when it is loaded (SSTORVANE_ENTRY_POINTS.h).
//
// The data members keep the order in which the host's components and tools have always
// seen them. Operations never throw: running out of memory gives an operation's failure
// result (0 or 1 as its comment below says, null, nothing for one that returns nothing).
class CStorvane {
public:
    // Construction discovers and mounts the fixed partitions and reads the mount table;
    // when memory runs out it unmounts and frees what it did and throws std::bad_alloc
    // (the entry-point table's pfnCreate gives null instead). Destruction ends a monitor
    // that this object started and that still runs (or that a listener stopped and that
    // is finishing its cycle), unmounts the USB disks, gives back a reference on the
    // disc, unmounts the fixed partitions and frees everything. Both run on one host
    // thread, while no other call on the object runs, never on a monitor thread.
    CStorvane();
    ~CStorvane();
    CStorvane(const CStorvane&) = delete;
    CStorvane& operator=(const CStorvane&) = delete;

    // The shared instance: made by the first getInstance, destroyed by the releaseInstance
    // that brings the count of getInstance calls back to 0. releaseInstance returns 0.
    // Called from one host thread.
    static CStorvane* getInstance();
    static int releaseInstance();

    // The host's entry for two jobs: command 0, the upgrade patch check over the lettered
    // partitions (its result, 1 or 0, in the first byte of `buffer`); command 1, loading
    // the virtual folder set `name` from the XML file `buffer` into the path map. Any
    // other command does nothing. Always 0.
    int runCommand(int command, char* buffer, const char* name);

    // Lists the directory `path` (a drive path, a Linux path or a path inside a virtual
    // folder) into items made by the host's factory (an entry for which it returns null is
    // left out). `recursive` 1 descends and lists the files of every level; otherwise
    // subdirectories become folder items. When a directory was opened or an item made,
    // the library deletes the caller's old items and puts the new ones in their place,
    // last made first; otherwise the list stays as it was. The caller owns the items in
    // the list afterwards. Results:
    //   0  virtual folders only (the folder set's mode is neither 1 nor 4); or a data disc
    //      mounted for this listing, walked completely and released
    //   2  `path` is empty (a message on standard output; the list untouched)
    //   3  an audio disc: its tracks were listed
    //   4  no drive (disc status 20), 5 disc status 16 to 19: nothing read from the disc
    //   7  a data disc that did not mount: nothing read from it
    //   8  a walk without a disc mount, completed or stopped at a directory that cannot be
    //      opened (a missing directory, a file, a drive path with no mapping: the list
    //      then tells them from a directory that was read); a walk over the mounted disc
    //      that stopped; a failed release
    // Runs on the caller's thread; no lock is held while the host's filter and factory run.
    int listDirectory(const std::string& path, std::list<CDocumentItem*>& items, int recursive);
    bool isDirectory(const std::string& path);
    int getDocumentItemType(const std::string& path, bool flag);

    // The item types that listings show, handed to the host's filter: 0, or the filter's
    // first non-zero status.
    int setFileTypes(const std::vector<E_DOCUMENT_ITEM_TYPE>& types);

    // Plain file access by drive path or Linux path. openFile translates the drive name
    // (not virtual folders) and opens the file with large-file support, close-on-exec: the
    // stream, which the host owns until closeFile, or null with errno. A mode that writes or
    // creates ("w", "a", any "+") on a removable medium (/mnt/cdrom, /mnt/usb...) refuses a
    // symbolic link at the path's last component (null, errno ELOOP). The others are the C
    // library's stream calls.
    FILE* openFile(const char* path, const char* mode);
    int readFile(void* buffer, int size, int count, FILE* file);
    int writeFile(const void* data, int size, int count, FILE* file);
    int closeFile(FILE* file);

    // Partition mapping queries. Each runs partition discovery first when the mapping
    // list is empty, unless an earlier discovery's empty answer still holds (see
    // discoverIfUnmapped). getPartitionMappingTable appends the mount path and drive name
    // of every mapping record to the two vectors, index by index (the vectors are not
    // cleared): 0, or 1 when the list stays empty. findDriveName and findMountPath look
    // up the first record with the given mount path or drive name: 0 when found, else 1
    // with the output unchanged.
    int getPartitionMappingTable(std::vector<std::string>& mountPaths, std::vector<std::string>& driveNames);
    int findDriveName(const std::string& mountPath, std::string& driveName);
    int findMountPath(const std::string& driveName, std::string& mountPath);

    // Path translation through the path map (CPathMap), for the host. The first two run
    // partition discovery first when the mapping list is empty (as the queries above do);
    // all three create the path map when there is none. 0 when a mapping applied, 1 when
    // none did; `out` always receives a text.
    int windowsToLinuxPath(const std::string& in, std::string& out);
    int linuxToWindowsPath(const std::string& in, std::string& out);
    int virtualToRealPath(const std::string& in, std::string& out);

    // Partition discovery. scanPartitions rebuilds the mapping list from the partitioning
    // tool's listing, of the fixed disks only (CBlockDevice.h: a USB disk, a card or a loop
    // device that the tool lists is left out): Linux partitions are listed, FAT and NTFS partitions mounted
    // read-only under /mnt and named "C:" (the one holding a Windows directory), "D:",
    // ... after it; 0 when the mapping list holds a record afterwards, else 1. It always
    // runs the tool, and records its answer for discoverIfUnmapped.
    // readPartitionDump runs the tool into its dump file and replaces the partition list
    // (0, or -1 when the dump cannot be read, the list then unchanged).
    // unmountPartitions unmounts the fixed FAT and NTFS partitions of the mapping list and
    // drops the records of fixed partitions; the disc's and USB disks' records stay.
    int scanPartitions();
    int readPartitionDump();
    int clearPartitionList();
    int unmountPartitions();

    // The mount table list and the record operations shared by both lists. readMountTable
    // replaces the mount table list by /etc/mtab (0, or -1 when it cannot be read, the
    // list then unchanged). addMountRecord appends a record with an empty drive name to
    // the list `list` points to; removeMountRecord deletes the first record whose mount
    // point equals `mountPoint` (0, or 1 when none does).
    int readMountTable();
    int clearMountList();
    int addMountRecord(SMOUNT_INFO** list, const std::string& device, const std::string& mountPoint,
                       const std::string& fsType, const std::string& options, int dump, int pass);
    int removeMountRecord(SMOUNT_INFO** list, const std::string& mountPoint);

    // Fixed-partition mounting. mountPartition makes the mount point, mounts the partition
    // (NTFS through the ufsd driver, read-only unless the environment variable "zentrova"
    // names the device, without set-user-ID programs or device nodes) and records the
    // mount: the mount command's status. On a system without ufsd an NTFS-type partition
    // is mounted with the driver of the file system it holds (CFileSystemDrivers; with a
    // FUSE driver every file is root's and writable by root alone, FileSystemTable.h); one
    // that holds neither NTFS nor exFAT, or cannot be read, is left unmounted (mount's
    // failure status 32 * 256, one line on standard output). unmountPartition unmounts the
    // record's device and removes the mount point: the unmount status.
    // getMountCharsetOption: the character-set option of every mount command, "-o utf8 ".
    int mountPartition(const char* device, const char* mountPoint, const char* typeId);
    int unmountPartition(SMOUNT_INFO* record, const char* mountPoint);
    const char* getMountCharsetOption();

    // The disc in /dev/cdrom, mounted read-only on /mnt/cdrom by reference count, without
    // set-user-ID programs or device nodes, and where the kernel can, without following its
    // symbolic links (MountOptions.h): as ISO 9660, else as UDF.
    // mountCDRom takes a reference, mounting the disc (and publishing it in both record
    // lists and the path map) when the object holds none and it is not mounted yet: 0, or
    // the mount command's status. unmountCDRom gives one back; with the last one it
    // unmounts the disc, withdraws its records and unlocks the tray: 0, the unmount
    // status, or 1 when unlocking failed. readAudioTracks fills the caller's zeroed track
    // table: 0, 9 when the table of contents cannot be read, 10 when an entry cannot.
    int mountCDRom();
    int unmountCDRom();
    int readAudioTracks(SAUDIO_DISC_INFO* info);

    // The disc monitor: a thread that polls the drive every 500 ms, follows it when it goes
    // and comes (opening /dev/cdrom again), releases the disc when the tray opens, the disc
    // is swapped with the tray closed or the drive goes, and tells the registered listeners
    // (on its own thread) of the tray, of a disc that arrives or is swapped and of a drive
    // that goes (DiscMonitor.cpp). One runs per process; the object that started it stops
    // it. stopDiscMonitor does nothing while a listener is registered, and otherwise waits
    // for the thread to end. After removeDiscListener returns, that listener is not called
    // again. isTrayOpen: the tray as the monitor last saw it.
    void startDiscMonitor();
    void stopDiscMonitor();
    void addDiscListener(CDiscEventListener* listener);
    void removeDiscListener(CDiscEventListener* listener);
    bool isTrayOpen();
    static void discMonitorThread(CStorvane* owner);

    // USB disks (sdb, sdc, ...), found in /sys/block and mounted on /mnt/usb plus their
    // letter, read-write, and a card in the PC's own SD slot (mmcblkN of type SD), mounted on
    // /mnt/sdcard (UsbSlotNames.h). Only a disk that the kernel attaches through USB counts
    // (CBlockDevice.h), and only by its whole name: "sd" and one letter (a disk named sdaa has
    // no slot, one line tells that it is left out); sda only when the host's setting
    // LinZentrova_SKIPSDA is 0 (a stick in a PC whose disks are NVMe), else one line tells
    // that it is left out. A disk counts while it holds a medium: a card reader's slot is a
    // stick plugged when a card goes in, pulled when it comes out, pulled and plugged when
    // another card takes its place (SDISK_MEDIUM.h); one SD card at a time.
    // scanUsbDevices brings the slot table up to date: true when a disk or medium arrived,
    // left or was replaced.
    // mountUsbDevice mounts the disk of slot `index` (a USB disk: FAT on the whole disk, else
    // on its first partition, else the first partition that holds FAT, exFAT or NTFS, with
    // that file system's driver; a card: that last), and each further volume that holds one
    // of those beside it (/mnt/usbb2, /mnt/usbb3, ...), without set-user-ID programs or device
    // nodes, and where the kernel can, without following its symbolic links (MountOptions.h; a
    // FUSE mount that cannot be given that is unmounted again, with one line), and publishes
    // each: 0, or the first volume's last mount status. unmountUsbDevice unmounts all of them
    // (a medium that has left while in use is detached lazily) and withdraws their records:
    // the status of removing the first's mount point. Both give 256 for an index that is no
    // slot. hasUsbSlot: whether the USB disk of `letter` was ever seen. The first three
    // serialise on m_mutex.
    bool scanUsbDevices();
    int mountUsbDevice(int index);
    int unmountUsbDevice(int index);
    bool hasUsbSlot(char letter);

    // The USB monitor: a thread that scans every 100 ms, mounts arriving disks, unmounts
    // departing ones and tells the registered listeners (on its own thread): 37 mounted,
    // 38 unmounted, 36 after each change. One runs per process; the object that started
    // it stops it. stopUsbMonitor does nothing while a listener is registered, and
    // otherwise waits for the thread, unmounts the disks still present and empties the
    // slot table. After removeUsbListener returns, that listener is not called again.
    void startUsbMonitor();
    void stopUsbMonitor();
    void addUsbListener(CUsbEventListener* listener);
    void removeUsbListener(CUsbEventListener* listener);
    static void usbMonitorThread(CStorvane* owner);

    // Tray control. lockCDRom locks the tray when `lockbit` is not 0 and unlocks it
    // otherwise, reporting nothing. The kernel unlocks the door when the drive's last open
    // descriptor closes, and releasing the disc (also at destruction) unlocks it: a lock
    // lasts while the object lives and a process (its disc monitor) holds the drive open.
    // ejectDiscTray opens the tray (true) or closes it and starts the disc (false): 0 on
    // success, 1 when the drive does not open or refuses a command; a refused changer load
    // (drives without a changer, today's kernels) is not a failure. Both only talk to the
    // drive and may run on any thread.
    void lockCDRom(int lockbit);
    int ejectDiscTray(bool open);

    // Whether this object may mount and unmount the machine's drives (CDrivesClaim.h): 0
    // when its process holds them; otherwise the id of the process that does (for an
    // object copied into a forked child, the process that made it), -1 when another
    // process holds them but which cannot be told, or -2 when none was found and this
    // process may not take them. An object without the drives runs no mount, unmount, mkdir or
    // rmdir of them: it maps no fixed partition, uses a disc only when the holder has it
    // mounted, and its mounts and unmounts return 256 (a tool's exit code 1).
    int getDrivesHolder();

private:
    friend class CStorvaneProbe; // white-box tests

    using CommandLock = std::lock_guard<std::recursive_mutex>;
    using StateLock = std::lock_guard<std::mutex>;

    // The path map, made in its default state when the object has none. Call with
    // m_stateMutex held.
    CPathMap& pathMap();
    // Runs partition discovery when the mapping list is empty, unless the answer of the
    // last discovery that found it empty still holds (CEmptyDiscovery: no disk came or
    // went in /sys/block, less than its bound has passed) or another thread's discovery
    // ended while this one waited for m_commandMutex. A host operation calls it once, at
    // its start, and works with that answer to its end. Call with m_stateMutex not held;
    // while the list holds a record, or the empty answer holds, it takes no lock that a
    // running command holds.
    void discoverIfUnmapped();
    // The disks of /sys/block (BlockDeviceList.h): as this object's USB monitor last read
    // them while it runs and has scanned, else read now. Call with m_stateMutex not held.
    std::string blockDevicesNow();
    // isDirectory without discovery: the real form of `path` is a directory.
    bool isRealDirectory(const std::string& path);
    // mountCDRom, which runs discovery first when the mapping list is empty only when
    // `discover` is true: false for a listing, which has run it already.
    int mountDisc(bool discover);
    // Detaches the mount table list and returns its old head. Call with m_commandMutex held.
    SMOUNT_INFO* detachMountList();
    // Publishes the mount of the disc or of a USB disk: a record in the mount table list,
    // one in the mapping list when that list is not empty, and a drive mapping with an
    // empty drive name, all at once or none (std::bad_alloc). Call with m_commandMutex held.
    void publishRemovableMount(const std::string& device, const std::string& mountPoint,
                               const std::string& fsType, const std::string& options);
    // Withdraws what publishRemovableMount published for `mountPoint`: its records in both
    // lists (the first of each) and its drive mapping. Call with m_commandMutex held and
    // m_stateMutex not held.
    void withdrawRemovableMount(const std::string& mountPoint);
    // Appends `record` to the mapping list together with its drive mapping: true, the
    // record then the list's; false when memory ran out, nothing changed and the record
    // still the caller's. Call with m_commandMutex held.
    bool publishMapping(std::unique_ptr<SMOUNT_INFO>& record);
    // Releases the disc of a drive that went (pulled, or gone from the bus): a mounted disc
    // (recorded, or shown by the kernel at /mnt/cdrom after a release whose unmount failed)
    // is detached lazily (umount -l on its mount point, since /dev/cdrom may already lead to
    // another drive or nowhere), its records and drive mapping are withdrawn whatever the
    // unmount gives, and the reference count is 0, so that the next disc mounts afresh. The
    // tray is not unlocked: there is no drive to unlock. Without the drives the mount is the
    // holder's and stays; the records go all the same. Takes m_commandMutex; called by the
    // disc monitor's thread; std::bad_alloc leaves the records until the next release.
    void releaseDiscOfGoneDrive();
    // Whether the mount table list holds a record of /mnt/cdrom, of `mountPoint`. Call with
    // m_stateMutex held.
    bool hasDiscRecord() const;
    bool hasMountRecord(const std::string& mountPoint) const;
    // Removes the mount point of a USB disk that left without being mounted (mountUsbDevice
    // made it and both mounts failed), so that none stays for a disk that is gone; a
    // directory that is not empty or is in use stays. Takes m_mutex.
    void removeUsbMountPoint(int index);
    // mountUsbDevice's last resort, after both vfat mounts failed with status `failed` (a
    // card: 32 << 8, nothing tried): the first volume of the disk of slot `index` that holds
    // FAT, exFAT or NTFS (UsbVolume.h), mounted on the slot's mount point. 0 with `device`,
    // `fileSystem` and `options` set to what its record says; else the mount's status, or
    // `failed` when nothing was tried, after one line on standard output. Call with
    // m_commandMutex held.
    int mountOtherUsbVolume(int index, std::string& device, std::string& fileSystem, std::string& options,
                            int failed);
    // Mounts `volume` on `mountPoint` with its file system's driver and the removable media's
    // options: 0 with what its record says, or the status after one line. Call with
    // m_commandMutex held.
    int mountUsbVolume(const SUSB_VOLUME& volume, const std::string& mountPoint, std::string& device,
                       std::string& fileSystem, std::string& options);
    // Mounts and publishes the volumes of the disk of slot `index` after `first`, the device
    // mounted on its mount point, each on the next numbered mount point beside it: how many
    // did. One that does not mount is told in one line and passed over. Call with
    // m_commandMutex held.
    int mountFurtherUsbVolumes(int index, const std::string& first);
    // Which of the SD slots `cards` (slots that hold a card) has /mnt/sdcard: the one that
    // has it, else the first; -1 for none, and while the card that has it is leaving. Takes
    // m_stateMutex.
    int cardSlotToTake(const std::vector<int>& cards);
    // The first slot of disk index `index`, or null. Call with m_stateMutex held.
    SUSB_SLOT* findUsbSlot(int index);
    // Whether `blockDevices` differs from /sys/block as the last scan read it (always true
    // before this object's first scan). Call with m_stateMutex not held.
    bool disksChanged(const std::string& blockDevices);
    // One monitor cycle's work after a scan that saw a change.
    void actOnUsbChanges();
    // What the USB monitor heard of the kernel (CDeviceEvents.h): a wait's outcome and its
    // events; FAILED also when none can be heard at all. The next scans examine and read
    // what it names; while nothing is heard every scan reads every medium. Takes m_mutex;
    // may throw std::bad_alloc.
    void noteDeviceEvents(CDeviceEvents::EWait outcome, const std::vector<SDEVICE_EVENT>& events);
    // Drops what the scan kept of the disks, for a monitor that starts: a disk kept may be
    // another one by now. Takes m_mutex.
    void forgetUsbDisks();
    // Unmounts every disk whose slot is present, and every mounted one whose departure was
    // seen but not acted on yet, and empties the slot table.
    void unmountPresentUsbDevices();
    // The destruction's work: ends the monitors this object started, unmounts what it
    // mounted and frees everything. Lets no std::bad_alloc through.
    void releaseEverything();

    pthread_t m_hDiscMonitorThread;
    std::list<CDiscEventListener*> m_lstDiscListeners;
    bool m_bTrayOpen;
    char m_szMountOption[100];
    int m_nPrefLang;
    SPARTITION_INFO* m_pPartitionList;
    SMOUNT_INFO* m_pMountList;
    SMOUNT_INFO* m_pMappingList;
    pthread_mutex_t m_mutex;
    pthread_t m_hUsbMonitorThread;
    std::list<CUsbEventListener*> m_lstUsbListeners;
    std::vector<SUSB_SLOT> m_vecUsbSlots;
    CPathMap* m_pPathMap;
    CFileFilter* m_pFileFilter;
    int m_nCDRomRefCount;
    int m_nDiscListenerCount;
    int m_nUsbListenerCount;

    static CStorvane* s_pInstance;
    static int32_t s_nRefCount;

    // Serialises the operations that run commands and change the records: discovery, the
    // mounts and unmounts of fixed partitions, the disc and USB disks, the disc's
    // reference count. Held for the whole operation, commands included. Guards the
    // partition list, the disc's reference count and the mount option buffer; the record
    // lists and the path map's drive mappings change only while it is held. Recursive
    // because operations call one another (a disc mount runs discovery).
    std::recursive_mutex m_commandMutex;
    // Guards the memory that host threads and the monitor threads share: the mount table
    // and mapping lists, the path map, the tray flag and the USB slot table. Held only
    // while memory is read or changed, never while a command runs, a file or directory is
    // read or a listener runs (the host's virtual folder reader aside), so that the
    // translations and queries never wait for a tool. A holder of m_commandMutex may read
    // the record lists without it, since only such a holder changes them.
    // Lock order: m_mutex, m_commandMutex, m_stateMutex, the listener lock.
    std::mutex m_stateMutex;
    // Guards the listener lists and counts, and the calls in flight.
    CListenerCalls m_listenerCalls;
    // The monitor threads this object started, which it alone may stop and wait for.
    CMonitorThread m_discMonitor;
    CMonitorThread m_usbMonitor;
    // The answer of the last discovery that found no partition, and the count of
    // discoveries. Guarded by m_stateMutex; changed only by discovery, which holds
    // m_commandMutex too, so a holder of m_commandMutex may read it without m_stateMutex.
    CEmptyDiscovery m_emptyDiscovery;
    // /sys/block as the last USB scan read it (BlockDeviceList.h), and whether a scan has
    // read it since this object's USB monitor was last started. Guarded by m_stateMutex.
    std::string m_sBlockDevices;
    bool m_bBlockDevicesScanned = false;
    // Whether partition discovery leaves out the disks named "sda": the host's setting
    // LinZentrova_SKIPSDA, read once at construction. Constant afterwards.
    bool m_bLeaveOutSda = true;
    // Whether a USB disk named sda that m_bLeaveOutSda leaves out was told of on standard
    // output (once per object). Guarded by m_mutex.
    bool m_bToldOfLeftOutSda = false;
    // The USB disks without a slot (sdaa, ...) that the scan told of on standard output, each
    // once per object. Guarded by m_mutex.
    std::set<std::string> m_toldUnslottedDisks;
    // What the USB scan keeps of the disks it has seen (CUsbScanState.h), made at the first
    // scan. Guarded by m_mutex.
    std::unique_ptr<CUsbScanState> m_pUsbScan;
    // How each file system is mounted on this system, and whether its kernel has
    // nosymfollow, decided at the first mount that needs it. Guarded by m_commandMutex.
    CFileSystemDrivers m_fileSystemDrivers;
    // This object's share in the process's claim on the drives; made before the
    // constructor's body discovers, given back after the destructor's body unmounts.
    CDrivesClaim m_drivesClaim;
};
