// The list of files to flush once they have their names: kept front-coded,
// it must give back every path exactly, in order, and the flushes must reach
// the files by those paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/FrontCodedPaths.h"
#include "install/NamedFileFlushes.h"
#include "zip/ZipTestSupport.h"

namespace {

std::vector<std::string> RoundTrip(const std::vector<std::string>& paths)
{
    CFrontCodedPaths list;
    for (const std::string& path : paths)
        list.Add(path);
    EXPECT_EQ(paths.size(), list.Count());
    std::vector<std::string> taken;
    std::string path;
    while (list.TakeNext(path))
        taken.push_back(path);
    return taken;
}

TEST(FrontCodedPathsTest, GivesEveryPathBackInOrder)
{
    const std::string longPath(300, 'x');
    const std::vector<std::vector<std::string>> cases = {
        {},
        { "C:\\a.txt" },
        // longer, shorter, equal, nothing shared, a prefix of the one before
        { "C:\\dir\\file1.txt", "C:\\dir\\file10.txt", "C:\\dir\\f", "C:\\dir\\f", "D:\\other", "D:\\oth" },
        // a path sharing more than 255 bytes (two bytes of count)
        { longPath + "a", longPath + "b", longPath },
        // an empty path between others
        { "C:\\a", "", "C:\\a" },
    };
    for (const auto& paths : cases)
        EXPECT_EQ(paths, RoundTrip(paths));
}

TEST(FrontCodedPathsTest, APackagesPathsTakeAFewBytesEach)
{
    CFrontCodedPaths list;
    const int nPaths = 4000;
    for (int i = 0; i < nPaths; ++i)
        list.Add("C:\\Program Files\\Scrivel\\help\\topic" + std::to_string(i / 250) + "\\page" + std::to_string(i) +
                 ".html");
    // About 50 bytes a path in full; shared with the one before, all but the last few.
    EXPECT_LT(list.CodedSize(), static_cast<size_t>(nPaths) * 16);
    std::string path;
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(list.TakeNext(path));
    EXPECT_EQ("C:\\Program Files\\Scrivel\\help\\topic1\\page299.html", path);
    list.Clear();
    EXPECT_EQ(0u, list.Count());
    EXPECT_FALSE(list.TakeNext(path));
}

TEST(NamedFileFlushesTest, FlushesEveryFileByItsPathAndFailsOnOneNotThere)
{
    const std::string dir = ScratchDirectory();
    CNamedFileFlushes flushes;
    for (const char* name : { "a.txt", "ab.txt", "a", "b.dll", "ba.dll" }) {
        WriteWholeFile(dir + "\\" + name, name);
        flushes.Add(dir + "\\" + name);
    }
    EXPECT_EQ(5u, flushes.Count());
    EXPECT_TRUE(flushes.FlushAll(4));
    EXPECT_EQ(0u, flushes.Count());

    flushes.Add(dir + "\\a.txt");
    flushes.Add(dir + "\\gone.txt");
    flushes.Add(dir + "\\b.dll");
    EXPECT_FALSE(flushes.FlushAll(2));
}

}  // namespace
