// Stands in for scrivel.exe and for the manual's viewer in the end-to-end
// tests: appends one line per start to the file named by SCRIVEL_RECORDER_LOG,
//   start <created> cwd=<working directory> args=<arguments...>
// and ends at once. <created> is the process's creation time (100 ns units):
// two programs started one after the other may reach this line in either
// order, but they were created in the order they were started.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const char* log = std::getenv("SCRIVEL_RECORDER_LOG");
    if (!log)
        return 1;
    char cwd[MAX_PATH] = "";
    ::GetCurrentDirectoryA(MAX_PATH, cwd);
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
