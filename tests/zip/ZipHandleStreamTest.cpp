// The archive stream's cached reads: every read at every position gives the
// file's own bytes, across block edges, past the end and after any move.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "zip/ScopedFileHandle.h"
#include "zip/ZipHandleStream.h"
#include "zip/ZipTestSupport.h"

namespace {

// Signed, so that expressions such as -(BLOCK + 2) give negative distances instead of wrapping
// round.
constexpr LONGLONG BLOCK = ZIP_STREAM_BLOCK_SIZE;
// Five whole blocks and a partial sixth: more than the four that the cache holds, and an end that
// is not on a block edge.
constexpr LONGLONG FILE_SIZE = 5 * BLOCK + 1000;

std::string Pattern()
{
    std::string bytes(static_cast<size_t>(FILE_SIZE), '\0');
    // The first term repeats after 256 bytes; the second changes every 512. Byte 0 is 0 and byte
    // 512 is 1, so data taken from a wrong place shows up.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7) ^ (i >> 9));
    return bytes;
}

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bytes = Pattern();
        const std::string path = ScratchDirectory() + "\\data.bin";
        WriteWholeFile(path, m_bytes);
        m_file.Reset(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(m_file.IsValid());
        m_stream.reset(new CZipHandleStream(m_file.Get()));
    }

    // The bytes the file holds from position on, at most nSize of them.
    std::string Expected(ULONGLONG position, DWORD nSize) const
    {
        // The check is needed because substr throws for a start beyond the end. A length that runs
        // past the end is cut by substr itself.
        return position >= m_bytes.size() ? std::string() : m_bytes.substr(static_cast<size_t>(position), nSize);
    }

    std::string Read(DWORD nSize)
    {
        std::string out(nSize, '\0');
        // ReadSome returns the number of bytes it delivered; cutting to that length makes a short
        // read comparable with Expected.
        out.resize(m_stream->ReadSome(&out[0], nSize));
        return out;
    }

    std::string m_bytes;
    // Declared before m_stream and so destroyed after it: the handle stays open as long as the
    // stream that uses it.
    CScopedFileHandle m_file;
    std::unique_ptr<CZipHandleStream> m_stream;
};

struct ReadCase {
    const char* pszName;
    // Counted from the start for FILE_BEGIN and from the end for FILE_END. For FILE_CURRENT it is
    // the position to reach, which the test turns into a distance.
    LONGLONG offset;
    DWORD dwMoveMethod;
    DWORD nSize;
};

std::ostream& operator<<(std::ostream& os, const ReadCase& c)
{
    return os << c.pszName;
}

// The edge case takes 6 bytes from block 0 and 14 from block 1. The aligned read at 5 * BLOCK asks
// for two blocks and gets the last 1000 bytes.
constexpr ReadCase s_readCases[] = {
    { "first bytes", 0, FILE_BEGIN, 10 },
    { "across a block edge", BLOCK - 6, FILE_BEGIN, 20 },
    { "one whole block from its start", BLOCK, FILE_BEGIN, BLOCK },
    { "whole blocks and a part, unaligned", 100, FILE_BEGIN, 3 * BLOCK + 50 },
    { "whole blocks and a part, aligned", 2 * BLOCK, FILE_BEGIN, 2 * BLOCK + 7 },
    { "more than is left", FILE_SIZE - 5, FILE_BEGIN, 100 },
    { "aligned read past the end", 5 * BLOCK, FILE_BEGIN, 2 * BLOCK },
    { "at the end", FILE_SIZE, FILE_BEGIN, 1 },
    { "beyond the end", FILE_SIZE + BLOCK, FILE_BEGIN, 1 },
    { "back from the end", -22, FILE_END, 22 },
    { "from the current position", 3 * BLOCK - 1, FILE_CURRENT, 2 },
};

