// SPDX-License-Identifier: Apache-2.0
#include "refhost/components/CSettingsStore.h"
#include "storvane/host/getRegInt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Covers the settings store and getRegInt, which reads it. The first test parses text from a
// stream; the second points an environment variable at a temporary file and changes that file
// between calls, expecting the caller's default whenever no usable number is found.
TEST(CSettingsStoreTest, ReadsKeyValueLinesAsAPersonWritesThem) {
    std::istringstream text("# comment\n"
                            "\n"
                            "  LinZentrova_PREFLANG =  2 \r\n"
                            "Name=Living room\n"
                            "no equals sign here\n"
                            "Twice = 1\n"
                            "Twice = 7\n"
                            "Negative = -12\n"
                            "Word = twelve\n"
                            "Trailing = 5x\n"
                            "Huge = 99999999999999999999\n"
                            "Empty =\n");
    CSettingsStore store;
    store.read(text);

    int value = 0;
    EXPECT_TRUE(store.getInt("LinZentrova_PREFLANG", value));
    EXPECT_EQ(2, value);
    EXPECT_TRUE(store.getInt("Twice", value));
    // The later of two lines with the same key wins: 1, then 7.
    EXPECT_EQ(7, value);
    EXPECT_TRUE(store.getInt("Negative", value));
    EXPECT_EQ(-12, value);
    // A number must fill the whole value and fit an int: 5x is refused rather than read as 5, and
    // the twenty-digit value is refused rather than clamped.
    for (const char* key : {"Word", "Trailing", "Huge", "Empty", "Missing", "no equals sign here"}) {
        EXPECT_FALSE(store.getInt(key, value)) << key;
    }
    std::string name;
    EXPECT_TRUE(store.getText("Name", name));
    EXPECT_EQ("Living room", name);
}

// getRegInt reads the file named by the environment at each call.
TEST(GetRegIntTest, ReadsTheSettingsFileOrFallsBackToTheDefault) {
    char path[] = "/tmp/storvane-settings-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv(CSettingsStore::kPathVariable, path, 1);

    EXPECT_EQ(5, getRegInt("LinZentrova_PREFLANG", 5));
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the next call reads it.
    std::ofstream(path) << "LinZentrova_PREFLANG = 3\nBroken = x\n";
    EXPECT_EQ(3, getRegInt("LinZentrova_PREFLANG", 0));
    EXPECT_EQ(9, getRegInt("Broken", 9));

    unlink(path);
    EXPECT_EQ(4, getRegInt("LinZentrova_PREFLANG", 4));
    unsetenv(CSettingsStore::kPathVariable);
}

} // namespace
