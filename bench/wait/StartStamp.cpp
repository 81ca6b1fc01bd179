// Stands in for scrivel.exe in the whole-wait benchmark: the first thing it
// does is append the time it started to the file named by
// SCRIVEL_START_STAMP, as one line
//   started UNIXUS
// in microseconds since 1970 from GetSystemTimeAsFileTime. Under Wine that
// is the host's real-time clock, the one Python's time.time() reads, so the
// benchmark can set it against the moment it clicked. It is built as a
// windowed program (GUI subsystem), as Scrivel is: the updater waits for
// such a program to be ready for input (here: to end) before it flushes
// the new files, and does not for a console program.
//
// With the argument "launch" it first appends "launching UNIXUS", then starts
// scrivel.exe of the current directory as the updater does (ShellExecute),
// and ends: what starting a program costs by itself.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

unsigned long long UnixMicroseconds()
{
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    return t.QuadPart / 10 - 11644473600000000ull;
}

bool AppendStamp(const char* path, const char* what, unsigned long long when)
{
    HANDLE h = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%s %llu\n", what, when);
    DWORD written = 0;
    const bool bOk = ::WriteFile(h, line, static_cast<DWORD>(n), &written, nullptr) && written == static_cast<DWORD>(n);
    ::CloseHandle(h);
    return bOk;
}

}  // namespace

int main(int argc, char** argv)
{
    const unsigned long long now = UnixMicroseconds();
    const char* path = std::getenv("SCRIVEL_START_STAMP");
    if (!path)
        return 1;
    const bool bLaunch = argc == 2 && std::strcmp(argv[1], "launch") == 0;
    if (!AppendStamp(path, bLaunch ? "launching" : "started", now))
        return 1;
    if (bLaunch) {
        const auto result = reinterpret_cast<INT_PTR>(
            ::ShellExecuteA(nullptr, "open", "scrivel.exe", nullptr, nullptr, SW_SHOWNORMAL));
        return result > 32 ? 0 : 1;
    }
    return 0;
}
