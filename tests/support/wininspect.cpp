// Reads a running program's windows from outside, for the end-to-end tests.
//   wininspect wait TITLE [MS]        wait for a visible top-level window
//   wininspect gone TITLE [MS]        wait until no such window remains
//   wininspect rect TITLE ID          screen rectangle of a control (ID 0: the window;
//                                     1002/12345: control 12345 inside control 1002)
//   wininspect text TITLE ID          a control's text
//   wininspect check TITLE ID         a check box's state
//   wininspect focus TITLE            id of the control with the keyboard focus
//   wininspect watch TITLE ID FILE    append every new text of a control to FILE
//                                     until the window goes
//   wininspect tops TITLE             titles of all visible top-level windows of the
//                                     process that owns the window TITLE, a line each
//   wininspect probe TITLE ID FILE [MS] every MS (250) ms until the window goes, append a
//                                     line "UNIXMS ANSWERED WAITMS HUNG TEXT": whether
//                                     the window answered WM_NULL within 1 s, how long
//                                     that took, IsHungAppWindow, the control's text
//   wininspect find TITLE CLASS TEXT  exit 0 when a visible descendant of that
//                                     class shows that text
//   wininspect enabled TITLE ID       1 when the control is enabled, else 0
//   wininspect send TITLE ID MSG WPARAM LPARAM
//                                     send a message to the control (ID 0: the
//                                     window) and print "RESULT MS": what it
//                                     returned and how long it took; waits up to 5 min
//   wininspect post TITLE ID MSG WPARAM LPARAM
//                                     post it instead; prints 1 when posted
//   wininspect stay [MS]              hold the desktop for MS ms, or until killed:
//                                     Wine closes it, and ends its explorer.exe,
//                                     about a second after the last program that
//                                     used it ends
// MSG is a number or one of the names in kMessages; WPARAM and LPARAM are
// numbers (0x... for hexadecimal).
// "watch" reads texts with InternalGetWindowText, which does not wait for the
// window's thread, so a busy program can be followed too.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND FindTop(const char* title)
{
    HWND h = ::FindWindowA(nullptr, title);
    return h && ::IsWindowVisible(h) ? h : nullptr;
}

// "ID" is a child of the window, "ID/ID" a child of that child, and so on.
HWND Control(HWND top, const char* path)
{
    HWND h = top;
    for (const char* p = path; h && *p;) {
        char* end = nullptr;
        int id = static_cast<int>(std::strtol(p, &end, 10));
        if (end == p)
            return nullptr;
        if (id != 0)
            h = ::GetDlgItem(h, id);
        p = *end == '/' ? end + 1 : end;
    }
    return h;
}

std::string TextOf(HWND h)
{
    WCHAR wide[1024] = L"";
    int n = ::InternalGetWindowText(h, wide, 1024);
    char narrow[4096] = "";
    ::WideCharToMultiByte(CP_ACP, 0, wide, n, narrow, sizeof narrow - 1, nullptr, nullptr);
    return narrow;
}

struct FindChild {
    const char* cls;
    const char* text;
    bool found;
};

BOOL CALLBACK FindChildProc(HWND h, LPARAM lParam)
{
    auto* find = reinterpret_cast<FindChild*>(lParam);
    char cls[64] = "";
    ::GetClassNameA(h, cls, sizeof cls);
    if (::lstrcmpiA(cls, find->cls) == 0 && ::IsWindowVisible(h) && TextOf(h) == find->text) {
        find->found = true;
        return FALSE;
    }
    return TRUE;
}

int Usage()
{
    std::fprintf(stderr, "usage: wininspect wait|gone|rect|text|check|focus|watch|tops|probe|find|enabled|send|post "
                         "TITLE [ARGS]\n");
    return 2;
}

struct NamedMessage {
    const char* name;
    UINT message;
};

const NamedMessage kMessages[] = {
    { "WM_CLOSE", WM_CLOSE },
    { "WM_COMMAND", WM_COMMAND },
    { "WM_SYSCOMMAND", WM_SYSCOMMAND },
    { "WM_QUERYENDSESSION", WM_QUERYENDSESSION },
    { "WM_ENDSESSION", WM_ENDSESSION },
    { "WM_KEYDOWN", WM_KEYDOWN },
    { "BM_CLICK", BM_CLICK },
    { "WM_NULL", WM_NULL },
};

bool ParseMessage(const char* text, UINT* pMessage)
{
    for (const NamedMessage& m : kMessages) {
        if (std::strcmp(text, m.name) == 0) {
            *pMessage = m.message;
            return true;
        }
    }
    char* end = nullptr;
    *pMessage = static_cast<UINT>(std::strtoul(text, &end, 0));
    return end != text && *end == '\0';
}

// Sends or posts argv[0] with argv[1] and argv[2] as WPARAM and LPARAM.
int SendOrPost(bool bSend, HWND h, char** argv)
{
    UINT message = 0;
    if (!ParseMessage(argv[0], &message))
        return Usage();
    const WPARAM wParam = static_cast<WPARAM>(std::strtoul(argv[1], nullptr, 0));
    const LPARAM lParam = static_cast<LPARAM>(std::strtol(argv[2], nullptr, 0));
    if (!bSend) {
        const BOOL bPosted = ::PostMessageA(h, message, wParam, lParam);
        std::printf("%d\n", bPosted ? 1 : 0);
        return bPosted ? 0 : 1;
    }
    const DWORD dwStart = ::GetTickCount();
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutA(h, message, wParam, lParam, SMTO_NORMAL, 300000, &result)) {
        std::fprintf(stderr, "not answered: error %lu\n", ::GetLastError());
        return 1;
    }
    std::printf("%ld %lu\n", static_cast<long>(result), ::GetTickCount() - dwStart);
    return 0;
}

