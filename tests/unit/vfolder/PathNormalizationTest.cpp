// SPDX-License-Identifier: Apache-2.0
#include "storvane/vfolder/CPathMap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Pins down the canonical form that CPathMap::normalizePath gives a path, without needing a map
// object. A table fixes exact results, random strings are then held to general rules, and one very
// long path tests scale. The table and the random strings also feed each result back in, which
// must leave it unchanged.
struct SNORMALIZATION_CASE {
    std::string sInput;
    std::string sExpected;
};

void PrintTo(const SNORMALIZATION_CASE& c, std::ostream* os) {
    *os << '"' << c.sInput << '"';
}

class PathNormalizationTest : public testing::TestWithParam<SNORMALIZATION_CASE> {};

TEST_P(PathNormalizationTest, givesTheCanonicalForm) {
    const std::string result = CPathMap::normalizePath(GetParam().sInput);
    EXPECT_EQ(result, GetParam().sExpected);
    EXPECT_EQ(CPathMap::normalizePath(result), result);
}

// Only a whole "." component is dropped, so ".b" and "c." survive, and ".." is kept rather than
// resolved. A backslash counts as an ordinary character. The last row gives explicit lengths
// because a plain literal would end at its NUL.
const SNORMALIZATION_CASE kCases[] = {
    {"", "/"},
    {"/", "/"},
    {"/////", "/"},
    {".", "/"},
    {"./././", "/"},
    {"/a/b/", "/a/b"},
    {"//a//b//", "/a/b"},
    {"a/b", "/a/b"},
    {"/a/./b/.", "/a/b"},
    {"/a/../b", "/a/../b"},
    {"/a/.b/c.", "/a/.b/c."},
    {"C:\\x\\y", "/C:\\x\\y"},
    {"/ a/", "/ a"},
    {"M\xC3\xBCsik//\xFF\x80/", "/M\xC3\xBCsik/\xFF\x80"},
    {std::string("a\0b/", 4), std::string("/a\0b", 4)},
};

INSTANTIATE_TEST_SUITE_P(Table, PathNormalizationTest, testing::ValuesIn(kCases));

// Whatever the bytes, the result starts with "/", holds no empty or "." component, has no
// trailing slash (unless it is "/") and is its own canonical form.
TEST(PathNormalizationInvariantTest, holdsForArbitraryBytes) {
    // Length 9 takes in the literal's closing NUL as one more byte to draw. The slash is listed
    // twice, so runs of slashes come up more often.
    const std::string alphabet("/./\\:a\xFF\x80", 9);
    std::mt19937 random(20240601);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> length(0, 24);
    for (int round = 0; round < 2000; ++round) {
        std::string input;
        for (size_t n = length(random); n > 0; --n) {
            input += alphabet[pick(random)];
        }
        const std::string result = CPathMap::normalizePath(input);
        ASSERT_EQ(result[0], '/') << input;
        ASSERT_EQ(result.find("//"), std::string::npos) << input;
        ASSERT_EQ(result.find("/./"), std::string::npos) << input;
        // Testing for "/" first also keeps size() - 2 from wrapping around on a one-character
        // result.
        ASSERT_TRUE(result == "/" ||
                    (result.back() != '/' && result.compare(result.size() - 2, 2, "/.") != 0))
            << input;
        ASSERT_EQ(CPathMap::normalizePath(result), result) << input;
    }
}

TEST(PathNormalizationInvariantTest, copesWithAHundredThousandComponents) {
    std::string input;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        // Each round adds a doubled slash and a "." component, so six input bytes must shrink to
        // the two of "/x".
        input += "x//./";
        expected += "/x";
    }
    EXPECT_EQ(CPathMap::normalizePath(input), expected);
}

} // namespace
