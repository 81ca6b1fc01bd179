// An install directory that the user's rights do not let us write (Scrivel
// installed for every user of the machine): the download, the check and the
// extraction run in a second instance that Windows starts with administrator
// rights, showing the same dialog. That instance starts nothing for the user:
// a program started from an administrator's process would run with the
// administrator's rights.
#include "ui/CScrivelInstallerDlg.h"

#include "ui/ElevatedExitCode.h"
#include "ui/resource.h"
#include "update/UpdateLog.h"

void CScrivelInstallerDlg::SetElevatedUpgrade(const CString& installDir, bool bOpenManual)
{
    m_bElevated = true;
    m_strElevatedDir = installDir;
    m_bElevatedOpenManual = bOpenManual;
}

// The elevated instance's end, handed to the first instance as the exit
// code; nothing is started from here.
void CScrivelInstallerDlg::EndElevated(CRunEnd end)
{
    switch (end) {
    case CRunEnd::Installed:
        UpdateLog("run ended: installed; scrivel.exe is started by the first instance");
        ShowWindow(SW_HIDE);
        RemoveBackupsOfTheUpgrade();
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
