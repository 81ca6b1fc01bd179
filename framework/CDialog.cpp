/*
 * Runs a modal dialog as a modeless window with a message loop of its own. DoModal creates the
 * window, AfxDlgProc ties it to the object during WM_INITDIALOG, and the loop runs until EndDialog
 * sets the done flag. DoModal then destroys the window and returns the stored result.
 */
#include "framework/CDialog.h"

#include "framework/CException.h"
#include "framework/CWinApp.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    CDialog* pDlg = reinterpret_cast<CDialog*>(lParam);
    // From here on the dialog's messages go through its message map.
    pDlg->Attach(hWnd);
    pDlg->m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));

    RECT before;
    ::GetWindowRect(hWnd, &before);
    BOOL result = TRUE;
    // No exception may pass through the system code that called this procedure; after one, result
    // stays TRUE.
    try {
        result = pDlg->OnInitDialog();
    } catch (CException* e) {
        e->ReportError();
        e->Delete();
    } catch (...) {
    }
    // A dialog that OnInitDialog did not move, and whose template gives no
    // position of its own, opens centred.
    RECT after;
    if (pDlg->m_hWnd == hWnd && ::GetWindowRect(hWnd, &after) && ::EqualRect(&before, &after)) {
        POINT origin = { after.left, after.top };
        HWND hParent = ::GetParent(hWnd);
        // GetWindowRect gives screen coordinates, but a child's position counts from its parent's
        // client area: with that area's corner at (200, 150), a child at (200, 150) becomes (0, 0)
        // and is centred.
        if (hParent && (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD))
            ::ScreenToClient(hParent, &origin);
        if (origin.x == 0 && origin.y == 0)
            pDlg->CenterWindow();
    }
    return result;
}

INT_PTR CDialog::DoModal()
{
    // Reset before creation, because OnInitDialog runs inside CreateDialogParamA and may already
    // call EndDialog.
    m_bModalDone = false;
    m_nModalResult = -1;
    HWND hOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    HWND hWnd = ::CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDTemplate), hOwner,
                                     &AfxDlgProc, reinterpret_cast<LPARAM>(this));
    if (!hWnd)
        return -1;
    if (hOwner)
        ::EnableWindow(hOwner, FALSE);
    if (!m_bModalDone)
        ::ShowWindow(hWnd, SW_SHOWNORMAL);

    MSG msg;
    while (!m_bModalDone) {
        BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        // GetMessageA gives 0 for WM_QUIT and -1 on failure. The quit is posted again so that the
        // outer loop sees it too, and the result becomes IDABORT unless EndDialog has already set
        // one.
        if (got <= 0) {
            if (got == 0)
                ::PostQuitMessage(static_cast<int>(msg.wParam));
            if (!m_bModalDone)
                m_nModalResult = IDABORT;
            break;
        }
        if (!PreTranslateForDialog(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }

    // The owner is enabled before the dialog is destroyed; otherwise the system could activate
    // another program's window.
    if (hOwner) {
        ::EnableWindow(hOwner, TRUE);
        ::SetActiveWindow(hOwner);
    }
    if (m_hWnd)
        DestroyWindow();
    return m_nModalResult;
}

// True means the message is used up, and DoModal must not dispatch it again.
bool CDialog::PreTranslateForDialog(MSG* pMsg)
{
    if (!m_hWnd || (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)))
        return false;
    // The window the message is for and its ancestors up to the dialog see it
    // first, innermost first, then the dialog manager's keyboard handling.
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        CWnd* pWnd = FromHandlePermanent(h);
        if (pWnd && pWnd->PreTranslateMessage(pMsg))
            return true;
        if (h == m_hWnd)
            break;
    }
    return ::IsDialogMessageA(m_hWnd, pMsg) != FALSE;
}

// Only hides the window and marks the end; DoModal destroys it later, so the calling handler can
// still use the window.
void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    m_bModalDone = true;
    if (m_hWnd)
        ::ShowWindow(m_hWnd, SW_HIDE);
    ::PostMessageA(nullptr, WM_NULL, 0, 0);  // wakes the modal loop
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

// Runs the derived DoDataExchange for the first time, so an override can use controls bound by
// DDX_Control only after calling this.
BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    // Commands the dialog does not handle go on to the application.
    CWinApp* app = AfxGetApp();
    return app && app->RouteCommand(HIWORD(wParam), LOWORD(wParam));
}
