// Times one DownloadFile call with a real status-line window and prints the
// seconds spent inside it (Wine's start-up is outside the measurement). With
// "busy" the download runs as the dialog runs it: on a thread of its own
// (AfxRunBusy) while this thread, which owns the status line, answers its
// texts and repaints it. With "quiet" no status line is given: the cost of
// the transfer alone.
//
// Usage: download_bench URL LOCAL_PATH [busy|quiet]
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/platform/BenchResult.h"
#include "framework/BusyWork.h"
#include "framework/CStatic.h"
#include "framework/CWnd.h"
#include "update/DownloadFile.h"
#include "update/DownloadSettings.h"

int main(int argc, char** argv)
{
    const std::string mode = argc == 4 ? argv[3] : "";
    const bool bBusy = mode == "busy";
    const bool bQuiet = mode == "quiet";
    if (argc != 3 && !bBusy && !bQuiet) {
        std::fprintf(stderr, "usage: download_bench URL LOCAL_PATH [busy|quiet]\n");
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
    SettleWindows();

    CBenchClock clock;
    CWnd* pProgress = bQuiet ? nullptr : &status;
    bool ok = bBusy ? AfxRunBusy([&] { return DownloadFile(argv[1], argv[2], pProgress); })
                    : DownloadFile(argv[1], argv[2], pProgress);
    const double seconds = clock.Seconds();

    std::printf("%s %.6f\n", ok ? "ok" : "failed", seconds);
    std::printf("status: %s\n", static_cast<LPCSTR>(status.GetWindowText()));
    PrintBenchResult(ok, seconds);
    return ok ? 0 : 1;
}
