/*
 * Runs this same executable again through the shell's elevation prompt and keeps its process
 * handle, which the caller waits on before asking for the exit code.
 */
#include "ui/ElevatedInstance.h"

#include <shellapi.h>

#include <string>

bool CElevatedInstance::Start(HWND hOwner, const CElevatedCommand& command, DWORD& dwError)
{
    // Dropped first, so after a failed start ExitCode gives -1, not an earlier run's code.
    m_process.Close();
    char self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    // A path cut short returns the buffer's size: 259 characters fit, 260 is refused.
    if (n == 0 || n >= MAX_PATH) {
        dwError = n == 0 ? ::GetLastError() : ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    const std::string parameters = FormatElevatedCommandLine(command);
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // No environment strings are expanded in the parameters ('%' stays).
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = hOwner;
    info.lpVerb = "runas";
    info.lpFile = self;
    info.lpParameters = parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExA(&info)) {
        dwError = ::GetLastError();
        return false;
    }
    if (!info.hProcess) {  // started through something that gave no process to wait for
        dwError = ERROR_INVALID_HANDLE;
        return false;
    }
    m_process.Attach(info.hProcess);
    dwError = ERROR_SUCCESS;
    return true;
}

DWORD CElevatedInstance::ExitCode() const
{
    DWORD dwCode = static_cast<DWORD>(-1);
    // -1 is none of the ELEVATED_EXIT values, so RunElevated takes it as not retrieved; a process
    // still running would give STILL_ACTIVE (259).
    if (!m_process.IsValid() || !::GetExitCodeProcess(m_process.Get(), &dwCode))
        return static_cast<DWORD>(-1);
    return dwCode;
}
