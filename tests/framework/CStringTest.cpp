/*
 * Checks CString's formatting, comparison without regard to case, concatenation and direct writes
 * into its buffer.
 */
#include <gtest/gtest.h>

#include "framework/CString.h"

TEST(CString, FormatReplacesContent)
{
    CString s("old text");
    s.Format("unzipping scrivel.zip (%d%cB) into chosen directory...", 1024, 'K');
    EXPECT_STREQ("unzipping scrivel.zip (1024KB) into chosen directory...", s);
    s.Format("%d%%", 66);
    EXPECT_STREQ("66%", s);
}

TEST(CString, FormatLongerThanAnyFixedBuffer)
{
    CString part('x', 5000);
    CString s;
    s.Format("[%s]", part.GetString());
    // 5000 characters plus the two brackets.
    EXPECT_EQ(5002, s.GetLength());
}

TEST(CString, CompareNoCaseIgnoresLetterCase)
{
    EXPECT_EQ(0, CString("C:\\Program Files\\Scrivel").CompareNoCase("c:\\PROGRAM FILES\\scrivel"));
    EXPECT_NE(0, CString("C:\\a").CompareNoCase("C:\\b"));
    EXPECT_NE(0, CString("abc").CompareNoCase("abcd"));
}

TEST(CString, ConcatenationAndBuffer)
{
    CString dir("C:\\");
    CString path = dir + "\\scrivel.zip";
    // Concatenation knows nothing of paths, so both backslashes stay.
    EXPECT_STREQ("C:\\\\scrivel.zip", path);
    CString buf;
    lstrcpyA(buf.GetBuffer(10), "abc");
    // Called without a length, it takes the length from the terminator: 3, not the 10 requested.
    buf.ReleaseBuffer();
    EXPECT_EQ(3, buf.GetLength());
    EXPECT_STREQ("abc", buf);
}
