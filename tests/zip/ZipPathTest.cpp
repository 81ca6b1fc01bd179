// Base directories and directory chains.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "zip/CreateDirectoryPath.h"
#include "zip/ZipPath.h"
#include "zip/ZipTestSupport.h"

namespace {

struct BaseCase {
    const char* pszLabel;
    int nLength;          // length of the current directory, made of 'd' after "C:\"
    char chLast;          // its last character
    bool bExpectOk;
    // Without the terminating null; not looked at in rows that expect failure.
    int nExpectedLength;  // of the base directory
};

std::ostream& operator<<(std::ostream& os, const BaseCase& c)
{
    return os << c.pszLabel;
}

// The limit is 259 characters plus the null. A 258-character directory has room for a separator;
// one of 259 fits only if it already ends in one.
constexpr BaseCase s_baseCases[] = {
    { "short, separator appended", 10, 'd', true, 11 },
    { "ends in backslash", 10, '\\', true, 10 },
    { "ends in slash", 10, '/', true, 10 },
    { "258 characters, separator fits", 258, 'd', true, 259 },
    { "259 characters, separator does not fit", 259, 'd', false, 0 },
    { "259 characters ending in separator", 259, '\\', true, 259 },
    { "longer than a path", 300, 'd', false, 0 },
};

class MakeBaseDirectoryTest : public ::testing::TestWithParam<BaseCase> {};

TEST_P(MakeBaseDirectoryTest, EndsInSeparatorOrFails)
{
    const BaseCase& c = GetParam();
    // Three characters for the drive, nLength - 4 fillers and the last character give nLength, for
    // example 3 + 6 + 1 = 10. A length below 4 would make the filler count negative.
    std::string current = "C:\\" + std::string(c.nLength - 4, 'd') + c.chLast;
    char szBase[ZIP_MAX_PATH];
    // Fills the buffer with non-zero bytes, so that a missing terminator is not hidden by zeros
    // already there.
    std::memset(szBase, 'x', sizeof szBase);
    ASSERT_EQ(c.bExpectOk, MakeBaseDirectory(current.c_str(), szBase));
    if (c.bExpectOk) {
        ASSERT_EQ(c.nExpectedLength, static_cast<int>(std::strlen(szBase)));
        // The directory must be copied unchanged at the front, including a final '/', which is not
        // turned into a backslash.
        EXPECT_EQ(0, current.compare(0, current.size(), szBase, current.size()));
        EXPECT_TRUE(IsZipSeparator(szBase[c.nExpectedLength - 1]));
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, MakeBaseDirectoryTest, ::testing::ValuesIn(s_baseCases));

TEST(CreateDirectoryPath, CreatesChainFromOutermostMissingWithMixedSeparators)
{
    const std::string root = ScratchDirectory();
    const std::string target = root + "\\inst\\sub/dir/";
    // With no base the target is a full path, and its trailing separator makes "dir" a level to
    // create as well.
    CreateDirectoryPath(nullptr, target.c_str());
    EXPECT_TRUE(IsDirectory(root + "\\inst"));
    EXPECT_TRUE(IsDirectory(root + "\\inst\\sub"));
    EXPECT_TRUE(IsDirectory(root + "\\inst\\sub\\dir"));
}

TEST(CreateDirectoryPath, CreatesMissingBaseButNotItsAncestors)
{
    const std::string root = ScratchDirectory();
    const std::string base = root + "\\base\\";
    // The base itself is missing but its parent exists, so one step is enough to make it.
    CreateDirectoryPath(base.c_str(), "a\\b");
    EXPECT_TRUE(IsDirectory(root + "\\base\\a\\b"));

    const std::string deepBase = root + "\\missing\\base\\";
    CreateDirectoryPath(deepBase.c_str(), "");
    // Here the parent is missing too. Had the ancestors been created, "missing" would exist.
    EXPECT_FALSE(PathExists(root + "\\missing"));
}

TEST(CreateDirectoryPath, FileOfTheSameNameCountsAsExisting)
{
    const std::string root = ScratchDirectory();
    WriteWholeFile(root + "\\taken", "a file");
    CreateDirectoryPath(nullptr, (root + "\\taken\\below").c_str());
    EXPECT_FALSE(IsDirectory(root + "\\taken"));
    // The level below fails because its parent is a file, and the call reports nothing; callers
    // see it when they open their target.
    EXPECT_FALSE(PathExists(root + "\\taken\\below"));
}

TEST(CreateDirectoryPath, LevelsThatDoNotFitAreLeftOut)
{
    const std::string root = ScratchDirectory();
    const std::string fits = root + "\\f";
    const std::string tooLong = fits + "\\" + std::string(300, 'x');
    CreateDirectoryPath(nullptr, tooLong.c_str());
    // A level that is too long does not undo or prevent the shorter ones before it.
    EXPECT_TRUE(IsDirectory(fits));
}

}  // namespace
