#include "ui/StartedProgramWait.h"

#include <tlhelp32.h>

#include "framework/CKernelHandle.h"

namespace {

// How often a stop request is looked at while waiting.
const DWORD STOP_CHECK_MS = 100;

// The last-listed running child of this process with that file name.
HANDLE OpenStartedChild(LPCSTR pszImageName)
{
    const HANDLE hSnapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return nullptr;
    const CKernelHandle snapshot(hSnapshot);
    const DWORD dwSelf = ::GetCurrentProcessId();
    DWORD dwChild = 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL bMore = ::Process32First(snapshot.Get(), &entry); bMore; bMore = ::Process32Next(snapshot.Get(), &entry)) {
        if (entry.th32ParentProcessID == dwSelf && ::lstrcmpiA(entry.szExeFile, pszImageName) == 0)
            dwChild = entry.th32ProcessID;
    }
    if (dwChild == 0)
        return nullptr;
    // A child that has ended since is not opened, or is opened signalled: both end the wait.
    return ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, dwChild);
}

}  // namespace

CStartedProgram WaitForStartedProgram(LPCSTR pszImageName, DWORD dwMaxMs, const volatile LONG* pStop)
{
    const CKernelHandle child(OpenStartedChild(pszImageName));
    if (!child.IsValid())
        return CStartedProgram::NotFound;
    const DWORD dwStart = ::GetTickCount();
    for (;;) {
        if (pStop && *pStop)
            return CStartedProgram::Stopped;
        // 0 once it waits for input or has ended; WAIT_FAILED when it
        // cannot be waited for.
        if (::WaitForInputIdle(child.Get(), STOP_CHECK_MS) != WAIT_TIMEOUT)
            return CStartedProgram::Ready;
        if (::GetTickCount() - dwStart >= dwMaxMs)
            return CStartedProgram::GaveUp;
    }
}
