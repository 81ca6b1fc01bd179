// The pipe between the thread that inflates the items and the one that
// writes them: it keeps their order, holds no more than its limit, and
// either side can end it without leaving the other waiting.
#include <gtest/gtest.h>

#include <process.h>

#include <atomic>
#include <functional>

#include "zip/InflatedItemPipe.h"

namespace {

CInflatedPiece PieceOf(LONG index, size_t nBytes)
{
    CInflatedPiece piece;
    piece.index = index;
    piece.bytes.assign(nBytes, static_cast<BYTE>(index));
    return piece;
}

// Runs body on a thread of its own until the object goes.
class CThread {
public:
    explicit CThread(std::function<void()> body) : m_body(std::move(body))
    {
        m_hThread = reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, &Main, this, 0, nullptr));
    }
    ~CThread() { Join(); }
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    void Join()
    {
        if (m_hThread) {
            ::WaitForSingleObject(m_hThread, INFINITE);
            ::CloseHandle(m_hThread);
            m_hThread = nullptr;
        }
    }

private:
    static unsigned __stdcall Main(void* pParam)
    {
        static_cast<CThread*>(pParam)->m_body();
        return 0;
    }
    std::function<void()> m_body;
    HANDLE m_hThread = nullptr;
};

TEST(InflatedItemPipeTest, KeepsTheOrderAndHoldsNoMoreThanItsLimit)
{
    const size_t nPiece = 100 * 1024;
    const size_t nLimit = 1024 * 1024;
    const LONG nPieces = 60;
    CInflatedItemPipe pipe(nLimit);
    std::atomic<LONG> nPut{ 0 };
    CThread producer([&] {
        for (LONG i = 0; i < nPieces && pipe.Put(PieceOf(i, nPiece)); ++i)
            ++nPut;
        pipe.Close();
    });
    // At most the limit's worth of pieces wait, and one more is on its way in.
    const LONG nMostWaiting = static_cast<LONG>(nLimit / nPiece);
    LONG nTaken = 0;
    CInflatedPiece piece;
    while (pipe.Take(piece)) {
        ASSERT_EQ(nTaken, piece.index);
        ASSERT_EQ(nPiece, piece.bytes.size());
        ASSERT_EQ(static_cast<BYTE>(nTaken), piece.bytes.back());
        ++nTaken;
        EXPECT_LE(nPut.load(), nTaken + nMostWaiting + 1);
    }
    EXPECT_EQ(nPieces, nTaken);
}

TEST(InflatedItemPipeTest, APieceLargerThanTheLimitGoesIntoAnEmptyPipe)
{
    CInflatedItemPipe pipe(1024);
    ASSERT_TRUE(pipe.Put(PieceOf(0, 64 * 1024)));
    CInflatedPiece piece;
    ASSERT_TRUE(pipe.Take(piece));
    EXPECT_EQ(64u * 1024, piece.bytes.size());
    ASSERT_TRUE(pipe.Put(PieceOf(1, 64 * 1024)));
}

TEST(InflatedItemPipeTest, AfterCloseTheRestIsTakenThenNothing)
{
    CInflatedItemPipe pipe(1024 * 1024);
    ASSERT_TRUE(pipe.Put(PieceOf(0, 10)));
    ASSERT_TRUE(pipe.Put(PieceOf(1, 10)));
    pipe.Close();
    EXPECT_FALSE(pipe.Put(PieceOf(2, 10)));
    CInflatedPiece piece;
    ASSERT_TRUE(pipe.Take(piece));
    EXPECT_EQ(0, piece.index);
    ASSERT_TRUE(pipe.Take(piece));
    EXPECT_EQ(1, piece.index);
    EXPECT_FALSE(pipe.Take(piece));
}

// The writing side gives up (a failed item, a stop) while the inflating
// side waits for room, and the other way round: both return.
TEST(InflatedItemPipeTest, CancelEndsAPutThatWaitsForRoom)
{
    CInflatedItemPipe pipe(256 * 1024);
    std::atomic<LONG> nPut{ 0 };
    bool bRefused = false;
    CThread producer([&] {
        for (LONG i = 0;; ++i) {
            if (!pipe.Put(PieceOf(i, 64 * 1024))) {
                bRefused = true;
                return;
            }
            ++nPut;
        }
    });
    CInflatedPiece piece;
    ASSERT_TRUE(pipe.Take(piece));
    ASSERT_TRUE(pipe.Take(piece));
    pipe.Cancel();
    producer.Join();
    EXPECT_TRUE(bRefused);
    EXPECT_FALSE(pipe.Take(piece));
}

TEST(InflatedItemPipeTest, CancelEndsATakeThatWaitsForAPiece)
{
    CInflatedItemPipe pipe(1024);
    bool bTaken = true;
    CThread consumer([&] {
        CInflatedPiece piece;
        bTaken = pipe.Take(piece);
    });
    pipe.Cancel();
    consumer.Join();
    EXPECT_FALSE(bTaken);
    EXPECT_FALSE(pipe.Put(PieceOf(0, 10)));
}

}  // namespace
