// The dialog while an update works: Upgrade and the path field are disabled
// (the focus waits on Cancel, the one button that still acts), the end of the
// session is held up with a reason, and the flag that the handlers look at is
// set. All of it is undone, and the focus given back, when the object goes.
#pragma once

#include <windows.h>

#include "framework/CShutdownBlockReason.h"
#include "framework/CWnd.h"

class CUpdateInProgress {
public:
    CUpdateInProgress(CWnd& dialog, bool& bWorking);
    ~CUpdateInProgress();
    CUpdateInProgress(const CUpdateInProgress&) = delete;
    CUpdateInProgress& operator=(const CUpdateInProgress&) = delete;

private:
    CWnd& m_dialog;
    bool& m_bWorking;
    HWND m_hFocusBefore;
    CShutdownBlockReason m_blockReason;
};
