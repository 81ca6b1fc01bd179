// The update dialog with its members opened up for the tests, and a way to
// run code from inside its own modal loop once it is shown.
#pragma once

#include <windows.h>

#include <functional>

#include "ui/CScrivelInstallerDlg.h"

class CTestDlg : public CScrivelInstallerDlg {
public:
    std::function<void(CTestDlg&)> onShown;
    CBrowseCtrl& BrowseCtrl() { return m_browseCtrl; }
    HICON Icon() const { return m_hIcon; }
    void End() { EndDialog(IDCANCEL); }

    inline static CTestDlg* s_current = nullptr;
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD)
    {
        ::KillTimer(nullptr, id);
        CTestDlg* dlg = s_current;
        if (dlg->onShown)
            dlg->onShown(*dlg);
        dlg->End();
    }
    INT_PTR Run()
    {
        s_current = this;
        // Fires from inside the dialog's own modal loop, once it is shown.
        ::SetTimer(nullptr, 0, 100, &Tick);
        return DoModal();
    }
};
