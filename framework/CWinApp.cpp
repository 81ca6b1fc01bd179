/*
 * Starts the application and runs its message loop. The application object registers itself in
 * g_pApp when constructed, so it must exist before AfxWinMain looks it up. AfxWinMain then fills
 * in its state and calls InitInstance and Run, and both ways out pass through ExitInstance.
 */
#include "framework/CWinApp.h"

#include "framework/COleApartment.h"
#include "framework/CWnd.h"

namespace {
CWinApp* g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

HINSTANCE AfxGetResourceHandle() { return ::GetModuleHandleA(nullptr); }

int CWinThread::Run()
{
    MSG msg;
    // GetMessage returns 0 for WM_QUIT and -1 for an error; either ends the loop.
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        bool handled = false;
        // Offers the message to its window and then to each parent in turn. The first one to claim
        // it keeps it from being translated and dispatched.
        for (HWND h = msg.hwnd; h && !handled; h = ::GetParent(h)) {
            CWnd* pWnd = CWnd::FromHandlePermanent(h);
            handled = pWnd && pWnd->PreTranslateMessage(&msg);
        }
        if (!handled) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    return ExitInstance();
}

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName)
{
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    // A later application object may have taken the place, and its registration must stay.
    if (g_pApp == this)
        g_pApp = nullptr;
}

void CWinApp::InitApplicationState(HINSTANCE hInstance)
{
    m_hInstance = hInstance;
    if (!m_pszAppName) {
        char path[MAX_PATH] = "";
        ::GetModuleFileNameA(hInstance, path, MAX_PATH);
        path[MAX_PATH - 1] = '\0';
        LPCSTR name = path;
        for (LPCSTR p = path; *p; p = ::CharNextA(p))
            if (*p == '\\' || *p == '/' || *p == ':')
                name = p + 1;
        m_strAppName = name;
        // The last dot counts: "my.app.exe" has it at index 6 and becomes "my.app".
        int dot = -1;
        for (int i = 0; i < m_strAppName.GetLength(); ++i)
            if (m_strAppName.GetAt(i) == '.')
                dot = i;
        if (dot > 0)
            m_strAppName = CString(m_strAppName.GetString(), dot);
        // Set last, because changing m_strAppName can move the text that this refers to.
        m_pszAppName = m_strAppName;
    }
}

bool CWinApp::RouteCommand(UINT nCode, UINT nID)
{
    LRESULT result = 0;
    return DispatchMapEntry(WM_COMMAND, nCode, nID, MAKEWPARAM(nID, nCode), 0, &result);
}

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey;
    m_pszRegistryKey = m_strRegistryKey;
}

void CWinApp::OnHelp()
{
    // No help file is shipped, so there is nothing to open.
}

CWinAppEx::CWinAppEx(BOOL bResourceSmartUpdate) : m_bResourceSmartUpdate(bResourceSmartUpdate) {}

int AfxWinMain(HINSTANCE hInstance, LPSTR lpCmdLine, int)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    app->InitApplicationState(hInstance);
    app->m_lpCmdLine = lpCmdLine;
    // The GUI thread lives in a single-threaded apartment from start-up until
    // the application's exit processing is over.
    COleApartment apartment;
    // A false result skips the message loop. ExitInstance is called here because Run, which
    // otherwise calls it, is not reached.
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}
