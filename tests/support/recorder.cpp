// Stands in for scrivel.exe and for the manual's viewer in the end-to-end
// tests: appends one line per start to the file named by SCRIVEL_RECORDER_LOG,
//   start <created> cwd=<working directory> args=<arguments...>
// and ends at once. <created> is the process's creation time (100 ns units):
// two programs started one after the other may reach this line in either
// order, but they were created in the order they were started.
// With SCRIVEL_RECORDER_TREE, it first writes to that file what it finds
// below its working directory, as any program started there sees it: one
// line per file, <relative path>\t<size>\t<CRC-32 of the bytes, hex>.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The bytes of the file, read through a handle that lets every other open go on.
// (Plain C strings here: the recorder is every test release's scrivel.exe,
// and stays small.)
bool HashFile(const char* pszPath, unsigned long long& nSize, unsigned long& nCrc)
{
    static unsigned long s_table[256];
    if (s_table[1] == 0) {
        for (unsigned long n = 0; n < 256; ++n) {
            unsigned long c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320ul ^ (c >> 1) : c >> 1;
            s_table[n] = c;
        }
    }
    HANDLE h = ::CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    nSize = 0;
    unsigned long c = 0xFFFFFFFFul;
    static char buffer[65536];
    DWORD nRead = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &nRead, nullptr) && nRead > 0) {
        for (DWORD i = 0; i < nRead; ++i)
            c = s_table[(c ^ static_cast<unsigned char>(buffer[i])) & 0xFF] ^ (c >> 8);
        nSize += nRead;
    }
    ::CloseHandle(h);
    nCrc = c ^ 0xFFFFFFFFul;
    return true;
}

// Lists what lies below pszRoot\pszRelative ("" for the root itself) to hOut.
void ListTree(HANDLE hOut, const char* pszRoot, const char* pszRelative)
{
    char pattern[MAX_PATH * 2];
    std::snprintf(pattern, sizeof pattern, *pszRelative ? "%s\\%s\\*" : "%s%s\\*", pszRoot, pszRelative);
    WIN32_FIND_DATAA fd;
    HANDLE hFind = ::FindFirstFileA(pattern, &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        if (std::strcmp(fd.cFileName, ".") == 0 || std::strcmp(fd.cFileName, "..") == 0)
            continue;
        char relative[MAX_PATH * 2];
        std::snprintf(relative, sizeof relative, *pszRelative ? "%s\\%s" : "%s%s", pszRelative, fd.cFileName);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListTree(hOut, pszRoot, relative);
            continue;
        }
        char path[MAX_PATH * 3];
        std::snprintf(path, sizeof path, "%s\\%s", pszRoot, relative);
        unsigned long long nSize = 0;
        unsigned long nCrc = 0;
        char line[MAX_PATH * 3];
        int n;
        if (HashFile(path, nSize, nCrc))
            n = std::snprintf(line, sizeof line, "%s\t%llu\t%08lx\n", relative, nSize, nCrc);
        else
            n = std::snprintf(line, sizeof line, "%s\tunreadable %lu\n", relative, ::GetLastError());
        DWORD written = 0;
        if (n > 0 && n < static_cast<int>(sizeof line))
            ::WriteFile(hOut, line, static_cast<DWORD>(n), &written, nullptr);
    } while (::FindNextFileA(hFind, &fd));
    ::FindClose(hFind);
}

void WriteTree(const char* pszOut, const char* pszRoot)
{
    HANDLE h = ::CreateFileA(pszOut, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    ListTree(h, pszRoot, "");
    ::CloseHandle(h);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* log = std::getenv("SCRIVEL_RECORDER_LOG");
    if (!log)
        return 1;
    char cwd[MAX_PATH] = "";
    ::GetCurrentDirectoryA(MAX_PATH, cwd);
    if (const char* tree = std::getenv("SCRIVEL_RECORDER_TREE"))
        WriteTree(tree, cwd);
    HANDLE h = ::CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    FILETIME created = {}, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    const unsigned long long nCreated =
        (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    char line[4096];
    int n = std::snprintf(line, sizeof line, "start %llu cwd=%s args=", nCreated, cwd);
    for (int i = 1; i < argc && n < static_cast<int>(sizeof line) - 2; ++i)
        n += std::snprintf(line + n, sizeof line - n, "%s%s", i > 1 ? "|" : "", argv[i]);
    if (n > static_cast<int>(sizeof line) - 2)
        n = static_cast<int>(sizeof line) - 2;
    line[n++] = '\n';
    DWORD written = 0;
    ::WriteFile(h, line, static_cast<DWORD>(n), &written, nullptr);
    ::CloseHandle(h);
    return 0;
}
