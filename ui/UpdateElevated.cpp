// An install directory that the user's rights do not let us write (Scrivel
// installed for every user of the machine): the download, the check and the
// extraction run in a second instance that Windows starts with administrator
// rights, showing the same dialog. This instance waits for it, hidden, and
// then does as the user what that end asks for: nothing started from an
// administrator's process would run with the user's rights.
#include "ui/CScrivelInstallerDlg.h"

#include "framework/BusyWork.h"
#include "install/DirectoryWriteProbe.h"
#include "ui/ElevatedExitCode.h"
#include "ui/ElevatedInstance.h"
#include "ui/ElevatedLogRelay.h"
#include "ui/resource.h"
#include "update/UpdateLog.h"

void CScrivelInstallerDlg::SetElevatedUpgrade(const CString& installDir, bool bOpenManual)
{
    m_bElevated = true;
    m_strElevatedDir = installDir;
    m_bElevatedOpenManual = bOpenManual;
}

// Windows' own answer, before the first change: a probe file made and
// removed. A directory that is missing, or refuses for another reason,
// fails in the run as it always has.
bool CScrivelInstallerDlg::NeedsElevation()
{
    const CString dir = m_browseCtrl.GetPath();
    if (dir.IsEmpty())
        return false;
    DWORD dwError = ERROR_SUCCESS;
    if (ProbeDirectoryWrite(dir.GetString(), &dwError) != DIRECTORY_ACCESS_DENIED)
        return false;
    UpdateLog("the install directory refuses this user's writes (access denied): the update runs elevated");
    return true;
}

CScrivelInstallerDlg::CRunEnd CScrivelInstallerDlg::RunElevated()
{
    CElevatedCommand command;
    command.task = CElevatedTask::Upgrade;
    command.installDir = CanonicalDirectory(m_browseCtrl.GetPath().GetString());
    command.bOpenManual = m_openManualCheck.GetCheck() != BST_UNCHECKED;
    if (command.installDir.empty()) {
        UpdateLog("elevated run not started: the install directory has no full form");
        return CRunEnd::NotRetrieved;
    }
    CElevatedLogRelay logRelay;
    command.logPipe = logRelay.Start();
    CElevatedInstance elevated;
    DWORD dwError = ERROR_SUCCESS;
    if (!elevated.Start(m_hWnd, command, dwError)) {
        if (dwError == ERROR_CANCELLED)
            UpdateLog("elevated run refused at the prompt: nothing done");
        else
            UpdateLogError("elevated run not started", dwError);
        return CRunEnd::NotRetrieved;
    }
    UpdateLog("elevated instance started: %s", FormatElevatedCommandLine(command).c_str());
    // One dialog at work: the elevated one. This one keeps answering the
    // system meanwhile.
    ShowWindow(SW_HIDE);
    const HANDLE hProcess = elevated.Process();
    const CBusyMessageFilter filter = [this](const MSG& msg) { return FilterWhileWorking(msg); };
    AfxRunBusy([hProcess] { return ::WaitForSingleObject(hProcess, INFINITE) == WAIT_OBJECT_0; }, filter);
    logRelay.Finish();
    const DWORD dwCode = elevated.ExitCode();
    UpdateLog("elevated instance ended with exit code %lu", static_cast<unsigned long>(dwCode));
    switch (dwCode) {
    case ELEVATED_EXIT_INSTALLED:
        return CRunEnd::Installed;
    case ELEVATED_EXIT_STOPPED:
        return CRunEnd::Stopped;
    case ELEVATED_EXIT_NOT_UNZIPPED:
        ShowWindow(SW_SHOW);
        return CRunEnd::NotUnzipped;
    default:  // not retrieved, or an end that it did not report
        ShowWindow(SW_SHOW);
        return CRunEnd::NotRetrieved;
    }
}

// The elevated instance's end, handed to the first instance as the exit
// code; nothing is started from here.
void CScrivelInstallerDlg::EndElevated(CRunEnd end)
{
    switch (end) {
    case CRunEnd::Installed:
        UpdateLog("run ended: installed; scrivel.exe is started by the first instance");
        ShowWindow(SW_HIDE);
        CompleteTheUpgrade(/*bScrivelStarting=*/false);
        EndDialog(static_cast<int>(ELEVATED_EXIT_INSTALLED));
        break;
    case CRunEnd::NotRetrieved:
        UpdateLog("run ended: the package was not retrieved");
        m_statusLine.SetWindowText("ZIP file could not be retrieved");
        EndDialog(static_cast<int>(ELEVATED_EXIT_NOT_RETRIEVED));
        break;
    case CRunEnd::NotUnzipped:
        UpdateLog("run ended: the package was not unzipped");
        m_statusLine.SetWindowText("ZIP file could not be unzipped");
        EndDialog(static_cast<int>(ELEVATED_EXIT_NOT_UNZIPPED));
        break;
    case CRunEnd::Stopped:
        UpdateLog("run ended: stopped, the installation as it was");
        EndDialog(static_cast<int>(ELEVATED_EXIT_STOPPED));
        break;
    }
}
