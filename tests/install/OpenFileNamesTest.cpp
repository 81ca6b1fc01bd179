// Names given through an open handle: what the upgrade uses to keep a file's
// name while its content changes.
#include <gtest/gtest.h>

#include <string>

#include "install/OpenFileNames.h"
#include "zip/ScopedFileHandle.h"
#include "zip/ZipTestSupport.h"

namespace {

// Shares reading, writing and deleting, so this handle itself blocks no other open, rename or
// delete of the file. OPEN_EXISTING makes a missing file an invalid handle instead of a new empty
// file.
CScopedFileHandle Open(const std::string& path, DWORD dwAccess)
{
    return CScopedFileHandle(::CreateFileA(path.c_str(), dwAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(OpenFileNamesTest, SecondNameReachesTheSameFile)
{
    const std::string dir = ScratchDirectory();
    WriteWholeFile(dir + "\\a.txt", "old");
    {
        // Neither right allows writing data: the second name has to be given without
        // GENERIC_WRITE.
        const CScopedFileHandle file = Open(dir + "\\a.txt", DELETE | FILE_WRITE_ATTRIBUTES);
        ASSERT_TRUE(file.IsValid());
        EXPECT_TRUE(LinkOpenFile(file.Get(), dir + "\\b.bak")) << ::GetLastError();
        // A name that is taken is not taken over.
        EXPECT_FALSE(LinkOpenFile(file.Get(), dir + "\\b.bak"));
        EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), ::GetLastError());
    }
    WriteWholeFile(dir + "\\new.txt", "new");
    {
        // Renaming through a handle needs DELETE access on that handle; GENERIC_WRITE alone does
        // not include it.
        const CScopedFileHandle file = Open(dir + "\\new.txt", GENERIC_WRITE | DELETE);
        ASSERT_TRUE(file.IsValid());
        // The refused rename must leave the handle usable, since the same one is tried again below
        // with bReplace true.
        EXPECT_FALSE(RenameOpenFile(file.Get(), dir + "\\a.txt", /*bReplace=*/false));
        EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), ::GetLastError());
        EXPECT_TRUE(RenameOpenFile(file.Get(), dir + "\\a.txt", /*bReplace=*/true)) << ::GetLastError();
    }
    EXPECT_EQ("new", ReadWholeFile(dir + "\\a.txt"));
    // The replacement took only the name a.txt from the old file; its content lives on under the
    // second name.
    EXPECT_EQ("old", ReadWholeFile(dir + "\\b.bak"));
    EXPECT_FALSE(PathExists(dir + "\\new.txt"));
}

TEST(OpenFileNamesTest, RelativePathIsTakenFromTheCurrentDirectory)
{
    const std::string dir = ScratchDirectory();
    WriteWholeFile(dir + "\\c.txt", "c");
    char szOld[MAX_PATH];
    // The current directory belongs to the whole process, so it is saved here and put back for the
    // tests that follow.
    ASSERT_NE(0u, ::GetCurrentDirectoryA(MAX_PATH, szOld));
    ASSERT_TRUE(::SetCurrentDirectoryA(dir.c_str()));
    {
        const CScopedFileHandle file = Open(dir + "\\c.txt", GENERIC_WRITE | DELETE);
        EXPECT_TRUE(RenameOpenFile(file.Get(), "d.txt", /*bReplace=*/false)) << ::GetLastError();
    }
    ::SetCurrentDirectoryA(szOld);
    EXPECT_EQ("c", ReadWholeFile(dir + "\\d.txt"));
}

}  // namespace
