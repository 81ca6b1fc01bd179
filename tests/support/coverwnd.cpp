// Covers a program's window with a window of its own for a while, then
// uncovers it, for the end-to-end tests of repainting.
//   coverwnd TITLE MS    a plain top-most window over the window TITLE for MS ms
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

LRESULT CALLBACK CoverProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND) {
        RECT rc;
        ::GetClientRect(hWnd, &rc);
        HBRUSH hBrush = ::CreateSolidBrush(RGB(255, 0, 255));
        ::FillRect(reinterpret_cast<HDC>(wParam), &rc, hBrush);
        ::DeleteObject(hBrush);
        return 1;
    }
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: coverwnd TITLE MS\n");
        return 2;
    }
    HWND target = ::FindWindowA(nullptr, argv[1]);
    if (!target) {
        std::fprintf(stderr, "no window \"%s\"\n", argv[1]);
        return 1;
    }
    RECT rc;
    ::GetWindowRect(target, &rc);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = CoverProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "ScrivelTestCover";
    ::RegisterClassA(&wc);
    HWND cover = ::CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, "cover", WS_POPUP | WS_VISIBLE,
                                   rc.left - 10, rc.top - 10, rc.right - rc.left + 20, rc.bottom - rc.top + 20,
                                   nullptr, nullptr, wc.hInstance, nullptr);
    if (!cover)
        return 1;
    const DWORD dwEnd = ::GetTickCount() + static_cast<DWORD>(std::atoi(argv[2]));
    MSG msg;
    while (static_cast<LONG>(dwEnd - ::GetTickCount()) > 0) {
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
        ::Sleep(10);
    }
    ::DestroyWindow(cover);
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageA(&msg);
    std::printf("uncovered\n");
    return 0;
}
