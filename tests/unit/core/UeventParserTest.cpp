// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/UeventParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks which kernel uevent messages parseUevent() takes and what it reads from them. message()
// joins the fields as the kernel sends them, a header such as add@/x followed by KEY=value pairs,
// each ended by a NUL. The test hands every result to the parser by pointer and size, and looks at
// the parsed event only when the message was to be taken.
std::string message(std::initializer_list<const char*> fields) {
    std::string text;
    for (const char* field : fields) {
        text += field;
        // Added as a single char, because appending the literal "\0" would be read as an empty C
        // string and add nothing.
        text += '\0';
    }
    return text;
}

TEST(UeventParserTest, TakesTheBlockDevicesEventsOnly) {
    // The members after bTaken count only when it is true; refused cases fill them with
    // placeholders.
    struct SCase {
        const char* szName;
        std::string sMessage;
        bool bTaken;
        const char* szAction;
        const char* szDevName;
        bool bDisk;
        bool bMediaChange;
    };
    // A name may carry the /dev/ prefix but no further directory: /dev/sdd gives sdd, while
    // /dev/mapper/x is refused. bDisk needs DEVTYPE=disk, so sdd, which comes without a DEVTYPE,
    // gives false. One field without = refuses a message that would otherwise be taken.
    const SCase cases[] = {
        {"a stick added",
         message({"add@/devices/pci0000:00/usb2/2-1/host6/block/sdb", "ACTION=add", "SUBSYSTEM=block",
                  "DEVNAME=sdb", "DEVTYPE=disk", "SEQNUM=12"}),
         true, "add", "sdb", true, false},
        {"a card put in a reader",
         message({"change@/devices/x/block/sdc", "ACTION=change", "SUBSYSTEM=block", "DISK_MEDIA_CHANGE=1",
                  "DEVNAME=sdc", "DEVTYPE=disk"}),
         true, "change", "sdc", true, true},
        {"a partition removed",
         message({"remove@/devices/x/block/sdb/sdb1", "ACTION=remove", "SUBSYSTEM=block", "DEVNAME=sdb1",
                  "DEVTYPE=partition"}),
         true, "remove", "sdb1", false, false},
        {"an older kernel's name below /dev",
         message({"add@/block/sdd", "ACTION=add", "SUBSYSTEM=block", "DEVNAME=/dev/sdd"}), true, "add", "sdd",
         false, false},
        {"the last field cut short of its NUL",
         message({"add@/x", "ACTION=add", "SUBSYSTEM=block"}) + "DEVNAME=sde", true, "add", "sde", false,
         false},
        {"another subsystem", message({"add@/devices/virtual/net/tap0", "ACTION=add", "SUBSYSTEM=net"}),
         false, "", "", false, false},
        {"udev's own message", message({"libudev", "ACTION=add", "SUBSYSTEM=block", "DEVNAME=sdb"}), false,
         "", "", false, false},
        {"no action", message({"add@/x", "SUBSYSTEM=block", "DEVNAME=sdb"}), false, "", "", false, false},
        {"no device name", message({"add@/x", "ACTION=add", "SUBSYSTEM=block"}), false, "", "", false, false},
        {"a name that leaves its directory",
         message({"add@/x", "ACTION=add", "SUBSYSTEM=block", "DEVNAME=../sda"}), false, "", "", false, false},
        {"a name below a directory of /dev",
         message({"add@/x", "ACTION=add", "SUBSYSTEM=block", "DEVNAME=/dev/mapper/x"}), false, "", "", false,
         false},
        {"a field without =", message({"add@/x", "ACTION=add", "SUBSYSTEM=block", "DEVNAME=sdb", "junk"}),
         false, "", "", false, false},
        {"no header", message({"ACTION=add", "SUBSYSTEM=block", "DEVNAME=sdb"}), false, "", "", false, false},
        {"nothing", std::string(), false, "", "", false, false},
        {"no NUL at all", std::string("add@/x ACTION=add"), false, "", "", false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        SDEVICE_EVENT event;
        // The size has to be passed along, since the text holds NULs and a string length would end
        // after the header.
        ASSERT_EQ(c.bTaken, parseUevent(c.sMessage.data(), c.sMessage.size(), event));
        if (c.bTaken) {
            EXPECT_EQ(c.szAction, event.sAction);
            EXPECT_EQ(c.szDevName, event.sDevName);
            EXPECT_EQ(c.bDisk, event.bDisk);
            EXPECT_EQ(c.bMediaChange, event.bMediaChange);
        }
    }
}

} // namespace
