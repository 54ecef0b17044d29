// SPDX-License-Identifier: Apache-2.0
#include "tests/fuzz/targets/MountInfoTarget.h"
#include "tests/fuzz/targets/MountTableTarget.h"
#include "tests/fuzz/targets/PartitionDiscoveryTarget.h"
#include "tests/fuzz/targets/PartitionDumpTarget.h"
#include "tests/fuzz/targets/PathMapTarget.h"
#include "tests/fuzz/targets/SysBlockTarget.h"
#include "tests/fuzz/targets/UeventTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

// Every input of the fuzz targets' checked-in corpora (the seeds, and the inputs that once
// found a fault) runs through its target in every build, not only in the fuzz build. A
// failed check aborts the test.
namespace {

namespace fs = std::filesystem;

using Target = int (*)(const uint8_t*, size_t);

fs::path corpusRoot() {
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus";
}

void replay(const char* name, Target target) {
    const fs::path directory = corpusRoot() / name;
    ASSERT_TRUE(fs::is_directory(directory)) << directory;
    int inputs = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        testing::internal::CaptureStdout();
        target(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        testing::internal::GetCapturedStdout();
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

TEST(FuzzCorpusReplayTest, PartitionDump) {
    replay("partition_dump", &fuzzPartitionDump);
}
TEST(FuzzCorpusReplayTest, PartitionDiscovery) {
    replay("partition_discovery", &fuzzPartitionDiscovery);
}
TEST(FuzzCorpusReplayTest, MountTable) {
    replay("mount_table", &fuzzMountTable);
}
TEST(FuzzCorpusReplayTest, MountInfo) {
    replay("mount_info", &fuzzMountInfo);
}
TEST(FuzzCorpusReplayTest, PathMap) {
    replay("path_map", &fuzzPathMap);
}
TEST(FuzzCorpusReplayTest, SysBlock) {
    replay("sys_block", &fuzzSysBlock);
}
TEST(FuzzCorpusReplayTest, Uevent) {
    replay("uevent", &fuzzUevent);
}

} // namespace
