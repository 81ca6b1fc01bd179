#include "app/CScrivelInstallerApp.h"

#include <commctrl.h>
#include <direct.h>

#include "ui/CScrivelInstallerDlg.h"
#include "install/UpgradeRecovery.h"

BEGIN_MESSAGE_MAP(CScrivelInstallerApp, CWinAppEx)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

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

    // An upgrade of the start directory that was cut short (the process
    // killed, the machine off) is finished before anything is shown: rolled
    // back when it was not complete, its leftovers removed when it was.
    char startDirectory[MAX_PATH];
    if (_getcwd(startDirectory, sizeof startDirectory))
        RecoverUpgrade(startDirectory);

    CScrivelInstallerDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
