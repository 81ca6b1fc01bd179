// The end records and central directory of a package as the delta reads
// them from a server's tail or a kept file, before any signature has checked
// a byte: offsets and sizes that would wrap round, point outside the bytes
// given or overlap are refused, never followed.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "zip/PackageDirectory.h"

namespace {

void Put16(std::string& s, unsigned v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
void Put64(std::string& s, uint64_t v)
{
    Put32(s, static_cast<uint32_t>(v));
    Put32(s, static_cast<uint32_t>(v >> 32));
}

// A ZIP64 end record: count, directory size and offset.
std::string Zip64End(uint64_t nItems, uint64_t nSize, uint64_t nOffset)
{
    std::string s;
    Put32(s, 0x06064b50);
    Put64(s, 44);
    Put16(s, 45);
    Put16(s, 45);
    Put32(s, 0);
    Put32(s, 0);
    Put64(s, nItems);
    Put64(s, nItems);
    Put64(s, nSize);
    Put64(s, nOffset);
    return s;
}

std::string Locator(uint64_t nRecord)
{
    std::string s;
    Put32(s, 0x07064b50);
    Put32(s, 0);
    Put64(s, nRecord);
    Put32(s, 1);
    return s;
}

std::string End(unsigned nItems, uint32_t nSize, uint32_t nOffset)
{
    std::string s;
    Put32(s, 0x06054b50);
    Put32(s, 0);
    Put16(s, nItems);
    Put16(s, nItems);
    Put32(s, nSize);
    Put32(s, nOffset);
    Put16(s, 0);
    return s;
}

// One central record of an item named "a", with an extra field.
std::string Central(uint32_t nCompressed, uint32_t nOffset, const std::string& extra)
{
    std::string s;
    Put32(s, 0x02014b50);
    Put16(s, 45);
    Put16(s, 45);
    Put16(s, 0);
    Put16(s, 8);
    Put32(s, 0);
    Put32(s, 0x12345678);
    Put32(s, nCompressed);
    Put32(s, 0xFFFFFFFF);
    Put16(s, 1);
    Put16(s, static_cast<unsigned>(extra.size()));
    Put16(s, 0);
    Put16(s, 0);
    Put16(s, 0);
    Put32(s, 0);
    Put32(s, nOffset);
    s += "a";
    s += extra;
    return s;
}

std::string Zip64Extra(uint16_t nDeclared, const std::vector<uint64_t>& values)
{
    std::string s;
    Put16(s, 0x0001);
    Put16(s, nDeclared);
    for (uint64_t v : values)
        Put64(s, v);
    return s;
}

struct EndCase {
    const char* name;
    std::string tail;     // the last bytes of the file
    uint64_t nFileSize;   // the file's size as the server or the disk tells it
    PackageEndFound expected;
};

std::ostream& operator<<(std::ostream& os, const EndCase& c) { return os << c.name; }

// Packages of 4 GiB and more are only claimed here: the tail is all there is.
const uint64_t FOUR_GIB = 0x100000000ull;

std::vector<EndCase> EndCases()
{
    std::vector<EndCase> cases;
    // A ZIP64 locator whose record lies just before the end of the 64-bit
    // range: its end wraps round past the check. In a file claimed to start
    // 100 bytes short of 4 GiB before the tail, the wrapped offset points
    // into the tail, where a forged record waits.
    {
        const std::string forged = Zip64End(1, 10, 0xFFFFFFFFFFFFFFF0ull - 10);
        std::string tail(100 - 16, 'x');
        tail += forged;
        tail += Locator(0xFFFFFFFFFFFFFFF0ull);
        tail += End(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        cases.push_back({ "zip64_locator_wraps_into_the_tail", tail, FOUR_GIB - 100 + tail.size(),
                          PackageEndFound::Bad });
    }
    {
        std::string tail = Locator(0xFFFFFFFFFFFFFFC8ull) + End(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        cases.push_back({ "zip64_locator_wraps_to_zero", tail, 1 << 20, PackageEndFound::Bad });
    }
    {
        std::string tail = Locator(0xFFFFFFFFFFFFFFFFull) + End(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        cases.push_back({ "zip64_locator_at_the_last_offset", tail, 1 << 20, PackageEndFound::Bad });
    }
    {
        // The record would overlap its own locator.
        const std::string record = Zip64End(0, 0, 0);
        std::string tail = record + Locator(10) + End(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        cases.push_back({ "zip64_record_overlaps_the_locator", tail, tail.size(), PackageEndFound::Bad });
    }
    {
        // A directory whose size wraps round to end where the end records start.
        const std::string record = Zip64End(1, 0xFFFFFFFFFFFFFF00ull, 0x100);
        std::string tail = record + Locator(0) + End(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        cases.push_back({ "zip64_directory_size_wraps", tail, tail.size(), PackageEndFound::Bad });
    }
    {
        const std::string record = Zip64End(1, 10, 0xFFFFFFFFFFFFFFF6ull);
        std::string tail = record + Locator(0) + End(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        cases.push_back({ "zip64_directory_offset_wraps", tail, tail.size(), PackageEndFound::Bad });
    }
    {
        std::string tail = End(1, 0xFFFFFFF0, 0x20);
        cases.push_back({ "directory_larger_than_the_file", tail, tail.size(), PackageEndFound::Bad });
    }
    {
        std::string tail = End(0, 0, 0);
        cases.push_back({ "empty_package", tail, tail.size(), PackageEndFound::Found });
    }
    {
        std::string tail = "PK" + End(0, 0, 0);
        tail.resize(tail.size() - 2);  // the comment's length runs past the end
        Put16(tail, 5);
        cases.push_back({ "comment_past_the_end", tail, tail.size(), PackageEndFound::Bad });
    }
    return cases;
}

class PackageEndRecordsTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(PackageEndRecordsTest, RefusesWhatPointsOutsideTheFile)
{
    const EndCase& c = GetParam();
    // The tail is copied to a buffer of its own size, so that a read past
    // either end is a read outside it.
    std::vector<char> tail(c.tail.begin(), c.tail.end());
    CPackageEndRecords end;
    ULONGLONG nNeedFrom = 0;
    const PackageEndFound found = FindPackageEndRecords(tail.data(), tail.size(), c.nFileSize, end, nNeedFrom);
    EXPECT_EQ(static_cast<int>(c.expected), static_cast<int>(found))
        << "directory at " << end.nDirectoryOffset << ", " << end.nDirectorySize << " bytes, need from "
        << nNeedFrom;
    if (found == PackageEndFound::NeedEarlierBytes) {
        EXPECT_LT(nNeedFrom, c.nFileSize - c.tail.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageEndRecordsTest, ::testing::ValuesIn(EndCases()),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

struct DirectoryCase {
    const char* name;
    std::string directory;
    uint64_t nItems;
    bool bExpected;
};

std::ostream& operator<<(std::ostream& os, const DirectoryCase& c) { return os << c.name; }

std::vector<DirectoryCase> DirectoryCases()
{
    std::vector<DirectoryCase> cases;
    cases.push_back({ "zip64_sizes", Central(0xFFFFFFFF, 0, Zip64Extra(16, { 100, 90 })), 1, true });
    cases.push_back({ "zip64_extra_shorter_than_its_values", Central(0xFFFFFFFF, 0, Zip64Extra(8, { 100 })), 1,
                      false });
    {
        std::string extra = Zip64Extra(16, { 100, 90 });
        extra[2] = '\xF0';  // declares more than the record holds
        extra[3] = '\xFF';
        cases.push_back({ "zip64_extra_past_the_record", Central(0xFFFFFFFF, 0, extra), 1, false });
    }
    cases.push_back({ "local_header_at_the_directory", Central(10, 0x40, Zip64Extra(8, { 100 })), 1, false });
    cases.push_back({ "count_differs", Central(10, 0, Zip64Extra(8, { 100 })), 2, false });
    {
        std::string record = Central(10, 0, Zip64Extra(8, { 100 }));
        record.resize(record.size() - 3);  // the name and extra field run past the directory
        cases.push_back({ "record_past_the_directory", record, 1, false });
    }
    return cases;
}

class PackageDirectoryTest : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(PackageDirectoryTest, ReadsOnlyWhatTheRecordsHold)
{
    const DirectoryCase& c = GetParam();
    // 0x40 bytes of items, then the directory.
    std::vector<char> data(0x40, '\0');
    data.insert(data.end(), c.directory.begin(), c.directory.end());
    CPackageEndRecords end;
    end.nDirectoryOffset = 0x40;
    end.nDirectorySize = c.directory.size();
    end.nItems = c.nItems;
    std::vector<CPackageItem> items;
    EXPECT_EQ(c.bExpected, ReadPackageDirectory(data.data(), data.size(), 0, end, items));
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageDirectoryTest, ::testing::ValuesIn(DirectoryCases()),
                         [](const ::testing::TestParamInfo<DirectoryCase>& info) { return info.param.name; });

// A directory that claims more bytes than were given, by a size that wraps
// round when added to its offset.
TEST(PackageDirectoryBoundsTest, SizeThatWrapsIsRefused)
{
    std::vector<char> data(256, '\0');
    CPackageEndRecords end;
    end.nDirectoryOffset = 0x10;
    end.nDirectorySize = 0xFFFFFFFFFFFFFFF8ull;
    end.nItems = 0;
    std::vector<CPackageItem> items;
    EXPECT_FALSE(ReadPackageDirectory(data.data(), data.size(), 0, end, items));
}

}  // namespace
