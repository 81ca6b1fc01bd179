// Mouse, keyboard, focus, timers and the other window messages of the browse control.
#include "controls/CBrowseCtrl.h"

namespace {
const UINT kRedrawNow = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;
}

void CBrowseCtrl::OnMouseMove(UINT nFlags, CPoint point)
{
    CButton::OnMouseMove(nFlags, point);
    // Hover is ended only by the timer's tick: without the timer it would never end.
    if (!m_bHover && ::PtInRect(&m_rcButton, point) && SetTimer(HOVER_TIMER_ID, 1)) {
        m_bHover = TRUE;
        // Capture still held means a drag has come back over the button, whose pressed look the
        // hover tick took away on leaving.
        if (::GetCapture() == m_hWnd)
            m_bPressed = TRUE;
        RedrawWindow(&m_rcButton, kRedrawNow);
    }
}

void CBrowseCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    CButton::OnLButtonDown(nFlags, point);
    if (::PtInRect(&m_rcButton, point)) {
        UnselectEditText();
        // With the capture, the release reaches OnLButtonUp even when the mouse has left the
        // control.
        SetCapture();
        m_bPressed = TRUE;
    }
    RedrawWindow(nullptr, kRedrawNow);
}

void CBrowseCtrl::OnLButtonUp(UINT nFlags, CPoint point)
{
    // The standard push button gives up the capture in its own processing of
    // the release, so whether this control held it is read before that.
    const bool bCaptured = ::GetCapture() == m_hWnd;
    CButton::OnLButtonUp(nFlags, point);
    if (!bCaptured)
        return;
    // Covers the case where the base class kept the capture. The button is then repainted
    // unpressed before ClickBrowseButton runs, and a release outside the button cancels the click.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    m_bPressed = FALSE;
    RedrawWindow(&m_rcButton, kRedrawNow);
    if (::PtInRect(&m_rcButton, point))
        ClickBrowseButton();
}

void CBrowseCtrl::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == HOVER_TIMER_ID) {
        if (m_bHover) {
            POINT cursor;
            ::GetCursorPos(&cursor);
            // The cursor is in screen coordinates and m_rcButton in client ones, so a copy is
            // converted and the member stays as it is.
            RECT button = m_rcButton;
            ClientToScreen(&button);
            if (!::PtInRect(&button, cursor)) {
                KillTimer(HOVER_TIMER_ID);
                m_bHover = FALSE;
                m_bPressed = FALSE;
                RedrawWindow(nullptr, kRedrawNow);
            }
        }
    } else if (nIDEvent == FOCUS_TIMER_ID) {
        // Compares the real focus with m_bEditFocus, the state at the last change, so the text is
        // selected or unselected once per change and not on every tick, which would undo the
        // user's own selection.
        HWND hFocus = ::GetFocus();
        if (m_edit.m_hWnd && hFocus == m_edit.m_hWnd) {
            if (!m_bEditFocus) {
                m_bEditFocus = TRUE;
                SelectEditText();
            }
        } else if (m_bEditFocus) {
            m_bEditFocus = FALSE;
            UnselectEditText();
        }
    }
    CButton::OnTimer(nIDEvent);
}

void CBrowseCtrl::OnDestroy()
{
    KillTimer(HOVER_TIMER_ID);
    KillTimer(FOCUS_TIMER_ID);
    m_edit.DestroyWindow();
    m_tooltip.DestroyWindow();
    CButton::OnDestroy();
}

// Passes the focus on to the edit box, except when it has just come from there: otherwise the user
// could never move back from the box to the button. Setting m_bEditFocus here keeps the next tick
// from selecting the text a second time. The focus timer is stopped during the handover and
// started again on every path.
void CBrowseCtrl::OnSetFocus(CWnd* pOldWnd)
{
    KillTimer(FOCUS_TIMER_ID);
    const bool fromEdit = pOldWnd && pOldWnd == &m_edit;
    // Without an edit box the control keeps the focus: handing it to no
    // window would take the keyboard from the whole thread.
    if (!m_bEditFocus && !fromEdit && m_edit.m_hWnd) {
        CButton::OnSetFocus(pOldWnd);
        m_edit.SetFocus();
        SelectEditText();
        m_bEditFocus = TRUE;
    }
    SetTimer(FOCUS_TIMER_ID, 1);
}

void CBrowseCtrl::OnMove(int x, int y)
{
    CButton::OnMove(x, y);
    RecalcLayout(TRUE);
}

void CBrowseCtrl::OnSize(UINT nType, int cx, int cy)
{
    CButton::OnSize(nType, cx, cy);
    RecalcLayout(TRUE);
}

void CBrowseCtrl::OnEnable(BOOL bEnable)
{
    CButton::OnEnable(bEnable);
    if (m_edit.m_hWnd)
        m_edit.EnableWindow(bEnable);
    if (m_hWnd)
        RedrawWindow(nullptr, kRedrawNow);
}

void CBrowseCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    CButton::OnKeyDown(nChar, nRepCnt, nFlags);
    if (nChar == VK_SPACE) {
        m_bPressed = TRUE;
        RedrawWindow(nullptr, kRedrawNow);
    }
}

void CBrowseCtrl::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    CButton::OnKeyUp(nChar, nRepCnt, nFlags);
    // Space acts on release, as a push button does; the key going down only shows the button
    // pressed.
    if (nChar == VK_SPACE) {
        m_bPressed = FALSE;
        RedrawWindow(nullptr, kRedrawNow);
        ClickBrowseButton();
    }
}

// Counts a change as typing only if the box is editable and the control is not writing the text
// itself: CreateEditBox raises m_bWritingEdit while it puts the old text back.
void CBrowseCtrl::OnEditChange()
{
    if (!m_bBusy && !m_bWritingEdit && (m_dwOptions & PFO_EDITABLE)) {
        m_strEditText = m_edit.GetWindowText();
        m_bEdited = TRUE;
        NotePathChange();
    }
}

BOOL CBrowseCtrl::PreTranslateMessage(MSG* pMsg)
{
    if (m_tooltip.m_hWnd)
        m_tooltip.RelayEvent(pMsg);
    // Enter opens the browse action and goes no further: returning TRUE marks the message as
    // handled, so the base class never sees it.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        ClickBrowseButton();
        return TRUE;
    }
    return CButton::PreTranslateMessage(pMsg);
}
