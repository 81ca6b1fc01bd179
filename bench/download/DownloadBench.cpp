// Times one DownloadFile call with a real status-line window and prints the
// seconds spent inside it (Wine's start-up is outside the measurement).
#include <windows.h>

#include <cstdio>

#include "framework/CStatic.h"
#include "framework/CWnd.h"
#include "update/DownloadFile.h"
#include "update/DownloadSettings.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: download_bench URL LOCAL_PATH\n");
        return 2;
    }
    CWnd top;
    CStatic status;
    RECT rcTop = { 0, 0, 420, 120 };
    RECT rcStatus = { 10, 10, 410, 30 };
    if (!top.CreateEx(0, "STATIC", "download bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, rcTop, nullptr, 0) ||
        !status.CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, rcStatus, &top, 1000)) {
        std::fprintf(stderr, "cannot create the status line\n");
        return 2;
    }

    LARGE_INTEGER freq, start, end;
    ::QueryPerformanceFrequency(&freq);
    ::QueryPerformanceCounter(&start);
    bool ok = DownloadFile(argv[1], argv[2], &status);
    ::QueryPerformanceCounter(&end);

    std::printf("%s %.6f\n", ok ? "ok" : "failed",
                static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart));
    std::printf("status: %s\n", static_cast<LPCSTR>(status.GetWindowText()));
    return ok ? 0 : 1;
}
