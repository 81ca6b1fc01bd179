// Opening and closing archives, the count query, bad indexes, the cache and
// forward-only positioning.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "zip/ZipArchiveReader.h"
#include "zip/ZipTestSupport.h"

namespace {

// Gives an empty pointer when the archive cannot be opened, which the tests check before using it.
std::unique_ptr<ZipArchiveReader> Open(const std::string& path)
{
    return ZipArchiveReader::OpenArchive(path.c_str());
}

// A record filled with a recognisable byte, so a test can tell whether a call wrote to it at all.
ZipItemInfo Filled()
{
    ZipItemInfo info;
    std::memset(&info, 0xAB, sizeof info);
    return info;
}

bool SameBytes(const ZipItemInfo& a, const ZipItemInfo& b)
{
    // Compares the whole struct, including the part of the name buffer behind the terminating
    // null, so stale bytes there count as a difference.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(OpenArchive, CapturesCurrentDirectoryAsBaseWithSeparator)
{
    const std::string scratch = ScratchDirectory();
    // Has to be in force before Open, since the base is fixed when the archive is opened.
    CCurrentDirectoryScope cwd(scratch);
    auto reader = Open(ZipFixture("many.zip"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(scratch + "\\", reader->GetBaseDirectory());
}

TEST(OpenArchive, MissingFileGivesNoReader)
{
    EXPECT_FALSE(Open(ScratchDirectory() + "\\missing.zip"));
}

TEST(OpenArchive, NonZipGivesNoReaderAndLeavesFileClosed)
{
    const std::string path = ScratchDirectory() + "\\notzip.zip";
    // Works on a copy because the test deletes the file at the end.
    ASSERT_TRUE(::CopyFileA(ZipFixture("notzip.zip").c_str(), path.c_str(), FALSE));
    EXPECT_FALSE(Open(path));
    // Deleting fails while a handle is open that does not share deletion, so success shows that
    // the rejected archive was closed again.
    EXPECT_TRUE(::DeleteFileA(path.c_str())) << ::GetLastError();
}

TEST(OpenArchive, FileLockedAgainstReadingGivesNoReader)
{
    const std::string path = ScratchDirectory() + "\\locked.zip";
    ASSERT_TRUE(::CopyFileA(ZipFixture("many.zip").c_str(), path.c_str(), FALSE));
    // Share mode 0 shuts out every other open, including the reader's attempt to read.
    HANDLE hLock = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hLock);
    EXPECT_FALSE(Open(path));
    ::CloseHandle(hLock);
}

TEST(OpenArchive, ArchiveIsSharedForReadingOnlyUntilClose)
{
    const std::string path = ScratchDirectory() + "\\shared.zip";
    ASSERT_TRUE(::CopyFileA(ZipFixture("many.zip").c_str(), path.c_str(), FALSE));
    auto reader = Open(path);
    ASSERT_TRUE(reader);

    HANDLE hReader = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, hReader);
    ::CloseHandle(hReader);
    // Shares both reading and writing itself, so a refusal can come only from the share mode the
    // archive reader chose.
    HANDLE hWriter = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, hWriter);
    if (hWriter != INVALID_HANDLE_VALUE)
        ::CloseHandle(hWriter);

    EXPECT_EQ(ZIPRES_OK, reader->Close());
    // Succeeds only once Close has released the file, although the reader object still exists.
    EXPECT_TRUE(::DeleteFileA(path.c_str())) << ::GetLastError();
}

TEST(OpenArchive, EmptyArchiveOpensWithCountZero)
{
    auto reader = Open(ZipFixture("empty.zip"));
    ASSERT_TRUE(reader);
    ZipItemInfo count = Filled();
    EXPECT_EQ(ZIPRES_OK, reader->GetItem(-1, &count));
    EXPECT_EQ(0, count.index);
    ZipItemInfo item = Filled();
    // With no items even index 0 is out of range.
    EXPECT_EQ(ZIPRES_BAD_INDEX, reader->GetItem(0, &item));
    EXPECT_EQ(ZIPRES_BAD_INDEX, reader->ExtractItem(0, "never.txt"));
}

TEST(GetItem, CountQueryFillsCountAndZeroes)
{
    auto reader = Open(ZipFixture("many.zip"));
    ASSERT_TRUE(reader);
    ZipItemInfo count = Filled();
    EXPECT_EQ(ZIPRES_OK, reader->GetItem(-1, &count));
    // The index field carries the count and all the other bytes must be zero, so the 0xAB filling
    // has to be overwritten completely.
    ZipItemInfo expected = {};
    expected.index = 8;
    EXPECT_TRUE(SameBytes(expected, count));
}

TEST(GetItem, IndexesOutOfRangeChangeNothing)
{
    auto reader = Open(ZipFixture("many.zip"));
    ASSERT_TRUE(reader);
    // Valid indexes are 0 to 7. The list takes the first one beyond, the one just below the count
    // query's -1, and the lowest LONG.
    for (LONG index : { LONG(-2), LONG(8), LONG(9), LONG_MIN }) {
        ZipItemInfo info = Filled();
        EXPECT_EQ(ZIPRES_BAD_INDEX, reader->GetItem(index, &info)) << index;
        EXPECT_TRUE(SameBytes(Filled(), info)) << index;
        EXPECT_EQ(ZIPRES_BAD_INDEX, reader->ExtractItem(index, "never.txt")) << index;
    }
    // -1 means the count in GetItem only; there is nothing to extract for it.
    EXPECT_EQ(ZIPRES_BAD_INDEX, reader->ExtractItem(-1, "never.txt"));
    EXPECT_FALSE(PathExists("never.txt"));
}

TEST(GetItem, CountQueryKeepsCacheAndCachedItemTouchesNoFile)
{
    auto reader = Open(ZipFixture("many.zip"));
    ASSERT_TRUE(reader);
    ZipItemInfo first = {};
    ASSERT_EQ(ZIPRES_OK, reader->GetItem(3, &first));
    EXPECT_STREQ("f3.txt", first.name);
    // A copy of the counters, taken after item 3 was loaded, so the differences below belong to
    // the two later calls.
    const ZipReaderCounters before = reader->GetCounters();

    ZipItemInfo count = {};
    ASSERT_EQ(ZIPRES_OK, reader->GetItem(-1, &count));
    ZipItemInfo again = Filled();
    ASSERT_EQ(ZIPRES_OK, reader->GetItem(3, &again));
    EXPECT_TRUE(SameBytes(first, again));

    const ZipReaderCounters after = reader->GetCounters();
    // Neither the count query nor the repeated item may read, seek or step; had the count query
    // dropped the cached record, item 3 would have to be read again.
    EXPECT_EQ(before.nReads, after.nReads);
    EXPECT_EQ(before.nSeeks, after.nSeeks);
    EXPECT_EQ(before.nSteps, after.nSteps);
}

TEST(GetItem, SmallerIndexRewindsThenStepsForward)
{
    auto reader = Open(ZipFixture("many.zip"));
    ASSERT_TRUE(reader);
    ZipItemInfo info = {};
    ASSERT_EQ(ZIPRES_OK, reader->GetItem(5, &info));
    EXPECT_STREQ("f5.txt", info.name);
    EXPECT_EQ(0, reader->GetCounters().nRewinds);
    // A new reader stands at item 0, so reaching item 5 takes five steps.
    EXPECT_EQ(5, reader->GetCounters().nSteps);

    ASSERT_EQ(ZIPRES_OK, reader->GetItem(2, &info));
    EXPECT_STREQ("f2.txt", info.name);
    EXPECT_EQ(1, reader->GetCounters().nRewinds);
    // The counters add up: five steps before, then a rewind to item 0 and two steps to item 2.
    EXPECT_EQ(7, reader->GetCounters().nSteps);
}

TEST(GetItem, RisingWalkWithExtractionStepsOncePerItem)
{
    // Stays in force for the whole test, because both the extraction and ReadWholeFile use the
    // bare item name.
    CCurrentDirectoryScope cwd(ScratchDirectory());
    auto reader = Open(ZipFixture("many.zip"));
    ASSERT_TRUE(reader);
    for (LONG i = 0; i < 8; ++i) {
        ZipItemInfo info = {};
        ASSERT_EQ(ZIPRES_OK, reader->GetItem(i, &info));
        ASSERT_EQ(ZIPRES_OK, reader->ExtractItem(i, info.name));
        EXPECT_EQ("item " + std::to_string(i), ReadWholeFile(info.name));
    }
    EXPECT_EQ(0, reader->GetCounters().nRewinds);
    // Eight items need seven moves between them; extracting the item just queried adds none.
    EXPECT_EQ(7, reader->GetCounters().nSteps);
    // The whole archive fits one cached block: the many small reads of the
    // records and the data take a single read of the file.
    EXPECT_GT(reader->GetCounters().nReads, 50);
    EXPECT_EQ(1, reader->GetCounters().nFileReads);
}

TEST(GetItem, DamagedCentralRecordFailsOnlyItemsBehindIt)
{
    auto reader = Open(ZipFixture("badcentral.zip"));
    ASSERT_TRUE(reader);
    ZipItemInfo info = {};
    ASSERT_EQ(ZIPRES_OK, reader->GetItem(2, &info));
    ZipItemInfo untouched = Filled();
    // Records can be reached only by walking through those before them, so the damage also blocks
    // the items that follow.
    EXPECT_EQ(ZIPRES_READ_FAILED, reader->GetItem(4, &untouched));
    EXPECT_TRUE(SameBytes(Filled(), untouched));
    // Extraction has to find the record first and so fails in the same way.
    EXPECT_EQ(ZIPRES_READ_FAILED, reader->ExtractItem(5, "never.txt"));

    // The reader stays usable: it starts over from the first item.
    ASSERT_EQ(ZIPRES_OK, reader->GetItem(1, &info));
    EXPECT_STREQ("f1.txt", info.name);
    ZipItemInfo count = {};
    ASSERT_EQ(ZIPRES_OK, reader->GetItem(-1, &count));
    // The count still includes the items that cannot be reached, so a caller must expect GetItem
    // to fail below it.
    EXPECT_EQ(6, count.index);
}

TEST(Close, AfterCloseNoItemIsReachable)
{
    auto reader = Open(ZipFixture("many.zip"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(ZIPRES_OK, reader->Close());
    ZipItemInfo info = {};
    // Index 0 was valid before Close; a closed reader answers as if it held no items.
    EXPECT_EQ(ZIPRES_BAD_INDEX, reader->GetItem(0, &info));
}

}  // namespace
