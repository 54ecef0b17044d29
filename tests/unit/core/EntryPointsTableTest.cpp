// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/SSTORVANE_ENTRY_POINTS.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// A table as a library of another version fills it: the entries up to nSize.
SSTORVANE_ENTRY_POINTS tableOfSize(size_t size) {
    SSTORVANE_ENTRY_POINTS table{};
    // The entries themselves stay null, so a true answer in the tests can come only from nSize,
    // not from an entry's value.
    table.nSize = static_cast<unsigned int>(size);
    return table;
}

// The end of pfnHasUsbSlot is taken as the offset of the next entry, which holds only while no
// field or padding lies between the two.
const size_t kUpToHasUsbSlot = offsetof(SSTORVANE_ENTRY_POINTS, pfnGetDrivesHolder);
const size_t kUpToGetDrivesHolder = kUpToHasUsbSlot + sizeof(SSTORVANE_ENTRY_POINTS::pfnGetDrivesHolder);

TEST(EntryPointsTableTest, AnEntryIsThereWhenTheTableReachesItsEnd) {
    struct SCase {
        size_t nSize;
        bool bHasUsbSlot;
        bool bHasGetDrivesHolder;
        bool bHasVersion;
    };
    // An entry counts only when its last byte is within nSize: kUpToGetDrivesHolder - 1 cuts one
    // byte off pfnGetDrivesHolder, which is then absent, while pfnHasUsbSlot before it stays. The
    // second row needs pszVersion to end the table.
    const SCase cases[] = {
        {sizeof(SSTORVANE_ENTRY_POINTS), true, true, true},
        {sizeof(SSTORVANE_ENTRY_POINTS) - 1, true, true, false},
        {kUpToGetDrivesHolder, true, true, false},
        {kUpToGetDrivesHolder - 1, true, false, false},
        {kUpToHasUsbSlot, true, false, false},
        {kUpToHasUsbSlot - 1, false, false, false},
        {0, false, false, false},
    };
    for (const SCase& c : cases) {
        const SSTORVANE_ENTRY_POINTS table = tableOfSize(c.nSize);
        const SSTORVANE_ENTRY_POINTS* pTable = &table;
        EXPECT_EQ(c.bHasUsbSlot, STORVANE_HAS_ENTRY(pTable, pfnHasUsbSlot)) << "nSize " << c.nSize;
        EXPECT_EQ(c.bHasGetDrivesHolder, STORVANE_HAS_ENTRY(pTable, pfnGetDrivesHolder))
            << "nSize " << c.nSize;
        EXPECT_EQ(c.bHasVersion, STORVANE_HAS_ENTRY(pTable, pszVersion)) << "nSize " << c.nSize;
    }
}

TEST(EntryPointsTableTest, NoTableHasNoEntry) {
    // The check must answer false before it reads nSize through the null pointer.
    const SSTORVANE_ENTRY_POINTS* pTable = nullptr;
    EXPECT_FALSE(STORVANE_HAS_ENTRY(pTable, pfnCreate));
}

} // namespace
