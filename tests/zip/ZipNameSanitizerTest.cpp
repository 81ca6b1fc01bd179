// Item names reduced to relative paths without '..' components.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "zip/ZipItemInfo.h"
#include "zip/ZipNameSanitizer.h"

namespace {

struct SanitizeCase {
    const char* pszLabel;
    const char* pszStored;
    UINT nCodePage;
    const char* pszExpected;
};

std::ostream& operator<<(std::ostream& os, const SanitizeCase& c)
{
    return os << c.pszLabel;
}

constexpr SanitizeCase s_cases[] = {
    // The examples the reader is known by.
    { "drive prefix", "C:/dir/file.txt", 1252, "dir/file.txt" },
    { "leading slash", "/abs/x", 1252, "abs/x" },
    { "inner dotdot", "a/../b", 1252, "b" },
    { "dotdot beyond the top", "x/../../y", 1252, "y" },
    { "leading dotdots", "../../etc/x", 1252, "etc/x" },
    { "trailing dotdot", "a/b/..", 1252, "a/b/" },
    // Drive prefixes and leading separators of both kinds.
    { "drive prefix backslash", "C:\\dir\\file.txt", 1252, "dir\\file.txt" },
    { "drive without separator", "C:file.txt", 1252, "file.txt" },
    { "two drive prefixes", "C:D:/x", 1252, "x" },
    { "leading backslash", "\\abs\\x", 1252, "abs\\x" },
    { "UNC prefix", "\\\\server\\share\\f", 1252, "server\\share\\f" },
    { "mixed leading separators", "/\\/x", 1252, "x" },
    // '..' components in all four separator forms.
    { "backslash dotdot backslash", "a\\..\\b", 1252, "b" },
    { "backslash dotdot slash", "a\\../b", 1252, "b" },
    { "slash dotdot slash", "a/../b", 1252, "b" },
    { "slash dotdot backslash", "a/..\\b", 1252, "b" },
    { "leading dotdot backslash", "..\\x", 1252, "x" },
    { "several components", "a/b/../c/../../d", 1252, "d" },
    { "drive revealed by a dotdot", "x/../C:/y", 1252, "y" },
    { "root revealed by a dotdot", "x/..//y", 1252, "y" },
    // Names that are only steps up.
    { "dotdot alone", "..", 1252, "" },
    { "dotdot slash", "../", 1252, "" },
    { "repeated dotdot slash", "../../../", 1252, "" },
    { "repeated dotdot backslash", "..\\..\\..", 1252, "" },
    { "trailing dotdot backslash", "a\\..", 1252, "a\\" },
    // Dots that are no '..' component stay.
    { "three dots", "...", 1252, "..." },
    { "dotdot inside a name", "a/..b/c..", 1252, "a/..b/c.." },
    { "single dot", "./a/.", 1252, "./a/." },
    { "plain name", "readme.txt", 1252, "readme.txt" },
    { "empty", "", 1252, "" },
    // Code page 932: 0x95 0x5C is one character whose trail byte is a backslash.
    { "cp932 trail byte is no separator", "\x95\x5C..\\x", 932, "\x95\x5C..\\x" },
    { "cp1252 same bytes separate", "\x95\x5C..\\x", 1252, "x" },
    { "cp932 trailing dotdot after trail byte", "a/\x95\x5C..", 932, "a/\x95\x5C.." },
    { "cp1252 trailing dotdot after backslash", "a/\x95\x5C..", 1252, "a/\x95\x5C" },
    { "cp932 real component after a character", "\x95\x5C/../x", 932, "x" },
};

class SanitizeItemNameTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeItemNameTest, ReducesToRelativePath)
{
    const SanitizeCase& c = GetParam();
    char szName[ZIP_MAX_PATH];
    std::strcpy(szName, c.pszStored);
    SanitizeItemName(szName, c.nCodePage);
    EXPECT_STREQ(c.pszExpected, szName);
}

INSTANTIATE_TEST_SUITE_P(Names, SanitizeItemNameTest, ::testing::ValuesIn(s_cases));

TEST(SanitizeItemName, CodePage932IsAvailable)
{
    // The double-byte rows above mean nothing without the code page's lead-byte table.
    EXPECT_TRUE(::IsDBCSLeadByteEx(932, 0x95));
    EXPECT_FALSE(::IsDBCSLeadByteEx(1252, 0x95));
}

}  // namespace
