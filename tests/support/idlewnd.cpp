// A windowed program (GUI subsystem) that starts slowly or not at all, for
// the tests of the wait for a started program.
//   idlewnd loop        opens a window and takes its messages until killed
//   idlewnd busy MS     takes no messages; ends after MS ms
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "loop") == 0) {
        HWND hWnd = ::CreateWindowExA(0, "STATIC", "idlewnd", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      ::GetModuleHandleA(nullptr), nullptr);
        MSG msg;
        while (::GetMessageA(&msg, nullptr, 0, 0) > 0)
            ::DispatchMessageA(&msg);
        ::DestroyWindow(hWnd);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "busy") == 0) {
        ::Sleep(static_cast<DWORD>(std::atoi(argv[2])));
        return 0;
    }
    return 2;
}