class StreamReadTest : public StreamTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(StreamReadTest, GivesTheFilesBytesAndMovesPastThem)
{
    const ReadCase& c = GetParam();
    // A read before the move fills a block, so the move starts from a warm cache.
    ASSERT_EQ(Expected(0, 3), Read(3));
    // The warm-up read has moved the position to 3, so a relative move to offset needs 3 less.
    ASSERT_TRUE(m_stream->SeekTo(c.dwMoveMethod == FILE_CURRENT ? c.offset - 3 : c.offset, c.dwMoveMethod));
    const ULONGLONG position = c.dwMoveMethod == FILE_END ? FILE_SIZE + c.offset : c.offset;
    ASSERT_EQ(position, m_stream->GetPosition());
    const std::string expected = Expected(position, c.nSize);
    EXPECT_TRUE(Read(c.nSize) == expected) << "length " << expected.size();
    // Advances by what was delivered, not by what was asked for; at or beyond the end the position
    // stays where it was.
    EXPECT_EQ(position + expected.size(), m_stream->GetPosition());
}

INSTANTIATE_TEST_SUITE_P(Reads, StreamReadTest, ::testing::ValuesIn(s_readCases));

TEST_F(StreamTest, PositionBeforeTheStartIsRefusedAndKeepsThePosition)
{
    ASSERT_TRUE(m_stream->SeekTo(BLOCK + 1, FILE_BEGIN));
    EXPECT_FALSE(m_stream->SeekTo(-1, FILE_BEGIN));
    // From BLOCK + 1 this would reach -1, as would the move from the end below.
    EXPECT_FALSE(m_stream->SeekTo(-(BLOCK + 2), FILE_CURRENT));
    EXPECT_FALSE(m_stream->SeekTo(-(FILE_SIZE + 1), FILE_END));
    EXPECT_EQ(static_cast<ULONGLONG>(BLOCK + 1), m_stream->GetPosition());
}

TEST_F(StreamTest, SmallReadsInOneBlockTakeOneFileRead)
{
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Expected(static_cast<ULONGLONG>(i) * 30, 30), Read(30));
    // The 100 reads cover the first 3000 bytes in a row; the first of them loads the block and the
    // others are served from it.
    EXPECT_EQ(1, m_stream->GetCounters().nFileReads);
    EXPECT_EQ(100, m_stream->GetCounters().nReads);
}

TEST_F(StreamTest, LeastRecentlyUsedBlockMakesRoomAndOthersStay)
{
    // Blocks 0..3 fill the cache; block 0 is used again, so block 1 is the one that goes.
    for (LONGLONG b : { 0, 1, 2, 3, 0, 4 }) {
        ASSERT_TRUE(m_stream->SeekTo(b * BLOCK + 5, FILE_BEGIN));
        ASSERT_EQ(Expected(static_cast<ULONGLONG>(b * BLOCK + 5), 8), Read(8));
    }
    // Blocks 0, 1, 2 and 3 take a read each, the second visit to 0 takes none, and block 4 takes
    // the fifth.
    EXPECT_EQ(5, m_stream->GetCounters().nFileReads);
    // The surviving blocks are checked before block 1, because loading block 1 would push one of
    // them out.
    for (LONGLONG b : { 0, 2, 3, 4 }) {
        ASSERT_TRUE(m_stream->SeekTo(b * BLOCK + 100, FILE_BEGIN));
        ASSERT_EQ(Expected(static_cast<ULONGLONG>(b * BLOCK + 100), 8), Read(8));
    }
    EXPECT_EQ(5, m_stream->GetCounters().nFileReads);
    ASSERT_TRUE(m_stream->SeekTo(BLOCK + 100, FILE_BEGIN));
    ASSERT_EQ(Expected(static_cast<ULONGLONG>(BLOCK + 100), 8), Read(8));
    // One more read proves that block 1 was the one dropped.
    EXPECT_EQ(6, m_stream->GetCounters().nFileReads);
}

}  // namespace
