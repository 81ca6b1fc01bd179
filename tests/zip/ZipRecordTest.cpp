// Item records of archives made by zipfile and Info-ZIP: names, attributes per
// host, times, sizes. Runs with TZ=Europe/Berlin (UTC+1 in winter).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>

#include "zip/ZipArchiveReader.h"
#include "zip/ZipTestSupport.h"
#include "zip/ZipTimeStamps.h"

namespace {

std::unique_ptr<ZipArchiveReader> Open(const char* pszFixture)
{
    std::unique_ptr<ZipArchiveReader> reader = ZipArchiveReader::OpenArchive(ZipFixture(pszFixture).c_str());
    // EXPECT, because ASSERT cannot be used in a function that returns a value. The callers
    // therefore check the pointer again with ASSERT_TRUE.
    EXPECT_TRUE(reader) << pszFixture;
    return reader;
}

// On failure the test is marked as failed and the zeroed record is returned, so the caller's
// comparisons still run on defined values.
ZipItemInfo ItemOf(ZipArchiveReader& reader, LONG index)
{
    ZipItemInfo info = {};
    EXPECT_EQ(ZIPRES_OK, reader.GetItem(index, &info)) << "item " << index;
    return info;
}

// Noon in the UTC+1 zone that these tests run in.
const ULONGLONG DOS_2009_NOON_IN_UTC = UtcTicks(2009, 1, 1, 11, 0, 0);

struct AttributeCase {
    const char* pszFixture;
    LONG index;
    const char* pszName;
    // Windows attribute bits: 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory, 0x20
    // archive.
    DWORD attributes;
};

std::ostream& operator<<(std::ostream& os, const AttributeCase& c)
{
    return os << c.pszFixture << ":" << c.pszName;
}

// For example, 0x27 is archive, system, hidden and read-only together, and "udir/" has directory
// and archive, 0x30. The two Info-ZIP files differ only in the read-only bit.
constexpr AttributeCase s_attributeCases[] = {
    { "records.zip", 0, "dos27.txt", 0x27 },
    { "records.zip", 1, "dos08.txt", 0x00 },
    { "records.zip", 6, "host7.txt", 0x03 },
    { "records.zip", 7, "host11.txt", 0x21 },
    { "records.zip", 8, "host14.txt", 0x24 },
    { "records.zip", 9, "unix-dosbits.txt", 0x20 },
    { "infozip.zip", 0, "udir/", 0x30 },
    { "infozip.zip", 1, "writable.txt", 0x20 },
    { "infozip.zip", 2, "readonly.txt", 0x21 },
};

class ItemAttributesTest : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(ItemAttributesTest, MapsHostAttributes)
{
    const AttributeCase& c = GetParam();
    auto reader = Open(c.pszFixture);
    ASSERT_TRUE(reader);
    const ZipItemInfo info = ItemOf(*reader, c.index);
    // The record reports its own index back.
    EXPECT_EQ(c.index, info.index);
    EXPECT_STREQ(c.pszName, info.name);
    EXPECT_EQ(c.attributes, info.attributes);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ItemAttributesTest, ::testing::ValuesIn(s_attributeCases));

TEST(ItemTimes, DosStampIsLocalTimeConvertedToUtcInAllThree)
{
    TIME_ZONE_INFORMATION zone;
    ::GetTimeZoneInformation(&zone);
    // Bias is UTC minus local time in minutes, so -60 means local time is one hour ahead. Any
    // other zone would shift the expected values.
    ASSERT_EQ(-60, zone.Bias) << "the test needs a zone one hour east of UTC";
    auto reader = Open("records.zip");
    ASSERT_TRUE(reader);
    const ZipItemInfo info = ItemOf(*reader, 0);
    // A DOS stamp holds a single time, which has to serve for all three fields.
    EXPECT_EQ(DOS_2009_NOON_IN_UTC, TicksOf(info.writeTime));
    EXPECT_EQ(DOS_2009_NOON_IN_UTC, TicksOf(info.accessTime));
    EXPECT_EQ(DOS_2009_NOON_IN_UTC, TicksOf(info.creationTime));
}

TEST(ItemTimes, ExtendedTimestampFlags01ReplacesOnlyWriteTime)
{
    auto reader = Open("records.zip");
    ASSERT_TRUE(reader);
    const ZipItemInfo info = ItemOf(*reader, 2);
    // This is Unix time 1234567890. The extended stamp is already in UTC, so no zone shift
    // applies, unlike the two fields below that keep the DOS time.
    EXPECT_EQ(UtcTicks(2009, 2, 13, 23, 31, 30), TicksOf(info.writeTime));
    EXPECT_EQ(DOS_2009_NOON_IN_UTC, TicksOf(info.accessTime));
    EXPECT_EQ(DOS_2009_NOON_IN_UTC, TicksOf(info.creationTime));
}

TEST(ItemTimes, ExtendedTimestampFlags07ReplacesAllInOrder)
{
    auto reader = Open("records.zip");
    ASSERT_TRUE(reader);
    const ZipItemInfo info = ItemOf(*reader, 3);
    // Three different stamps, 100,000,000 seconds apart, so that two swapped fields would be
    // noticed.
    EXPECT_EQ(TicksOf(UnixStampToFileTime(1000000000)), TicksOf(info.writeTime));
    EXPECT_EQ(TicksOf(UnixStampToFileTime(1100000000)), TicksOf(info.accessTime));
    EXPECT_EQ(TicksOf(UnixStampToFileTime(1200000000)), TicksOf(info.creationTime));
}

TEST(ItemTimes, ExtendedTimestampBehindA300ByteBlockIsFound)
{
    auto reader = Open("records.zip");
    ASSERT_TRUE(reader);
    // A block length of 300 needs both bytes of its size field. With the low byte alone, 44, the
    // search would go on inside the block and miss the stamp.
    EXPECT_EQ(TicksOf(UnixStampToFileTime(1300000000)), TicksOf(ItemOf(*reader, 4).writeTime));
}

TEST(ItemTimes, InfoZipLocalBlockGivesWriteAndAccessTime)
{
    auto reader = Open("infozip.zip");
    ASSERT_TRUE(reader);
    const ZipItemInfo info = ItemOf(*reader, 1);
    EXPECT_EQ(TicksOf(UnixStampToFileTime(1500000000)), TicksOf(info.writeTime));
    // The two times differ, so this fails if the write time is simply copied into the access time.
    EXPECT_EQ(TicksOf(UnixStampToFileTime(1400000000)), TicksOf(info.accessTime));
}

TEST(ItemTimes, InvalidDosDateGivesZeroTimes)
{
    auto reader = Open("records.zip");
    ASSERT_TRUE(reader);
    const ZipItemInfo info = ItemOf(*reader, 10);
    EXPECT_STREQ("baddate.txt", info.name);
    // ItemOf expects ZIPRES_OK, so a bad date does not make the item unreadable; it only leaves
    // all three times at zero.
    EXPECT_EQ(0u, TicksOf(info.writeTime));
    EXPECT_EQ(0u, TicksOf(info.accessTime));
    EXPECT_EQ(0u, TicksOf(info.creationTime));
}

TEST(ItemSizes, ComeFromTheCentralRecord)
{
    unsigned long nCompressed = 0, nUncompressed = 0;
    FILE* pFile = std::fopen(ZipFixture("records.sizes").c_str(), "r");
    ASSERT_NE(nullptr, pFile);
    // The expected sizes come from a text file next to the archive, compressed size first.
    ASSERT_EQ(2, std::fscanf(pFile, "%lu %lu", &nCompressed, &nUncompressed));
    std::fclose(pFile);
    // With equal sizes, a reader that mixed up the two fields would pass unnoticed.
    ASSERT_NE(nCompressed, nUncompressed);

    auto reader = Open("records.zip");
    ASSERT_TRUE(reader);
    const ZipItemInfo info = ItemOf(*reader, 5);
    EXPECT_STREQ("sizes.txt", info.name);
    EXPECT_EQ(nCompressed, info.compressedSize);
    EXPECT_EQ(nUncompressed, info.uncompressedSize);
}

TEST(ItemNames, UpTo259CharactersFitLongerNamesAreRefused)
{
    auto reader = Open("names.zip");
    ASSERT_TRUE(reader);
    const ZipItemInfo fits = ItemOf(*reader, 0);
    // The longest name accepted; with its terminating null it takes 260 characters.
    EXPECT_EQ(259u, std::strlen(fits.name));

    for (LONG index : { LONG(1), LONG(2) }) {
        ZipItemInfo info;
        std::memset(&info, 0xAB, sizeof info);
        EXPECT_EQ(ZIPRES_READ_FAILED, reader->GetItem(index, &info)) << "item " << index;
        // Still the filling byte, so the refused item left the caller's record alone.
        EXPECT_EQ(0xABABABABu, info.attributes);
    }
    // The cache still holds the last good record.
    ZipItemInfo again = {};
    // Taken after the two refusals, so the comparison below covers just the repeated query for
    // item 0.
    const LONG nReads = reader->GetCounters().nReads;
    EXPECT_EQ(ZIPRES_OK, reader->GetItem(0, &again));
    // No new read means item 0 came from the cache, which the failed items did not replace.
    EXPECT_EQ(nReads, reader->GetCounters().nReads);
    EXPECT_EQ(259u, std::strlen(again.name));
}

}  // namespace
