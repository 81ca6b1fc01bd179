/*
 * Sets up a browse control inside a small popup window, either created directly or subclassed from
 * a plain push button, and reads its button back as a picture. The constructor makes the popup,
 * and one call to Create or Subclass then adds the control. State changes show in a capture only
 * after a redraw.
 */
#include "PaintProbe.h"

namespace {
const UINT kControlId = 1002;
const int kMargin = 10;
}

CPaintProbe::CPaintProbe()
{
    // Away from the pointer, which Xvfb starts in the middle of the screen.
    RECT rc = { 40, 40, 360, 160 };
    m_top.CreateEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, rc, nullptr, 0);
}

bool CPaintProbe::Create(int cx, int cy, DWORD dwOptions, LPCSTR pszCaption)
{
    if (pszCaption)
        m_ctrl.PresetCaption(pszCaption);
    RECT rc = { kMargin, kMargin, kMargin + cx, kMargin + cy };
    // The constructor cannot report a failed popup, so the missing window handle is caught here.
    return m_top.m_hWnd && m_ctrl.Create(rc, &m_top, kControlId, dwOptions, 0);
}

bool CPaintProbe::Subclass(int cx, int cy, DWORD dwOptions, LPCSTR pszText, HFONT hFont)
{
    HWND hButton = ::CreateWindowExA(0, "BUTTON", pszText, WS_CHILD | WS_VISIBLE | WS_TABSTOP, kMargin, kMargin, cx,
                                     cy, m_top.m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kControlId)),
                                     ::GetModuleHandleA(nullptr), nullptr);
    if (!hButton)
        return false;
    ::SendMessageA(hButton, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    // Text, font and options are all in place before subclassing, because the control's
    // initialisation uses what it finds then.
    m_ctrl.PresetOptions(dwOptions);
    return m_ctrl.SubclassWindow(hButton) != FALSE;
}

// RDW_UPDATENOW paints before the call returns, so a capture may follow at once.
void CPaintProbe::Redraw() { m_ctrl.RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

void CPaintProbe::MoveTopWindow(int x, int y, int cx, int cy)
{
    ::SetWindowPos(m_top, HWND_TOPMOST, x, y, cx, cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::RedrawWindow(m_top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

CRect CPaintProbe::FaceInButton() const
{
    CRect face = m_ctrl.GetFaceRect();
    CRect button = m_ctrl.GetButtonRect();
    face.OffsetRect(-button.left, -button.top);
    return face;
}

CPicture CPaintProbe::CaptureButton() { return CPicture::FromWindow(m_ctrl.m_hWnd, ButtonRect()); }
