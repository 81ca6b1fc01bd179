// The application object and the entry routine that drives it.
#pragma once

#include <windows.h>

#include "framework/CCmdTarget.h"
#include "framework/CString.h"

class CWnd;

// The framework's help command.
#define ID_HELP 0xE146

class CWinThread : public CCmdTarget {
public:
    CWnd* m_pMainWnd = nullptr;

    virtual BOOL InitInstance() { return TRUE; }
    // The message loop, for applications whose InitInstance returns TRUE.
    virtual int Run();
    virtual int ExitInstance() { return m_nExitCode; }
    // The process exit code that ExitInstance gives.
    int m_nExitCode = 0;
};

class CWinApp : public CWinThread {
public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    LPCSTR m_pszAppName = nullptr;       // the executable's name without extension unless given
    LPCSTR m_pszRegistryKey = nullptr;   // company key; nothing is written under it
    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;         // the command line after the program's name

    BOOL InitInstance() override { return TRUE; }
    // Routes commands the windows did not handle (the help command) to this map.
    bool RouteCommand(UINT nCode, UINT nID);

    // Fills in the instance and the application name; called by the entry routine.
    void InitApplicationState(HINSTANCE hInstance);

protected:
    void SetRegistryKey(LPCSTR lpszRegistryKey);
    void OnHelp();

    DECLARE_MESSAGE_MAP()

    CString m_strAppName;
    CString m_strRegistryKey;
};

class CWinAppEx : public CWinApp {
public:
    explicit CWinAppEx(BOOL bResourceSmartUpdate = FALSE);

protected:
    BOOL m_bResourceSmartUpdate;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetResourceHandle();
// ActiveX control hosting: this program hosts none, so there is nothing to prepare.
inline void AfxEnableControlContainer() {}

// The framework's entry routine; WinMain calls it.
int AfxWinMain(HINSTANCE hInstance, LPSTR lpCmdLine, int nCmdShow);
