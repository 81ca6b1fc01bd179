// Follows the updater's status line from outside and stamps every new text,
// for the tail of the whole-wait benchmark:
//   status_times TITLE ID FILE
// waits up to 2 minutes for the top-level window TITLE, then appends to FILE
//   UNIXUS text          for every text of control ID that differs from the last
//   UNIXUS (closed)      once the window is hidden or gone
// UNIXUS: microseconds since 1970 from GetSystemTimeAsFileTime, the host's
// real-time clock under Wine. InternalGetWindowText reads the text without
// waiting for the window's busy thread.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

std::string TextOf(HWND h)
{
    WCHAR wide[1024] = L"";
    const int n = ::InternalGetWindowText(h, wide, 1024);
    char narrow[4096] = "";
    ::WideCharToMultiByte(CP_ACP, 0, wide, n, narrow, sizeof narrow - 1, nullptr, nullptr);
    return narrow;
}

HWND WaitForTop(const char* title)
{
    const DWORD dwStart = ::GetTickCount();
    while (::GetTickCount() - dwStart < 120000) {
        HWND h = ::FindWindowA(nullptr, title);
        if (h && ::IsWindowVisible(h))
            return h;
        ::Sleep(5);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: status_times TITLE ID FILE\n");
        return 2;
    }
    HWND top = WaitForTop(argv[1]);
    HWND status = top ? ::GetDlgItem(top, std::atoi(argv[2])) : nullptr;
    if (!status)
        return 1;
    FILE* out = std::fopen(argv[3], "ab");
    if (!out)
        return 1;
    std::string last = "\x01";
    for (;;) {
        const std::string now = TextOf(status);
        const unsigned long long when = UnixMicroseconds();
        // A control on its way out gives up its text first.
        if (!::IsWindow(status) || !::IsWindowVisible(top)) {
            std::fprintf(out, "%llu (closed)\n", when);
            break;
        }
        if (now != last) {
            std::fprintf(out, "%llu %s\n", when, now.c_str());
            std::fflush(out);
            last = now;
        }
        ::Sleep(1);
    }
    std::fclose(out);
    return 0;
}
