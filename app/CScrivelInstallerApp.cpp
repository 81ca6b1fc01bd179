#include "app/CScrivelInstallerApp.h"

#include <commctrl.h>

#include "ui/CScrivelInstallerDlg.h"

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

    CScrivelInstallerDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
