// Follows another process's memory from outside, as Task Manager would: waits
// for a top-level window of the given title, opens the process that owns it,
// and reads its PROCESS_MEMORY_COUNTERS every 50 ms until it ends, keeping
// the largest PeakWorkingSetSize and WorkingSetSize read. Prints one line:
//   peak-working-set ok|failed kb K working_set_max_kb W reads N unread M
// "failed" when the window never came, the process could not be opened, or
// no read succeeded (M counts the reads that did not).
//
// Usage: peak_working_set WINDOW_TITLE TIMEOUT_MS
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct CHandleCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using CHandle = std::unique_ptr<void, CHandleCloser>;

const DWORD POLL_MS = 50;

struct CPeaks {
    SIZE_T nPeak = 0;
    SIZE_T nLargest = 0;
    unsigned long nReads = 0;
    unsigned long nUnread = 0;

    void Read(HANDLE hProcess)
    {
        PROCESS_MEMORY_COUNTERS memory = {};
        memory.cb = sizeof memory;
        if (!::GetProcessMemoryInfo(hProcess, &memory, sizeof memory)) {
            ++nUnread;
            return;
        }
        ++nReads;
        if (memory.PeakWorkingSetSize > nPeak)
            nPeak = memory.PeakWorkingSetSize;
        if (memory.WorkingSetSize > nLargest)
            nLargest = memory.WorkingSetSize;
    }
};

HWND WaitForWindow(LPCSTR pszTitle, DWORD dwTimeoutMs)
{
    const ULONGLONG nDeadline = ::GetTickCount64() + dwTimeoutMs;
    for (;;) {
        if (HWND hWnd = ::FindWindowA(/*lpClassName=*/nullptr, pszTitle))
            return hWnd;
        if (::GetTickCount64() >= nDeadline)
            return nullptr;
        ::Sleep(POLL_MS);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: peak_working_set WINDOW_TITLE TIMEOUT_MS\n");
        return 2;
    }
    HWND hWnd = WaitForWindow(argv[1], static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    if (!hWnd) {
        std::printf("peak-working-set failed: no window \"%s\"\n", argv[1]);
        return 1;
    }
    DWORD dwProcessId = 0;
    ::GetWindowThreadProcessId(hWnd, &dwProcessId);
    CHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, dwProcessId));
    if (!process) {
        const DWORD dwError = ::GetLastError();
        std::printf("peak-working-set failed: OpenProcess of %lu: error %lu\n", dwProcessId, dwError);
        return 1;
    }
    CPeaks peaks;
    do {
        peaks.Read(process.get());
    } while (::WaitForSingleObject(process.get(), POLL_MS) == WAIT_TIMEOUT);
    // The counters of an ended process, where the system still gives them.
    peaks.Read(process.get());
    const bool bOk = peaks.nReads > 0;
    std::printf("peak-working-set %s kb %lu working_set_max_kb %lu reads %lu unread %lu\n", bOk ? "ok" : "failed",
                static_cast<unsigned long>(peaks.nPeak / 1024), static_cast<unsigned long>(peaks.nLargest / 1024),
                peaks.nReads, peaks.nUnread);
    return bOk ? 0 : 1;
}
