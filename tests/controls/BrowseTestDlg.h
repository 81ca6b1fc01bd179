// A modal test dialog holding a browse control, run by the framework's own
// modal loop (so the control's PreTranslateMessage sees its messages), with a
// back door for a driver thread to run code on the dialog's thread.
#pragma once

#include <functional>

#include "controls/MessageLog.h"
#include "controls/TestBrowseCtrl.h"
#include "framework/CDialog.h"

// lParam: a std::function<void()>* to run on the dialog's thread; wParam 1:
// it was allocated by the sender and is deleted after the run.
const UINT WM_RUN_ON_UI = WM_APP + 8;

class CBrowseTestDlg : public CDialog {
public:
    CBrowseTestDlg();
    ~CBrowseTestDlg() override;

    CTestBrowseCtrl m_browse;
    CMessageLog m_log;
    int m_nUpgradeClicks = 0;
    DWORD m_dwThreadId = 0;

    // Runs before the template's push button becomes the browse control.
    std::function<void(CBrowseTestDlg&)> m_onBeforeSubclass;
    // Runs after it, still within dialog initialisation.
    std::function<void(CBrowseTestDlg&)> m_onInit;
    // Set once the dialog exists (and once more when DoModal is over).
    HANDLE m_hReady;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;  // "Upgrade": counted, the dialog stays open
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
