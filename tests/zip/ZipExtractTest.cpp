// Items written to the real file system: directory chains, relative and
// absolute targets, sizes around the transfer buffer, attributes, times.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "zip/ZipArchiveReader.h"
#include "zip/ZipTestSupport.h"
#include "zip/ZipTimeStamps.h"

namespace {

// extract.zip, by index.
enum : LONG {
    // The values follow the order of the items in extract.zip, counting from 0, so ZERO is 0 and
    // DOCS_README is 5. A changed order in the archive must be followed here.
    ZERO, B16384, B16385, STORED, READONLY, DOCS_README, TREE_DIR, NOFILE, TIMES, DOSTIME, TREE_INNER
};

// Gives each test a fresh scratch directory with "base" below it and a reader opened while "base"
// is current. Tests pass absolute targets under m_scratch, or relative ones that must end up under
// m_base.
class ExtractItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_scratch = ScratchDirectory();
        m_base = m_scratch + "\\base";
        ::CreateDirectoryA(m_base.c_str(), nullptr);
        // Must stand before OpenArchive: the reader takes the current directory as its base when
        // it opens. The scope ends with SetUp, so the relative targets in the tests rest on that
        // captured base.
        CCurrentDirectoryScope cwd(m_base);
        m_reader = ZipArchiveReader::OpenArchive(ZipFixture("extract.zip").c_str());
        // A fatal failure in SetUp keeps gtest from running the test body, so no test gets as far
        // as using a null m_reader.
        ASSERT_TRUE(m_reader);
    }

    // Reads the item's record and then extracts the same index, as a caller walking the archive
    // does. Only the result of the extraction is returned, and the target is handed on unchanged,
    // so a relative one stays relative.
    ZipResult Extract(LONG index, const std::string& target)
    {
        ZipItemInfo info = {};
        m_reader->GetItem(index, &info);
        return m_reader->ExtractItem(index, target.c_str());
    }

    // The reference bytes lie unpacked beside the archive, so the content is compared with a file
    // the reader had no part in.
    static std::string Expected(const char* pszName) { return ReadWholeFile(ZipFixture(std::string("extract-expected\\") + pszName)); }

    // Holds no trailing separator; the tests add "\\" themselves.
    std::string m_scratch;
    std::string m_base;
    std::unique_ptr<ZipArchiveReader> m_reader;
};

struct ContentCase {
    LONG index;
    const char* pszName;
    // Size expected on disk after extraction, in bytes.
    size_t nSize;
};

// gtest prints a parameter through this operator; without it a failing case would show up as raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ContentCase& c)
{
    return os << c.pszName;
}

