// Extracts a package the way the extraction driver does (count query, then
// GetItem and ExtractItem per item in rising order) and prints the time taken
// and the process's peak memory. With "upgrade", runs the extraction driver
// itself on TARGET_DIRECTORY\scrivel.zip instead: journal, backups of the
// files it replaces and the status texts included. With "busy", runs the
// driver as the dialog does: on a thread of its own (AfxRunBusy), while this
// thread owns the status line and a browse control that holds the install
// directory, read per item as the dialog reads it. "upgrade-noflush" is
// "upgrade" without the power-loss order (nothing forced to the disk).
// "upgrade-wait" is "upgrade" as the dialog runs it for the user's wait: the
// clock stops once every file has its name, and the upgrade is completed
// after it (most flushes, the completion mark, the removal of the backups),
// as the dialog completes it after scrivel.exe has started.
// "dialog" is both: the driver as the dialog runs it, on a thread of its
// own, what the dialog leaves for after scrivel.exe's start left for after
// the clock. "dialog-one-thread" is "dialog" with the items inflated on the
// thread that writes them, to show what the inflating thread gives.
//
// Usage: extract_bench ARCHIVE TARGET_DIRECTORY
//        [upgrade|upgrade-noflush|upgrade-wait|busy|dialog|dialog-one-thread]
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <functional>
#include <string>

#include "bench/platform/BenchResult.h"
#include "controls/BrowsePathReader.h"
#include "controls/CBrowseCtrl.h"
#include "framework/BusyWork.h"
#include "framework/CStatic.h"
#include "install/ExtractPackage.h"
#include "install/InflatingThread.h"
#include "install/PendingUpgrade.h"
#include "install/UpgradeFlushes.h"
#include "zip/ZipArchiveReader.h"

namespace {

LONG ExtractWithReader(LPCSTR archive, const std::string& target, LONG& nFailed)
{
    std::unique_ptr<ZipArchiveReader> reader = ZipArchiveReader::OpenArchive(archive);
    if (!reader) {
        std::fprintf(stderr, "cannot open %s\n", archive);
        return -1;
    }
    ZipItemInfo count = {};
    reader->GetItem(-1, &count);
    for (LONG i = 0; i < count.index; ++i) {
        ZipItemInfo info = {};
        reader->GetItem(i, &info);
        if (reader->ExtractItem(i, (target + "\\" + info.name).c_str()) != ZIPRES_OK)
            ++nFailed;
    }
    reader->Close();
    return count.index;
}

// The driver's call, the one place that knows its signature: Run is timed;
// with bLater, what the dialog does once scrivel.exe has started (the
// flushes, the completion mark, the removal of the backups) is left to
// Finish, after the clock.
class CDriverCall {
public:
    explicit CDriverCall(bool bLater) : m_bLater(bLater) {}

    bool Run(const std::function<CString()>& getDirectory, CStatic& status)
    {
        return ExtractPackageInto(getDirectory, &status, INVALID_HANDLE_VALUE, nullptr, nullptr,
                                  m_bLater ? &m_pending : nullptr);
    }

    bool Finish() { return !m_bLater || m_pending.Complete(); }

private:
    bool m_bLater;
    CPendingUpgrade m_pending;
};

bool UpgradeWithDriver(CDriverCall& call, CBrowseCtrl& browseCtrl, CStatic& status, bool bBusy)
{
    CBrowsePathReader reader(browseCtrl);
    const auto getDirectory = [&] { return reader.GetPath(); };
    const auto run = [&] { return call.Run(getDirectory, status); };
    const bool bOk = bBusy ? AfxRunBusy(run) : run();
    return bOk;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 4 ? argv[3] : "";
    const bool bOneThread = mode == "dialog-one-thread";
    const bool bDialog = bOneThread || mode == "dialog";
    const bool bBusy = bDialog || mode == "busy";
    const bool bNoFlush = mode == "upgrade-noflush";
    const bool bCleanUpLater = bDialog || mode == "upgrade-wait";
    const bool bUpgrade = bBusy || bNoFlush || bCleanUpLater || mode == "upgrade";
    if (argc != 3 && !bUpgrade) {
        std::fprintf(stderr, "usage: extract_bench ARCHIVE TARGET_DIRECTORY "
                             "[upgrade|upgrade-noflush|upgrade-wait|busy|dialog|dialog-one-thread]\n");
        return 2;
    }
    const std::string target = argv[2];
    // A shown status line, made before the clock starts: a process's first
    // window brings up the display driver, which is no part of the work.
    CWnd top;
    CStatic status;
    CBrowseCtrl browseCtrl;
    RECT rcTop = { 0, 0, 420, 80 };
    RECT rcStatus = { 10, 10, 410, 30 };
    RECT rcBrowse = { 10, 40, 410, 62 };
    if (bUpgrade && (!top.CreateEx(0, "STATIC", "extract bench", WS_POPUP | WS_VISIBLE, rcTop, nullptr, 0) ||
                     !status.CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, rcStatus, &top, 1000) ||
                     !browseCtrl.Create(rcBrowse, &top, 1001, PFO_PICK_FOLDER | PFO_EDITABLE, 0))) {
        std::fprintf(stderr, "cannot create the status line and the browse control\n");
        return 2;
    }
    browseCtrl.SetPath(target.c_str());
    // Without the power-loss order: only to show what it costs.
    SetUpgradeFlushes(!bNoFlush);
    SetInflatingThread(!bOneThread);
    SettleWindows();
    CBenchClock clock;

    LONG nItems = 0;
    LONG nFailed = 0;
    CDriverCall call(bCleanUpLater);
    if (bUpgrade) {
        nFailed = UpgradeWithDriver(call, browseCtrl, status, bBusy) ? 0 : 1;
    } else {
        nItems = ExtractWithReader(argv[1], target, nFailed);
        if (nItems < 0)
            return 1;
    }

    const double seconds = clock.Seconds();
    if (bUpgrade && nFailed == 0 && !call.Finish())
        nFailed = 1;
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
    std::printf("items %ld failed %ld seconds %.3f peak_working_set_kb %lu peak_pagefile_kb %lu\n",
                static_cast<long>(nItems), static_cast<long>(nFailed),
                seconds,
                static_cast<unsigned long>(memory.PeakWorkingSetSize / 1024),
                static_cast<unsigned long>(memory.PeakPagefileUsage / 1024));
    PrintBenchResult(nFailed == 0, seconds);
    return nFailed == 0 ? 0 : 1;
}
