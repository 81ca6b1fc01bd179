/*
 * Shows a message box whose title is empty when there is no application object or name.
 */
#include "framework/AfxMessageBox.h"

#include "framework/CWinApp.h"

int AfxMessageBox(LPCSTR lpszText, UINT nType)
{
    CWinApp* app = AfxGetApp();
    LPCSTR title = app && app->m_pszAppName ? app->m_pszAppName : "";
    return ::MessageBoxA(::GetActiveWindow(), lpszText, title, nType);
}