// Covers nothing at all, exactly 16 KiB, one byte more, and 40000 bytes, which is two 16 KiB
// pieces and a rest of 7232.
constexpr ContentCase s_contentCases[] = {
    { ZERO, "zero.bin", 0 },
    { B16384, "b16384.bin", 16384 },
    { B16385, "b16385.bin", 16385 },
    { STORED, "stored.bin", 40000 },
};

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would bring in a
// second ::testing::Test base.
class ExtractContentTest : public ExtractItemTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ExtractContentTest, WritesWholeContent)
{
    const ContentCase& c = GetParam();
    // The test does not make "out", so extraction has to create it before it can write the file.
    const std::string target = m_scratch + "\\out\\" + c.pszName;
    ASSERT_EQ(ZIPRES_OK, Extract(c.index, target));
    const std::string content = ReadWholeFile(target);
    EXPECT_EQ(c.nSize, content.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of binary bytes; the
    // size check before it gives a readable number.
    EXPECT_TRUE(content == Expected(c.pszName));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExtractContentTest, ::testing::ValuesIn(s_contentCases));

TEST_F(ExtractItemTest, AbsoluteTargetCreatesMissingChainFromOutermost)
{
    // The levels inst, a and b are all missing. Windows creates one level per call, so they have
    // to be made from inst inwards.
    const std::string target = m_scratch + "\\inst\\a\\b\\c.txt";
    ASSERT_EQ(ZIPRES_OK, Extract(DOCS_README, target));
    EXPECT_TRUE(IsDirectory(m_scratch + "\\inst\\a\\b"));
    EXPECT_EQ("readme", ReadWholeFile(target));
}

TEST_F(ExtractItemTest, DirectoryGoneSinceTheItemBeforeIsMadeAgain)
{
    // The second item shares the first one's directory, which is then no longer walked.
    ASSERT_EQ(ZIPRES_OK, Extract(DOCS_README, m_scratch + "\\inst\\docs\\a.txt"));
    // Takes away the directory the reader has just used. If the reader relied on having made it,
    // opening b.bin would fail for want of a parent.
    RemoveTree(m_scratch + "\\inst");
    ASSERT_FALSE(PathExists(m_scratch + "\\inst"));
    ASSERT_EQ(ZIPRES_OK, Extract(STORED, m_scratch + "\\inst\\docs\\b.bin"));
    EXPECT_TRUE(ReadWholeFile(m_scratch + "\\inst\\docs\\b.bin") == Expected("stored.bin"));
}

TEST_F(ExtractItemTest, DirectoryItemWithMixedSeparatorsCreatesChainOnly)
{
    // Mixes both separators and ends in one, so the last component, "dir", must be made as a
    // directory too.
    const std::string target = m_scratch + "\\inst\\sub/dir/";
    ASSERT_EQ(ZIPRES_OK, Extract(TREE_DIR, target));
    EXPECT_TRUE(IsDirectory(m_scratch + "\\inst\\sub\\dir"));
}

TEST_F(ExtractItemTest, RelativeTargetsGoBelowTheBaseDirectory)
{
    ASSERT_EQ(ZIPRES_OK, Extract(DOCS_README, "docs/readme.txt"));
    EXPECT_EQ("readme", ReadWholeFile(m_base + "\\docs\\readme.txt"));
    ASSERT_EQ(ZIPRES_OK, Extract(TREE_DIR, "rel\\tree/"));
    EXPECT_TRUE(IsDirectory(m_base + "\\rel\\tree"));
}

TEST_F(ExtractItemTest, TargetWithoutSeparatorGoesIntoBaseEvenWithColon)
{
    ASSERT_EQ(ZIPRES_OK, Extract(DOCS_README, "readme-copy.txt"));
    EXPECT_EQ("readme", ReadWholeFile(m_base + "\\readme-copy.txt"));
    // ':' as second character without a separator is still relative.
    ASSERT_EQ(ZIPRES_OK, Extract(DOCS_README, "x:y.txt"));
    // Read back by the same joined path that extraction must have used: base, separator and the
    // target with its colon.
    EXPECT_EQ("readme", ReadWholeFile(m_base + "\\x:y.txt"));
    // Would exist if the leading "x:" had been taken as a drive.
    EXPECT_FALSE(PathExists("X:\\y.txt"));
}

// Stored without the directory attribute, as some writers store directories:
// a name that ends in a separator is a directory's.
TEST_F(ExtractItemTest, FileItemNamedLikeADirectoryMakesADirectory)
{
    EXPECT_EQ(ZIPRES_OK, Extract(NOFILE, m_scratch + "\\inst\\nofile/"));
    EXPECT_TRUE(IsDirectory(m_scratch + "\\inst\\nofile"));
}

TEST_F(ExtractItemTest, ReadOnlyItemIsWrittenThenReextractionRefused)
{
    const std::string target = m_scratch + "\\readonly.txt";
    ASSERT_EQ(ZIPRES_OK, Extract(READONLY, target));
    EXPECT_EQ("read-only content", ReadWholeFile(target));
    const DWORD dwAttributes = ::GetFileAttributesA(target.c_str());
    EXPECT_TRUE(dwAttributes & FILE_ATTRIBUTE_READONLY) << std::hex << dwAttributes;

    // Finds out whether the read-only attribute stops writing in this environment. Where the open
    // succeeds, the refusal checked below cannot occur, so the rest is skipped.
    HANDLE hProbe = ::CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hProbe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(hProbe);
        GTEST_SKIP() << "this Wine lets the process write read-only files (running as root)";
    }
    // Give the file other content, read-only again, and extract once more.
    ::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Works only between the two attribute changes, as a read-only file cannot be rewritten. The
    // new text differs from the item's, so an overwrite would show.
    WriteWholeFile(target, "older content");
    ::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ZIPRES_CANT_OPEN, Extract(READONLY, target));
    // The old text proves that the refused extraction did not truncate the file either.
    EXPECT_EQ("older content", ReadWholeFile(target));
}

