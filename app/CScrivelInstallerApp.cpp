#include "app/CScrivelInstallerApp.h"

#include <commctrl.h>
#include <direct.h>

#include <string>

#include "ScrivelConfig.h"
#include "app/StartupRecovery.h"
#include "install/InstallDirectoryPin.h"
#include "ui/CScrivelInstallerDlg.h"
#include "ui/ElevatedCommandLine.h"
#include "ui/ElevatedExitCode.h"
#include "ui/ElevatedLogRelay.h"
#include "update/UpdateLog.h"

BEGIN_MESSAGE_MAP(CScrivelInstallerApp, CWinAppEx)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

namespace {

// A refused command line as the log shows it: one line, of bounded length.
std::string Printable(LPCSTR psz)
{
    std::string text = psz ? psz : "";
    if (text.size() > 300)
        text = text.substr(0, 300) + "...";
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return "[" + text + "]";
}

bool IsPlainStart(LPCSTR psz)
{
    for (; psz && *psz; ++psz)
        if (*psz != ' ' && *psz != '\t')
            return false;
    return true;
}

}  // namespace

CScrivelInstallerApp::CScrivelInstallerApp() : CWinAppEx(TRUE) {}

CScrivelInstallerApp theApp;

BOOL CScrivelInstallerApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    CWinAppEx::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey("Local AppWizard-Generated Applications");

    // Any command line is an elevated instance's, or made to look like one:
    // such a process writes no file by name in the user's folders, so its
    // log goes to the first instance's pipe, or nowhere.
    if (!IsPlainStart(m_lpCmdLine))
        SetUpdateLogPipe(std::string());
    CElevatedCommand command;
    std::string why;
    if (!ParseElevatedCommandLine(m_lpCmdLine, command, why)) {
        UpdateLog("command line refused (%s): %s; nothing done", why.c_str(), Printable(m_lpCmdLine).c_str());
        m_nExitCode = static_cast<int>(ELEVATED_EXIT_COMMAND_LINE_REFUSED);
        return FALSE;
    }
    if (!command.logPipe.empty())
        SetUpdateLogPipe(ElevatedLogPipeName(command.logPipe));
    // The directory is checked and held for the whole run.
    CInstallDirectoryPin pin;
    if (command.task != CElevatedTask::None &&
        !pin.Pin(command.installDir, SCRIVEL_PUBLIC_KEY, command.task == CElevatedTask::Recovery, why)) {
        UpdateLog("install directory refused (%s): %s; nothing done", why.c_str(), command.installDir.c_str());
        m_nExitCode = static_cast<int>(ELEVATED_EXIT_DIRECTORY_REFUSED);
        return FALSE;
    }
    if (command.task == CElevatedTask::Recovery) {
        m_nExitCode = RecoverElevated(command.installDir);
        return FALSE;
    }

    CScrivelInstallerDlg dlg;
    if (command.task == CElevatedTask::Upgrade) {
        // The extraction finishes what an earlier run left in the directory first.
        dlg.SetElevatedUpgrade(command.installDir.c_str(), command.bOpenManual);
    } else {
        char startDirectory[MAX_PATH];
        if (_getcwd(startDirectory, sizeof startDirectory) && !RecoverAtStart(startDirectory))
            dlg.SetLastUpdateUnfinished();
    }
    m_pMainWnd = &dlg;
    const INT_PTR nEnd = dlg.DoModal();
    if (command.task == CElevatedTask::Upgrade)
        m_nExitCode = static_cast<int>(nEnd);
    return FALSE;
}
