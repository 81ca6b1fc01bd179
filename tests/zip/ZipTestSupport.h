// Helpers for tests that run under Wine against fixtures made on the Linux side.
#pragma once

#include <windows.h>

#include <string>

// A Linux path as Wine sees it on drive Z:.
std::string WinePath(const std::string& linuxPath);
// A file that the fixture script wrote, as a Windows path.
std::string ZipFixture(const std::string& name);
// A fresh, empty directory for the running test (its old content removed).
std::string ScratchDirectory();

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
ULONGLONG FileSizeOf(const std::string& path);
void RemoveTree(const std::string& path);

// Sets the process's current directory for the lifetime of the object.
class CCurrentDirectoryScope {
public:
    explicit CCurrentDirectoryScope(const std::string& directory);
    ~CCurrentDirectoryScope();
    CCurrentDirectoryScope(const CCurrentDirectoryScope&) = delete;
    CCurrentDirectoryScope& operator=(const CCurrentDirectoryScope&) = delete;

private:
    char m_szPrevious[MAX_PATH];
};

// A calendar time in UTC, and Unix seconds, as 64-bit FILETIME values.
ULONGLONG UtcTicks(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second);
ULONGLONG TicksOf(const FILETIME& ft);