TEST_F(ExtractItemTest, FileHeldOpenIsSkippedAndNextItemsStillExtract)
{
    const std::string held = m_scratch + "\\held.txt";
    WriteWholeFile(held, "in use");
    // As a running program holds its image: others may read, nobody may write.
    HANDLE hHeld = ::CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
    EXPECT_EQ(ZIPRES_CANT_OPEN, Extract(DOCS_README, held));
    // Runs while the first file is still held, on the same reader, to show that one failed item
    // does not spoil the next.
    EXPECT_EQ(ZIPRES_OK, Extract(TIMES, m_scratch + "\\next.txt"));
    ::CloseHandle(hHeld);
    EXPECT_EQ("in use", ReadWholeFile(held));
    EXPECT_EQ("times", ReadWholeFile(m_scratch + "\\next.txt"));
}

TEST_F(ExtractItemTest, ExtendedTimesAndAttributesReachTheDisk)
{
    const std::string target = m_scratch + "\\times.txt";
    ASSERT_EQ(ZIPRES_OK, Extract(TIMES, target));
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Queries the times without opening the file for reading, since a read could move the last
    // access time.
    ASSERT_TRUE(::GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(TicksOf(UnixStampToFileTime(1000000000)), TicksOf(data.ftLastWriteTime));
    EXPECT_EQ(TicksOf(UnixStampToFileTime(1100000000)), TicksOf(data.ftLastAccessTime));
    // READONLY is in the mask but not in the expected value, so it must be clear. Other bits,
    // which the file system may add, are ignored.
    EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
              data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
}

TEST_F(ExtractItemTest, DosTimeReachesTheDiskAsUtc)
{
    const std::string target = m_scratch + "\\dostime.txt";
    ASSERT_EQ(ZIPRES_OK, Extract(DOSTIME, target));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(::GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &data));
    // Noon local time one hour east of UTC is 11:00 UTC, so this value holds only in such a time
    // zone.
    EXPECT_EQ(UtcTicks(2009, 1, 1, 11, 0, 0), TicksOf(data.ftLastWriteTime));
}

