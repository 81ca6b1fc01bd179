// The demo release's scrivel.exe: a window that says which release it is and
// where it was started, and a line in SCRIVEL_DEMO_LOG when that is set.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char cwd[MAX_PATH] = "";
    ::GetCurrentDirectoryA(MAX_PATH, cwd);
    if (const char* log = std::getenv("SCRIVEL_DEMO_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "scrivel.exe (demo release 2.0) started in %s\n", cwd);
            std::fclose(f);
        }
    }
    char text[MAX_PATH + 128];
    std::snprintf(text, sizeof text, "Scrivel 2.0 (demo release) is running.\n\nStarted in %s", cwd);
    ::MessageBoxA(nullptr, text, "Scrivel 2.0", MB_OK | MB_ICONINFORMATION);
    return 0;
}
