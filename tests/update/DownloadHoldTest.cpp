// The package is held from its first written byte: while the download runs
// (here on a server that stalls after its first bytes), and after it, until
// the hold that takes its handle is closed at the end of the extraction, no
// other program can write, delete or rename it, and every reader can read it.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "tests/update/DownloadTestSupport.h"
#include "trust/PackageDigest.h"
#include "trust/PackageHold.h"
#include "update/DownloadFile.h"
#include "update/DownloadStop.h"
#include "update/PackageFile.h"
#include "zip/ScopedFileHandle.h"

using namespace scrivel_test;

namespace {

const unsigned SIZE = 1048576;
const unsigned STALL_AT = 300000;

enum class Change { OpenForWriting, OpenForDeleting, RenameAway, ReplaceByAnother, Delete };

struct ChangeCase {
    const char* name;
    Change change;
    DWORD error;  // what the refusal says
};

std::ostream& operator<<(std::ostream& os, const ChangeCase& c) { return os << c.name; }

constexpr ChangeCase CHANGE_CASES[] = {
    { "OpenForWriting", Change::OpenForWriting, ERROR_SHARING_VIOLATION },
    { "OpenForDeleting", Change::OpenForDeleting, ERROR_SHARING_VIOLATION },
    { "RenameAway", Change::RenameAway, ERROR_SHARING_VIOLATION },
    // An open file cannot be the target of a replacing move, as on Windows.
    { "ReplaceByAnother", Change::ReplaceByAnother, ERROR_ACCESS_DENIED },
    { "Delete", Change::Delete, ERROR_SHARING_VIOLATION },
};

// Makes the change as another program would; 0 when it went through, else its error.
DWORD TryChange(Change change, const std::string& package, const std::string& dir)
{
    BOOL ok = FALSE;
    switch (change) {
    case Change::OpenForWriting:
    case Change::OpenForDeleting: {
        const DWORD access = change == Change::OpenForWriting ? GENERIC_WRITE : DELETE;
        CScopedFileHandle h(::CreateFileA(package.c_str(), access,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ok = h.IsValid();
        break;
    }
    case Change::RenameAway:
        ok = ::MoveFileExA(package.c_str(), (dir + "\\moved.zip").c_str(), 0);
        break;
    case Change::ReplaceByAnother:
        WriteFileBytes(dir + "\\other.zip", "another package");
        ok = ::MoveFileExA((dir + "\\other.zip").c_str(), package.c_str(), MOVEFILE_REPLACE_EXISTING);
        break;
    case Change::Delete:
        ok = ::DeleteFileA(package.c_str());
        break;
    }
    return ok ? 0 : ::GetLastError();
}

ULONGLONG SizeOnDisk(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class DownloadHold : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(DownloadHold, RefusedFromTheFirstByteWhileReadersAreLetIn)
{
    const ChangeCase& c = GetParam();
    const std::string dir = CaseOutputDir();
    const std::string path = dir + "\\scrivel.zip";
    const std::string url = ServerUrl("/size/" + std::to_string(SIZE) + "?stall=1:" + std::to_string(STALL_AT));

    CPackageFile file;
    CPackageDigest digest;
    CDownloadStop stop;
    bool bDownloaded = true;
    std::thread download([&] { bDownloaded = DownloadFile(url.c_str(), path.c_str(), nullptr, &stop, file, &digest); });
    // Not a time limit on the download: a bound on the wait for its first bytes.
    for (int i = 0; i < 3000 && SizeOnDisk(path) == 0; ++i)
        ::Sleep(10);
    const ULONGLONG nWritten = SizeOnDisk(path);
    EXPECT_GT(nWritten, 0u) << "no byte written while the server stalls";

    EXPECT_EQ(c.error, TryChange(c.change, path, dir)) << "while the download runs";
    std::string read;
    EXPECT_TRUE(ReadFileBytes(path, read)) << "a reader is let in while the download runs";
    EXPECT_TRUE(read == ServerPattern(read.size())) << "not the first bytes of the body";

    stop.Request();
    download.join();
    EXPECT_FALSE(bDownloaded);

    // The caller's hold goes on from the download's handle.
    CPackageHold hold;
    hold.Take(file.Release());
    ASSERT_TRUE(hold.IsOpen());
    EXPECT_EQ(c.error, TryChange(c.change, path, dir)) << "while the hold is open";
    EXPECT_TRUE(ReadFileBytes(path, read)) << "a reader is let in while the hold is open";

    hold.Close();
    EXPECT_EQ(0u, TryChange(c.change, path, dir)) << "after the hold";
}

INSTANTIATE_TEST_SUITE_P(Changes, DownloadHold, ::testing::ValuesIn(CHANGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A complete download leaves its handle open for the hold; the extraction
// reads through it (a duplicate), so the bytes the digest took are read.
TEST(DownloadHold, CompleteDownloadLeavesTheFileHeld)
{
    const std::string dir = CaseOutputDir();
    const std::string path = dir + "\\scrivel.zip";
    CPackageFile file;
    CPackageDigest digest;
    ASSERT_TRUE(DownloadFile(ServerUrl("/size/" + std::to_string(SIZE)).c_str(), path.c_str(), nullptr, nullptr,
                             file, &digest));
    CPackageHold hold;
    hold.Take(file.Release());
    EXPECT_EQ(ERROR_SHARING_VIOLATION, TryChange(Change::OpenForWriting, path, dir));

    HANDLE hReader = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), hold.Get(), ::GetCurrentProcess(), &hReader, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS));
    CScopedFileHandle reader(hReader);
    std::string head(4096, '\0');
    OVERLAPPED at = {};
    DWORD nRead = 0;
    ASSERT_TRUE(::ReadFile(reader.Get(), &head[0], static_cast<DWORD>(head.size()), &nRead, &at));
    EXPECT_EQ(head.size(), nRead);
    EXPECT_TRUE(head == ServerPattern(head.size()));
}

}  // namespace
