/*
 * Turns a push button of the dialog template into the browse control and runs functions sent by a
 * driver thread inside its window procedure. The ready event is set last in initialisation, after
 * both hooks, when the thread id and the control are in place.
 */
#include "controls/BrowseTestDlg.h"

#include "controls/BrowseTestIds.h"

CBrowseTestDlg::CBrowseTestDlg()
    : CDialog(IDD_BROWSE_TEST), m_hReady(::CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
}

CBrowseTestDlg::~CBrowseTestDlg() { ::CloseHandle(m_hReady); }

BOOL CBrowseTestDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_dwThreadId = ::GetCurrentThreadId();
    // An empty std::function throws when called, so a hook that was not set is skipped.
    if (m_onBeforeSubclass)
        m_onBeforeSubclass(*this);
    m_browse.SubclassDlgItem(IDC_TEST_BROWSE, this);
    if (m_onInit)
        m_onInit(*this);
    ::SetEvent(m_hReady);
    return TRUE;
}

void CBrowseTestDlg::OnOK() { ++m_nUpgradeClicks; }

LRESULT CBrowseTestDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_RUN_ON_UI) {
        auto* fn = reinterpret_cast<std::function<void()>*>(lParam);
        (*fn)();
        if (wParam)  // posted: the function was handed over
            delete fn;
        return 0;
    }
    m_log.Record(message, wParam, lParam);
    return CDialog::WindowProc(message, wParam, lParam);
}
