// The framework's owned GDI objects: each one made is counted, deleted once,
// and handed over (not copied) on a move.
#include <gtest/gtest.h>

#include <utility>

#include "framework/CBitmap.h"
#include "framework/CMemDC.h"
#include "framework/CPen.h"
#include "framework/GdiObjectCount.h"

TEST(GdiObjects, MadeAndDeletedAreCounted)
{
    const long nLive = CGdiObjectCount::GetLive();
    const long nCreated = CGdiObjectCount::GetCreated();
    {
        CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
        CMemDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(dc, 4, 4));
        EXPECT_NE(nullptr, pen.GetSafeHandle());
        EXPECT_EQ(nLive + 3, CGdiObjectCount::GetLive());
    }
    EXPECT_EQ(nLive, CGdiObjectCount::GetLive());
    EXPECT_EQ(nCreated + 3, CGdiObjectCount::GetCreated());
}

TEST(GdiObjects, FailedCreationCountsNothing)
{
    const long nLive = CGdiObjectCount::GetLive();
    CBitmap bitmap;
    EXPECT_FALSE(bitmap.CreateCompatibleBitmap(nullptr, -1, -1));
    EXPECT_EQ(nullptr, bitmap.GetSafeHandle());
    EXPECT_EQ(nLive, CGdiObjectCount::GetLive());
}

TEST(GdiObjects, MoveHandsTheHandleOver)
{
    const long nLive = CGdiObjectCount::GetLive();
    {
        CPen first(PS_SOLID, 1, RGB(0, 0, 255));
        const HGDIOBJ hFirst = first.GetSafeHandle();
        CPen second(std::move(first));
        EXPECT_EQ(nullptr, first.GetSafeHandle());
        EXPECT_EQ(hFirst, second.GetSafeHandle());

        // Assigning over a pen deletes the pen it held.
        CPen third(PS_SOLID, 1, RGB(0, 255, 0));
        const HGDIOBJ hThird = third.GetSafeHandle();
        EXPECT_EQ(nLive + 2, CGdiObjectCount::GetLive());
        second = std::move(third);
        EXPECT_EQ(hThird, second.GetSafeHandle());
        EXPECT_EQ(0u, ::GetObjectType(hFirst));
        EXPECT_EQ(nLive + 1, CGdiObjectCount::GetLive());

        CMemDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        const HDC hDC = dc;
        CMemDC other(std::move(dc));
        EXPECT_EQ(nullptr, dc.GetSafeHdc());
        EXPECT_EQ(hDC, other.GetSafeHdc());
    }
    EXPECT_EQ(nLive, CGdiObjectCount::GetLive());
}

// A deletion that fails leaves the object counted as alive and is counted as
// failed, so that a leak test sees it.
TEST(GdiObjects, FailedDeletionKeepsTheObjectCounted)
{
    const long nLive = CGdiObjectCount::GetLive();
    const long nFailed = CGdiObjectCount::GetFailedDeletes();
    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    ASSERT_NE(nullptr, pen.GetSafeHandle());
    // Deleted behind the wrapper's back: its own deletion can only fail.
    ASSERT_TRUE(::DeleteObject(pen.GetSafeHandle()));
    EXPECT_FALSE(pen.DeleteObject());
    EXPECT_EQ(nullptr, pen.GetSafeHandle()) << "the wrapper lets go of the handle either way";
    EXPECT_EQ(nLive + 1, CGdiObjectCount::GetLive());
    EXPECT_EQ(nFailed + 1, CGdiObjectCount::GetFailedDeletes());
}

TEST(GdiObjects, FailedDeletionOfAMemoryDcIsCounted)
{
    const long nLive = CGdiObjectCount::GetLive();
    const long nFailed = CGdiObjectCount::GetFailedDeletes();
    CMemDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(::DeleteDC(dc.GetSafeHdc()));
    EXPECT_FALSE(dc.DeleteDC());
    EXPECT_EQ(nLive + 1, CGdiObjectCount::GetLive());
    EXPECT_EQ(nFailed + 1, CGdiObjectCount::GetFailedDeletes());
}
