// Damaged and encrypted items: what reaches the disk and which code comes back.
#include <gtest/gtest.h>

#include <cstring>

#include "zip/ZipArchiveReader.h"
#include "zip/ZipTestSupport.h"

namespace {

// Opens archives with damaged or encrypted items and checks both the result code and what is left
// on disk. Each test calls Open first, which sets the scratch directory and the reader that the
// test then uses by item index. How much remains depends on when the fault shows: nothing for a
// bad header, an empty file for a wrong password, the finished passes for corrupt data.
class DamagedItemTest : public ::testing::Test {
protected:
    void Open(const char* pszFixture)
    {
        m_scratch = ScratchDirectory();
        m_reader = ZipArchiveReader::OpenArchive(ZipFixture(pszFixture).c_str());
        // A fatal failure only leaves Open, so callers wrap it in ASSERT_NO_FATAL_FAILURE to keep
        // from using a null reader.
        ASSERT_TRUE(m_reader);
    }

    std::string m_scratch;
    std::unique_ptr<ZipArchiveReader> m_reader;
};

TEST_F(DamagedItemTest, DisagreeingLocalHeaderWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open("damage.zip"));
    ZipItemInfo info;
    // The fill pattern shows whether a failing GetItem touched the struct: four bytes of 0xAB read
    // back as 0xABABABAB.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(ZIPRES_BAD_LOCAL_HEADER, m_reader->GetItem(0, &info));
    EXPECT_EQ(0xABABABABu, info.attributes);
    EXPECT_EQ(ZIPRES_BAD_LOCAL_HEADER, m_reader->ExtractItem(0, (m_scratch + "\\sub\\bad.txt").c_str()));
    // Not even the parent folder may appear, so the header has to be checked before any folder is
    // made.
    EXPECT_FALSE(PathExists(m_scratch + "\\sub"));
}

TEST_F(DamagedItemTest, Method12IsRefused)
{
    ASSERT_NO_FATAL_FAILURE(Open("damage.zip"));
    ZipItemInfo info = {};
    EXPECT_EQ(ZIPRES_BAD_LOCAL_HEADER, m_reader->GetItem(1, &info));
    EXPECT_EQ(ZIPRES_BAD_LOCAL_HEADER, m_reader->ExtractItem(1, (m_scratch + "\\m12.txt").c_str()));
    EXPECT_FALSE(PathExists(m_scratch + "\\m12.txt"));
}

TEST_F(DamagedItemTest, CorruptDeflateKeepsPassesBeforeTheFailingOne)
{
    ASSERT_NO_FATAL_FAILURE(Open("damage.zip"));
    const std::string target = m_scratch + "\\corrupt.bin";
    EXPECT_EQ(ZIPRES_UNPACK_FAILED, m_reader->ExtractItem(2, target.c_str()));
    // 40000 good bytes: two full passes are written, the third pass fails with
    // the block of reserved type and its 7232 bytes are dropped.
    const std::string expected = ReadWholeFile(ZipFixture("corrupt.expected"));
    const std::string written = ReadWholeFile(target);
    // Two passes of 16384 bytes each.
    EXPECT_EQ(32768u, written.size());
    EXPECT_TRUE(written == expected.substr(0, 32768));
    // The next item is unaffected.
    EXPECT_EQ(ZIPRES_OK, m_reader->ExtractItem(3, (m_scratch + "\\after.txt").c_str()));
    EXPECT_EQ("still fine", ReadWholeFile(m_scratch + "\\after.txt"));
}

TEST_F(DamagedItemTest, RealPasswordGivesWrongPasswordAndEmptyFile)
{
    ASSERT_NO_FATAL_FAILURE(Open("password.zip"));
    const std::string target = m_scratch + "\\secret.txt";
    EXPECT_EQ(ZIPRES_WRONG_PASSWORD, m_reader->ExtractItem(0, target.c_str()));
    // The target is created before the password is checked, so it stays behind with no content.
    EXPECT_TRUE(PathExists(target));
    EXPECT_EQ(0u, FileSizeOf(target));
}

TEST_F(DamagedItemTest, EmptyPasswordItemsPassTheCheckByCrcAndByTime)
{
    ASSERT_NO_FATAL_FAILURE(Open("emptypassword.zip"));
    const std::string expected = ReadWholeFile(ZipFixture("emptypassword.expected"));
    // One item's password check byte comes from the CRC, the other's from the file time; both must
    // decrypt to the same text.
    for (LONG index : { LONG(0), LONG(1) }) {
        const std::string target = m_scratch + "\\plain" + std::to_string(index) + ".txt";
        EXPECT_EQ(ZIPRES_OK, m_reader->ExtractItem(index, target.c_str())) << index;
        EXPECT_TRUE(ReadWholeFile(target) == expected) << index;
    }
}

}  // namespace
