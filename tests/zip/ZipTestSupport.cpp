/*
 * Gives the zip tests their Windows paths, small file operations and time values. Fixture and
 * scratch paths both hang off the build folder found by BuildDirectory. ScratchDirectory names a
 * folder after the running test and empties it through RemoveTree, so a test starts without
 * leftovers of an earlier run. Expected times go from calendar fields to FILETIME to one 64-bit
 * number, which makes them comparable with a plain EXPECT_EQ.
 */
#include "zip/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// "/home/b" becomes "Z:\home\b". The input has to be absolute: "b" would give "Z:b", which Windows
// reads relative to the current directory of that drive.
std::string WinePath(const std::string& linuxPath)
{
    std::string path = "Z:" + linuxPath;
    for (char& ch : path) {
        if (ch == '/')
            ch = '\\';
    }
    return path;
}

namespace {

// The build folder: from the environment, or three levels above this test
// program (<build>\tests\<area>\<program>.exe).
std::string BuildDirectory()
{
    // The variable holds a Linux path and needs translating; the module name below is already a
    // Windows path.
    if (const char* pszBinary = std::getenv("SCRIVEL_BINARY_DIR"))
        return WinePath(pszBinary);
    char szModule[MAX_PATH];
    std::string path(szModule, ::GetModuleFileNameA(nullptr, szModule, MAX_PATH));
    // Each pass cuts the last component: Z:\b\tests\zip\t.exe, Z:\b\tests\zip, Z:\b\tests, Z:\b.
    for (int i = 0; i < 3; ++i)
        path.erase(path.find_last_of('\\'));
    return path;
}

}  // namespace

std::string ZipFixture(const std::string& name)
{
    return BuildDirectory() + "\\tests\\zip\\fixtures\\" + name;
}

// Call it from inside a running test: GoogleTest has no current test info elsewhere, and the name
// is built from it.
std::string ScratchDirectory()
{
    const ::testing::TestInfo* pTest = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(pTest->test_suite_name()) + "." + pTest->name();
    // Parameterized tests have slashes in their names, such as Fields/SomeTest.Works/3. Left in,
    // they would mean nested folders, and CreateDirectoryA makes just one level per call.
    for (char& ch : name) {
        if (ch == '/' || ch == '\\')
            ch = '_';
    }
    const std::string root = BuildDirectory() + "\\tests\\scratch";
    ::CreateDirectoryA(root.c_str(), nullptr);
    const std::string directory = root + "\\" + name;
    RemoveTree(directory);
    ::CreateDirectoryA(directory.c_str(), nullptr);
    return directory;
}

std::string ReadWholeFile(const std::string& path)
{
    HANDLE hFile = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened yields this marker instead of an empty string, so a comparison
    // can tell it from an empty file.
    if (hFile == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string content;
    char buffer[65536];
    DWORD nRead = 0;
    while (::ReadFile(hFile, buffer, sizeof buffer, &nRead, nullptr) && nRead > 0)
        content.append(buffer, nRead);
    ::CloseHandle(hFile);
    return content;
}

void WriteWholeFile(const std::string& path, const std::string& content)
{
    HANDLE hFile = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    // ASSERT_NE needs a void function and leaves only this helper; the calling test goes on
    // running.
    ASSERT_NE(INVALID_HANDLE_VALUE, hFile) << path << " error " << ::GetLastError();
    DWORD nWritten = 0;
    ::WriteFile(hFile, content.data(), static_cast<DWORD>(content.size()), &nWritten, nullptr);
    ::CloseHandle(hFile);
}

bool PathExists(const std::string& path)
{
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path)
{
    const DWORD dwAttributes = ::GetFileAttributesA(path.c_str());
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

ULONGLONG FileSizeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Failure gives the largest 64-bit value, since 0 is the size of an empty file.
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return ~0ULL;
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void RemoveTree(const std::string& path)
{
    // The attributes are read before they are reset, because the file or directory decision below
    // needs the old value. The reset clears the read-only flag, which would make the deletion
    // fail. A path that does not exist is left alone, as on a test's first run.
    const DWORD dwAttributes = ::GetFileAttributesA(path.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return;
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::DeleteFileA(path.c_str());
        return;
    }
    WIN32_FIND_DATAA found;
    HANDLE hFind = ::FindFirstFileA((path + "\\*").c_str(), &found);
    // The names are collected and the search closed before anything is deleted, so the listing
    // does not change under the loop and no search handle keeps the directory in use.
    std::vector<std::string> children;
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Following ".." would climb out and delete the parent's content.
            if (name != "." && name != "..")
                children.push_back(path + "\\" + name);
        } while (::FindNextFileA(hFind, &found));
        ::FindClose(hFind);
    }
    for (const std::string& child : children)
        RemoveTree(child);
    ::RemoveDirectoryA(path.c_str());
}

CCurrentDirectoryScope::CCurrentDirectoryScope(const std::string& directory)
{
    ::GetCurrentDirectoryA(MAX_PATH, m_szPrevious);
    // A constructor cannot return early through ASSERT, hence EXPECT. When the change fails, the
    // test is marked failed and continues in the previous directory.
    EXPECT_TRUE(::SetCurrentDirectoryA(directory.c_str())) << directory;
}

CCurrentDirectoryScope::~CCurrentDirectoryScope()
{
    ::SetCurrentDirectoryA(m_szPrevious);
}

ULONGLONG UtcTicks(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME st = {};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    // Zeroed so that an impossible date, besides failing the expectation, returns 0 ticks.
    FILETIME ft = {};
    EXPECT_TRUE(::SystemTimeToFileTime(&st, &ft));
    return TicksOf(ft);
}

ULONGLONG TicksOf(const FILETIME& ft)
{
    // Joined by shifting, not by casting the pointer: FILETIME is only guaranteed 4-byte
    // alignment. A high part of 1 and a low part of 0 give 4294967296.
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
