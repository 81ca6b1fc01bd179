#include "ui/UpdateInProgress.h"

#include "ui/resource.h"
#include "update/UpdateLog.h"

namespace {

const int kDisabledWhileWorking[] = { IDOK, IDC_INSTALL_DIR };

// Moves the focus the way the dialog manager does, default button included.
void GotoDlgCtrl(CWnd& dialog, HWND hControl)
{
    dialog.SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hControl), /*bHandle=*/TRUE);
}

}  // namespace

CUpdateInProgress::CUpdateInProgress(CWnd& dialog, bool& bWorking)
    : m_dialog(dialog),
      m_bWorking(bWorking),
      m_hFocusBefore(::GetFocus()),
      m_blockReason(dialog.GetSafeHwnd(), L"Installing the Scrivel update")
{
    m_bWorking = true;
    if (!m_blockReason.IsGiven())  // the end of the session is still refused, without a reason shown
        UpdateLogError("shutdown block reason", m_blockReason.Error());
    // Before the focused control is disabled: a disabled focus would leave the
    // dialog without one, and Esc without a window to go to.
    GotoDlgCtrl(m_dialog, m_dialog.GetDlgItem(IDCANCEL));
    for (int nID : kDisabledWhileWorking)
        ::EnableWindow(m_dialog.GetDlgItem(nID), FALSE);
    // Drawn now, before the work starts: the busy look shows at once, and its
    // painting does not hold up the work's first texts.
    m_dialog.RedrawWindow(nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

CUpdateInProgress::~CUpdateInProgress()
{
    for (int nID : kDisabledWhileWorking)
        ::EnableWindow(m_dialog.GetDlgItem(nID), TRUE);
    if (m_hFocusBefore && ::IsWindow(m_hFocusBefore) && ::IsChild(m_dialog.GetSafeHwnd(), m_hFocusBefore))
        GotoDlgCtrl(m_dialog, m_hFocusBefore);
    m_bWorking = false;
}
