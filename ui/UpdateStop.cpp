// What acts while the update works: a stop request from Cancel, Esc or a
// close request, and the end of the session. Everything else waits or is
// dropped; no handler starts a second run or a program meanwhile.
#include "ui/CScrivelInstallerDlg.h"

#include "framework/BusyWork.h"
#include "ui/resource.h"
#include "update/UpdateLog.h"

namespace {

bool IsKeyboardOrMouse(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) ||
           message == WM_MOUSEHOVER || message == WM_MOUSELEAVE || message == WM_NCMOUSEHOVER ||
           message == WM_NCMOUSELEAVE || message == WM_INPUT;
}

}  // namespace

// Taken from the queue while the work runs. The Cancel button gets its own
// mouse input, so that a real click on it is a click (it then reports
// BN_CLICKED, and OnBnClickedCancel asks for the stop). Esc and Alt+F4
// anywhere in the dialog and a posted SC_CLOSE ask for the stop here. Other keyboard and mouse
// input is dropped. Other posted messages go to their windows now, whose
// handlers know that the work runs (a posted WM_CLOSE reaches OnClose), so
// that none of them acts later as if it had come after the work.
CBusyMessage CScrivelInstallerDlg::FilterWhileWorking(const MSG& msg)
{
    const bool bInDialog = msg.hwnd == m_hWnd || ::IsChild(m_hWnd, msg.hwnd);
    if (IsKeyboardOrMouse(msg.message)) {
        if (msg.hwnd == GetDlgItem(IDCANCEL) && msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
            return CBusyMessage::Dispatch;
        if (bInDialog && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == VK_ESCAPE)
            RequestStop("stop requested by the user");
        // Alt+F4 is the keyboard's close request: dropped, it would never
        // become the SC_CLOSE that the window menu sends.
        if (bInDialog && msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4)
            RequestStop("stop requested by the user");
        return CBusyMessage::Drop;
    }
    if (msg.message == WM_SYSCOMMAND && bInDialog) {
        // Moving, sizing and the window menu would run loops of their own
        // that take all input; only the close request acts.
        if ((msg.wParam & 0xFFF0) == SC_CLOSE)
            RequestStop("stop requested by the user");
        return CBusyMessage::Drop;
    }
    return CBusyMessage::Dispatch;
}

// The one place that stops the work: the extraction reads the flag before
// each item and rolls back; the download ends its wait at once and keeps
// its partial file for the next try.
void CScrivelInstallerDlg::RequestStop(LPCSTR pszWhy)
{
    if (::InterlockedExchange(&m_stopRequested, 1) == 0)
        UpdateLog("%s", pszWhy);
    m_downloadStop.Request();
}

// A close request (WM_CLOSE, sent or posted, or SC_CLOSE turned into one).
void CScrivelInstallerDlg::OnClose()
{
    if (m_bWorking) {
        RequestStop("stop requested by the user");
        return;
    }
    CDialog::OnClose();  // the dialog manager turns it into Cancel
}

BOOL CScrivelInstallerDlg::OnQueryEndSession()
{
    if (m_bWorking) {
        UpdateLog("end of the session refused: the update is running");
        return FALSE;
    }
    return CDialog::OnQueryEndSession();
}

// The session ends although the dialog refused: the process may be ended as
// soon as this returns, so the work is stopped and rolled back first. Calls
// that the work makes to this thread meanwhile are served here.
void CScrivelInstallerDlg::OnEndSession(BOOL bEnding)
{
    if (!bEnding || !m_bWorking) {
        CDialog::OnEndSession(bEnding);
        return;
    }
    m_bSessionEnding = true;
    RequestStop("session ending");
    AfxWaitBusyWork();
    UpdateLog("the update has ended before the session");
}
