// DOS and Unix stamps, and the walk over the local extra field.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "zip/ZipItemInfo.h"
#include "zip/ZipTestSupport.h"
#include "zip/ZipTimeStamps.h"

namespace {

// A DOS date packs the year since 1980 in 7 bits, the month in 4 and the day in 5; the time packs
// hours in 5, minutes in 6 and half seconds in 5. 0x3A21 is 29, 1, 1, so 2009-01-01, and 0x6000 is
// hour 12. In 0xBF7D the low five bits are 29, giving 58 seconds.
TEST(DosStampToFileTime, BuildsCalendarTimeWithoutZoneAdjustment)
{
    EXPECT_EQ(UtcTicks(2009, 1, 1, 12, 0, 0), TicksOf(DosStampToFileTime(0x3A21, 0x6000)));
    // Highest fields: 2107-12-31 23:59:58.
    EXPECT_EQ(UtcTicks(2107, 12, 31, 23, 59, 58), TicksOf(DosStampToFileTime(0xFF9F, 0xBF7D)));
}

struct InvalidDosCase {
    const char* pszLabel;
    WORD date;
    WORD time;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case;
// without it the message would show the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const InvalidDosCase& c)
{
    return os << c.pszLabel;
}

// After the all-zero row, each row breaks one field and keeps the others valid, so a missing range
// check shows up alone. 0x3BA1 holds month 13 with day 1, and 0x001F holds 31 half-second units,
// or 62 seconds at midnight.
constexpr InvalidDosCase s_invalidDos[] = {
    { "all zero", 0x0000, 0x0000 },
    { "month 0", 0x3A01, 0x6000 },
    { "day 0", 0x3A20, 0x6000 },
    { "month 13", 0x3BA1, 0x6000 },
    { "hour 24", 0x3A21, 24 << 11 },
    { "62 seconds", 0x3A21, 0x001F },
};

class InvalidDosStampTest : public ::testing::TestWithParam<InvalidDosCase> {};

TEST_P(InvalidDosStampTest, GivesZeroTime)
{
    const InvalidDosCase& c = GetParam();
    EXPECT_EQ(0u, TicksOf(DosStampToFileTime(c.date, c.time)));
    // The combined form carries the date in the high word and the time in the low word.
    EXPECT_EQ(0u, TicksOf(DosStampToUtcFileTime(MAKELONG(c.time, c.date))));
}

INSTANTIATE_TEST_SUITE_P(Stamps, InvalidDosStampTest, ::testing::ValuesIn(s_invalidDos));

// The first number is the 11644473600 seconds from 1601 to 1970 in 100 ns units. The -1 case pins
// the sign: read as unsigned, it would land in 2106 instead of one second before 1970.
TEST(UnixStampToFileTime, CountsSignedSecondsFrom1970)
{
    EXPECT_EQ(116444736000000000ULL, TicksOf(UnixStampToFileTime(0)));
    EXPECT_EQ(UtcTicks(2009, 2, 13, 23, 31, 30), TicksOf(UnixStampToFileTime(1234567890)));
    EXPECT_EQ(UtcTicks(1969, 12, 31, 23, 59, 59), TicksOf(UnixStampToFileTime(-1)));
    EXPECT_EQ(UtcTicks(2038, 1, 19, 3, 14, 7), TicksOf(UnixStampToFileTime(0x7FFFFFFF)));
}

// ---- extended timestamp walk ---------------------------------------------------

struct ExtraCase {
    const char* pszLabel;
    std::vector<BYTE> field;
    LONG nWrite, nAccess, nCreation;  // expected Unix seconds; 0 keeps the DOS time
};

std::ostream& operator<<(std::ostream& os, const ExtraCase& c)
{
    return os << c.pszLabel;
}

// Builds one extra-field block: tag and length, both little-endian, then the data. A
// nDeclaredLength of 0 or more replaces the true length in the header, which is how the table
// makes blocks that lie about their size.
std::vector<BYTE> Block(WORD wTag, std::vector<BYTE> data, int nDeclaredLength = -1)
{
    const WORD wLength = static_cast<WORD>(nDeclaredLength < 0 ? data.size() : nDeclaredLength);
    std::vector<BYTE> block = { LOBYTE(wTag), HIBYTE(wTag), LOBYTE(wLength), HIBYTE(wLength) };
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

// Little-endian bytes: 1000, or 0x3E8, becomes E8 03 00 00.
std::vector<BYTE> Le32(LONG n)
{
    return { static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16), static_cast<BYTE>(n >> 24) };
}

std::vector<BYTE> Cat(std::vector<std::vector<BYTE>> parts)
{
    std::vector<BYTE> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The flags byte announces write (1), access (2) and creation (4) times, stored in that order, 4
// bytes each. A declared length of 5 covers the flags and one stamp, so only the write time
// changes even though more bytes follow. A declared 9 with 7 bytes present also yields one stamp,
// as the second has just 2 bytes. The 300-byte block needs both length bytes (0x012C). After the
// empty UT block, ignoring its zero length would read the next bytes as flags 1 and stamp 16.
const ExtraCase s_extraCases[] = {
    { "empty field", {}, 0, 0, 0 },
    { "flags 0x01", Block(0x5455, Cat({ { 0x01 }, Le32(1000) })), 1000, 0, 0 },
    { "flags 0x07 in order write, access, creation", Block(0x5455, Cat({ { 0x07 }, Le32(1), Le32(2), Le32(3) })), 1, 2, 3 },
    { "flags 0x04 only", Block(0x5455, Cat({ { 0x04 }, Le32(30) })), 0, 0, 30 },
    { "behind a 300-byte block", Cat({ Block(0xCAFE, std::vector<BYTE>(300, 0x55)), Block(0x5455, Cat({ { 0x01 }, Le32(77) })) }), 77, 0, 0 },
    { "first UT block wins", Cat({ Block(0x5455, Cat({ { 0x01 }, Le32(5) })), Block(0x5455, Cat({ { 0x01 }, Le32(6) })) }), 5, 0, 0 },
    { "flags announce three, data holds one", Block(0x5455, Cat({ { 0x07 }, Le32(11) })), 11, 0, 0 },
    { "flags announce three, data length says 5 but 13 follow", Block(0x5455, Cat({ { 0x07 }, Le32(12), Le32(13), Le32(14) }), 5), 12, 0, 0 },
    { "block runs past the field", Block(0x5455, Cat({ { 0x03 }, Le32(21), { 0x01, 0x02 } }), 9), 21, 0, 0 },
    { "UT block without data", Cat({ Block(0x5455, {}), { 0x01, 0x10, 0x00, 0x00, 0x00 } }), 0, 0, 0 },
    { "header only, no room for data", { 0x55, 0x54, 0x05, 0x00 }, 0, 0, 0 },
    { "flags byte last in field", { 0x55, 0x54, 0x05, 0x00, 0x01 }, 0, 0, 0 },
    { "other block hides a UT tag in its data", Cat({ Block(0x1234, Cat({ { 0x55, 0x54, 0x05, 0x00, 0x01 }, Le32(99) })) }), 0, 0, 0 },
};

class ExtendedTimestampTest : public ::testing::TestWithParam<ExtraCase> {};

TEST_P(ExtendedTimestampTest, ReplacesAnnouncedTimesThatFit)
{
    const ExtraCase& c = GetParam();
    ZipItemInfo info = {};
    // This starting time differs from every stamp in the table, so a field left alone can be told
    // from one that was replaced.
    const FILETIME dos = UnixStampToFileTime(500000000);
    info.writeTime = info.accessTime = info.creationTime = dos;
    // Exactly the field's bytes on the heap, so a read past its end is caught by tools.
    std::vector<BYTE> field(c.field);
    ApplyExtendedTimestamp(field.data(), field.size(), &info);
    // Since 0 stands for "unchanged", a row cannot expect a stamp of exactly 1970-01-01 00:00:00.
    auto expected = [&](LONG n) { return TicksOf(n ? UnixStampToFileTime(n) : dos); };
    EXPECT_EQ(expected(c.nWrite), TicksOf(info.writeTime));
    EXPECT_EQ(expected(c.nAccess), TicksOf(info.accessTime));
    EXPECT_EQ(expected(c.nCreation), TicksOf(info.creationTime));
}

INSTANTIATE_TEST_SUITE_P(Fields, ExtendedTimestampTest, ::testing::ValuesIn(s_extraCases));

}  // namespace
