/*
 * Points the imports of ShellExecuteA and ShellExecuteExA at functions that append each call to a
 * global list and report an outcome chosen by the test. The lists and settings are globals because
 * the replacements receive no object, so only one recorder may live at a time. NextElevated and
 * HoldElevated must come before the run they are meant for. The error and exit code stay in force
 * until set again, while a hold is used up by the first process started.
 */
#include "ui/ShellRecorder.h"

#include <shellapi.h>

#include "controls/ImportPatch.h"

namespace {

std::vector<CShellRun> g_opened;
std::vector<CShellRun> g_elevated;
DWORD g_dwError = 0;
DWORD g_dwExitCode = 0;
bool g_bHold = false;
HANDLE g_hHeldThread = nullptr;

// Verb and parameters may be null in shell calls, and a std::string must not be built from null.
std::string Text(LPCSTR psz) { return psz ? psz : ""; }

HINSTANCE WINAPI RecordingShellExecute(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, INT)
{
    g_opened.push_back({ Text(verb), Text(file), Text(parameters) });
    // ShellExecuteA reports success by a value above 32, so the caller takes 42 as opened.
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}

// A process that ends with the exit code asked for: cmd's "exit N".
HANDLE StartExitingProcess(DWORD dwExitCode)
{
    char system[MAX_PATH] = "";
    ::GetSystemDirectoryA(system, MAX_PATH);
    std::string line = "\"" + std::string(system) + "\\cmd.exe\" /c exit " + std::to_string(dwExitCode);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    const DWORD dwFlags = CREATE_NO_WINDOW | (g_bHold ? CREATE_SUSPENDED : 0);
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, dwFlags, nullptr, nullptr, &si, &pi))
        return nullptr;
    // ResumeThread needs the main thread's handle, so it is kept until ReleaseElevated; until then
    // the process cannot end.
    if (g_bHold)
        g_hHeldThread = pi.hThread;
    else
        ::CloseHandle(pi.hThread);
    g_bHold = false;
    return pi.hProcess;
}

BOOL WINAPI RecordingShellExecuteEx(SHELLEXECUTEINFOA* info)
{
    // Recorded before the error is looked at, so a refused prompt still counts as one elevation.
    g_elevated.push_back({ Text(info->lpVerb), Text(info->lpFile), Text(info->lpParameters) });
    if (g_dwError != 0) {
        ::SetLastError(g_dwError);
        return FALSE;
    }
    // As with the real call, a process handle is handed over only if the mask asks for it, and the
    // caller then has to close it.
    info->hProcess = (info->fMask & SEE_MASK_NOCLOSEPROCESS) ? StartExitingProcess(g_dwExitCode) : nullptr;
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    return TRUE;
}

}  // namespace

CShellRecorder::CShellRecorder()
{
    g_opened.clear();
    g_elevated.clear();
    g_dwError = 0;
    g_dwExitCode = 0;
    m_patches.push_back(std::make_unique<CImportPatch>("shell32.dll", "ShellExecuteA",
                                                       reinterpret_cast<void*>(&RecordingShellExecute)));
    m_patches.push_back(std::make_unique<CImportPatch>("shell32.dll", "ShellExecuteExA",
                                                       reinterpret_cast<void*>(&RecordingShellExecuteEx)));
}

CShellRecorder::~CShellRecorder()
{
    // A process still held would stay suspended for good, and an unused hold would reach the next
    // recorder, whose constructor does not reset it.
    ReleaseElevated();
    g_bHold = false;
}

void CShellRecorder::HoldElevated() { g_bHold = true; }

void CShellRecorder::ReleaseElevated()
{
    // With nothing held this does nothing, so the destructor may call it after the test already
    // has.
    if (g_hHeldThread) {
        ::ResumeThread(g_hHeldThread);
        ::CloseHandle(g_hHeldThread);
        g_hHeldThread = nullptr;
    }
}

void CShellRecorder::NextElevated(DWORD dwError, DWORD dwExitCode)
{
    g_dwError = dwError;
    g_dwExitCode = dwExitCode;
}

const std::vector<CShellRun>& CShellRecorder::Opened() const { return g_opened; }
const std::vector<CShellRun>& CShellRecorder::Elevated() const { return g_elevated; }