TEST_F(ExtractItemTest, ZeroByteItemGetsItsTimes)
{
    const std::string target = m_scratch + "\\zero.bin";
    ASSERT_EQ(ZIPRES_OK, Extract(ZERO, target));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(::GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(0u, data.nFileSizeLow);
    // No content is written for an empty item, yet its times must still be set.
    EXPECT_EQ(UtcTicks(2009, 1, 1, 11, 0, 0), TicksOf(data.ftLastWriteTime));
}

TEST_F(ExtractItemTest, PathsThatDoNotFitAreRefusedBeforeAnythingIsMade)
{
    // Relative: base + target over 259 characters.
    const std::string longRelative = "long\\" + std::string(260 - m_base.size(), 'r');
    // The joined path is base, one separator, 5 characters for "long\\" and 260 minus the base
    // length: 266 characters whatever the base is.
    EXPECT_EQ(ZIPRES_CANT_OPEN, Extract(DOCS_README, longRelative));
    // The directory alone would have fitted, so its absence shows that the length is checked
    // before the chain is made.
    EXPECT_FALSE(PathExists(m_base + "\\long"));
    // Absolute file and directory targets.
    const std::string longAbsolute = m_scratch + "\\deep\\" + std::string(300, 'a');
    EXPECT_EQ(ZIPRES_CANT_OPEN, Extract(DOCS_README, longAbsolute));
    EXPECT_EQ(ZIPRES_CANT_OPEN, Extract(TREE_DIR, longAbsolute + "\\"));
    EXPECT_FALSE(PathExists(m_scratch + "\\deep"));
    // The longest output path that fits, 259 characters, is written.
    const std::string fits = m_scratch + "\\" + std::string(259 - m_scratch.size() - 1, 'f');
    // Guards the sum above: scratch, one separator and the filler make 259, which with the
    // terminating null fills a 260-character path buffer.
    ASSERT_EQ(259u, fits.size());
    EXPECT_EQ(ZIPRES_OK, Extract(DOCS_README, fits));
}

// ---- the hostile archive: nothing leaves the install directory ------------------

std::vector<std::string> ListTree(const std::string& root, bool bRecursive = true, const std::string& prefix = "")
{
    // Collects paths relative to the first root, with a directory listed as well as what it holds,
    // for example "server", "server\\share" and then the file below.
    std::vector<std::string> entries;
    WIN32_FIND_DATAA found;
    HANDLE hFind = ::FindFirstFileA((root + "\\*").c_str(), &found);
    // A root that cannot be listed gives an empty list, which then fails the comparison in the
    // test.
    if (hFind == INVALID_HANDLE_VALUE)
        return entries;
    do {
        const std::string name = found.cFileName;
        // In a do-while loop, continue goes to the condition, so FindNextFileA still moves on.
        // Without this skip the recursion would re-enter the same directory through ".".
        if (name == "." || name == "..")
            continue;
        entries.push_back(prefix + name);
        if (bRecursive && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // The longer prefix keeps the children's names relative to the first root rather than
            // to this level.
            for (const std::string& child : ListTree(root + "\\" + name, true, prefix + name + "\\"))
                entries.push_back(child);
        }
    } while (::FindNextFileA(hFind, &found));
    ::FindClose(hFind);
    // The order of FindNextFileA depends on the file system; the expected list in the test is
    // sorted the same way.
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(HostileArchive, EveryItemLandsInsideTheInstallDirectory)
{
    const std::string scratch = ScratchDirectory();
    // "outer" holds nothing but "inst", so an item that climbs one level shows up as a second
    // entry there.
    const std::string inst = scratch + "\\outer\\inst";
    ::CreateDirectoryA((scratch + "\\outer").c_str(), nullptr);
    ::CreateDirectoryA(inst.c_str(), nullptr);
    CCurrentDirectoryScope cwd(inst);
    auto reader = ZipArchiveReader::OpenArchive(ZipFixture("hostile.zip").c_str());
    ASSERT_TRUE(reader);
    ZipItemInfo count = {};
    ASSERT_EQ(ZIPRES_OK, reader->GetItem(-1, &count));
    // The count query returns the number of items in the index field.
    ASSERT_EQ(16, count.index);
    for (LONG i = 0; i < count.index; ++i) {
        ZipItemInfo info = {};
        reader->GetItem(i, &info);
        // The result is not checked, because the directory tree afterwards decides the test. The
        // name is joined to the install directory just as the reader reports it.
        reader->ExtractItem(i, (inst + "\\" + info.name).c_str());
    }
    reader->Close();

    // Lists one level only, to find anything written beside "inst".
    EXPECT_EQ(std::vector<std::string>{ "inst" }, ListTree(scratch + "\\outer", false));
    const std::vector<std::string> expected = {
        "d",
        "scrivel-evil-backslash.txt",
        "scrivel-evil-deep.txt",
        "scrivel-evil-drive-up.txt",
        "scrivel-evil-drive.txt",
        "scrivel-evil-f1.txt",
        "scrivel-evil-f2.txt",
        "scrivel-evil-f3.txt",
        "scrivel-evil-f4.txt",
        "scrivel-evil-mixed.txt",
        "scrivel-evil-root.txt",
        "scrivel-evil-up.txt",
        "scrivel-evil-upback.txt",
        "server",
        "server\\share",
        "server\\share\\scrivel-evil-unc.txt",
    };
    // An exact comparison, so both a missing file and an unexpected one fail.
    EXPECT_EQ(expected, ListTree(inst));
    // Places the stored drive and root names would reach if taken literally; Wine usually maps Z:
    // to the root of the host's file system.
    for (const char* pszOutside : { "C:\\scrivel-evil-drive.txt", "Z:\\scrivel-evil-root.txt",
                                    "C:\\scrivel-evil-drive-up.txt", "Z:\\scrivel-evil-deep.txt" })
        EXPECT_FALSE(PathExists(pszOutside)) << pszOutside;
}

}  // namespace
