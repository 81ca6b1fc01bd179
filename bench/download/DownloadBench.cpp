// Times one DownloadFile call with a real status-line window and prints the
// seconds spent inside it (Wine's start-up is outside the measurement). With
// "busy" the download runs as the dialog runs it: on a thread of its own
// (AfxRunBusy) while this thread, which owns the status line, answers its
// texts and repaints it. With "quiet" no status line is given: the cost of
// the transfer alone. With "hashed" it runs as the dialog runs it now: on a
// thread of its own, writing through the handle that then holds the package,
// with the signature's BLAKE2b-512 taken as the bytes reach the file (its
// result read inside the timing).
//
// Usage: download_bench URL LOCAL_PATH [busy|quiet|hashed]
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/platform/BenchResult.h"
#include "framework/BusyWork.h"
#include "framework/CStatic.h"
#include "framework/CWnd.h"
#include "trust/PackageDigest.h"
#include "update/DownloadFile.h"
#include "update/PackageFile.h"
#include "update/DownloadSettings.h"

int main(int argc, char** argv)
{
    const std::string mode = argc == 4 ? argv[3] : "";
    const bool bBusy = mode == "busy";
    const bool bQuiet = mode == "quiet";
    const bool bHashed = mode == "hashed";
    if (argc != 3 && !bBusy && !bQuiet && !bHashed) {
        std::fprintf(stderr, "usage: download_bench URL LOCAL_PATH [busy|quiet|hashed]\n");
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
    bool ok = false;
    if (bHashed) {
        ok = AfxRunBusy([&] {
            CPackageFile file;
            CPackageDigest digest;
            unsigned char packageDigest[BLAKE2B_512_SIZE];
            return DownloadFile(argv[1], argv[2], pProgress, nullptr, file, &digest) && digest.Finish(packageDigest);
        });
    } else {
        ok = bBusy ? AfxRunBusy([&] { return DownloadFile(argv[1], argv[2], pProgress); })
                   : DownloadFile(argv[1], argv[2], pProgress);
    }
    const double seconds = clock.Seconds();

    std::printf("%s %.6f\n", ok ? "ok" : "failed", seconds);
    std::printf("status: %s\n", static_cast<LPCSTR>(status.GetWindowText()));
    PrintBenchResult(ok, seconds);
    return ok ? 0 : 1;
}