// Milliseconds since 1970, on the same clock as the host's processes.
unsigned long long UnixMilliseconds()
{
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    return t.QuadPart / 10000 - 11644473600000ull;
}

BOOL CALLBACK PrintTopOfProcess(HWND h, LPARAM lParam)
{
    DWORD dwOwner = 0;
    ::GetWindowThreadProcessId(h, &dwOwner);
    if (dwOwner == static_cast<DWORD>(lParam) && ::IsWindowVisible(h))
        std::printf("%s\n", TextOf(h).c_str());
    return TRUE;
}

int Probe(HWND top, HWND h, const char* path, DWORD dwInterval)
{
    FILE* out = std::fopen(path, "ab");
    if (!out)
        return 1;
    while (::IsWindow(top)) {
        const unsigned long long start = UnixMilliseconds();
        const DWORD dwTick = ::GetTickCount();
        DWORD_PTR result = 0;
        const bool bAnswered = ::SendMessageTimeoutA(top, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
        const DWORD dwWait = ::GetTickCount() - dwTick;
        const bool bHung = ::IsHungAppWindow(top) != FALSE;
        const std::string text = TextOf(h);
        if (!::IsWindow(top))
            break;
        std::fprintf(out, "%llu %d %lu %d %s\n", start, bAnswered ? 1 : 0, static_cast<unsigned long>(dwWait),
                     bHung ? 1 : 0, text.c_str());
        std::fflush(out);
        const DWORD dwSpent = ::GetTickCount() - dwTick;
        if (dwSpent < dwInterval)
            ::Sleep(dwInterval - dwSpent);
    }
    std::fclose(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && argc <= 3 && std::strcmp(argv[1], "stay") == 0) {
        ::GetDesktopWindow();
        ::Sleep(argc == 3 ? static_cast<DWORD>(std::atoi(argv[2])) : INFINITE);
        return 0;
    }
    if (argc < 3)
        return Usage();
    const std::string cmd = argv[1];
    const char* title = argv[2];

    if (cmd == "wait" || cmd == "gone") {
        DWORD limit = argc > 3 ? static_cast<DWORD>(std::atoi(argv[3])) : 30000;
        DWORD start = ::GetTickCount();
        for (;;) {
            bool present = FindTop(title) != nullptr;
            if (present == (cmd == "wait"))
                return 0;
            if (::GetTickCount() - start > limit)
                return 1;
            ::Sleep(20);
        }
    }

    HWND top = FindTop(title);
    if (!top) {
        std::fprintf(stderr, "no window \"%s\"\n", title);
        return 1;
    }
    if (cmd == "tops") {
        DWORD dwProcess = 0;
        ::GetWindowThreadProcessId(top, &dwProcess);
        ::EnumWindows(&PrintTopOfProcess, static_cast<LPARAM>(dwProcess));
        return 0;
    }
    if (cmd == "focus") {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(top, nullptr), &info))
            return 1;
        std::printf("%d\n", info.hwndFocus ? ::GetDlgCtrlID(info.hwndFocus) : 0);
        return 0;
    }
    if (cmd == "find") {
        if (argc < 5)
            return Usage();
        FindChild find = { argv[3], argv[4], false };
        ::EnumChildWindows(top, &FindChildProc, reinterpret_cast<LPARAM>(&find));
        return find.found ? 0 : 1;
    }
    if (argc < 4)
        return Usage();
    HWND h = Control(top, argv[3]);
    if (!h) {
        std::fprintf(stderr, "no control %s\n", argv[3]);
        return 1;
    }
    if (cmd == "rect") {
        RECT rc;
        ::GetWindowRect(h, &rc);
        std::printf("%ld %ld %ld %ld\n", rc.left, rc.top, rc.right, rc.bottom);
    } else if (cmd == "text") {
        // Edit boxes keep their text to themselves: ask the window first,
        // and fall back to the stored title when its thread is busy.
        char buf[4096] = "";
        DWORD_PTR got = 0;
        if (::SendMessageTimeoutA(h, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, &got))
            std::printf("%s\n", buf);
        else
            std::printf("%s\n", TextOf(h).c_str());
    } else if (cmd == "enabled") {
        std::printf("%d\n", ::IsWindowEnabled(h) ? 1 : 0);
    } else if (cmd == "send" || cmd == "post") {
        if (argc < 7)
            return Usage();
        return SendOrPost(cmd == "send", h, argv + 4);
    } else if (cmd == "check") {
        std::printf("%d\n", static_cast<int>(::SendMessageA(h, BM_GETCHECK, 0, 0)));
    } else if (cmd == "watch") {
        if (argc < 5)
            return Usage();
        FILE* out = std::fopen(argv[4], "ab");
        if (!out)
            return 1;
        std::string last = "\x01";
        while (::IsWindow(h)) {
            std::string now = TextOf(h);
            // A control on its way out gives up its text first.
            if (!::IsWindow(h) || !::IsWindowVisible(top))
                break;
            if (now != last) {
                std::fprintf(out, "%s\n", now.c_str());
                std::fflush(out);
                last = now;
            }
            ::Sleep(1);
        }
        std::fclose(out);
    } else if (cmd == "probe") {
        if (argc < 5)
            return Usage();
        return Probe(top, h, argv[4], argc > 5 ? static_cast<DWORD>(std::strtoul(argv[5], nullptr, 10)) : 250);
    } else {
        return Usage();
    }
    return 0;
}
