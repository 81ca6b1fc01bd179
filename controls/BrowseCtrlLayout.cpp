// The browse control's child windows and the division of its client area.
#include "controls/CBrowseCtrl.h"

#include <algorithm>

#include "controls/ScopedFlag.h"
#include "framework/CDC.h"

void CBrowseCtrl::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    if (!m_bCreated)
        InitControl();
}

BOOL CBrowseCtrl::InitControl()
{
    if (!m_hWnd)
        return FALSE;
    // The order matters: the caption is saved before the window text is cleared, and RecalcLayout
    // measures that caption and sets the rectangles that the edit box and the tooltip's tool are
    // created with.
    if (m_strCaption.IsEmpty())
        m_strCaption = GetWindowText();
    RecalcLayout(FALSE);
    SetWindowText("");
    if (!CreateEditBox())
        return FALSE;
    if (!m_tooltip.Create(this))
        return FALSE;
    // A tooltip without its tool would only swallow the relayed mouse messages.
    if (!m_tooltip.AddTool(this, m_strTooltip, &m_rcButton, BROWSE_TOOL_ID)) {
        m_tooltip.DestroyWindow();
        return FALSE;
    }
    return SetTimer(FOCUS_TIMER_ID, 1) != 0;
}

// Can be called again: an existing box is destroyed and rebuilt with its text kept, so that the
// styles follow the current options and enabled state.
BOOL CBrowseCtrl::CreateEditBox()
{
    if (!m_hWnd)
        return FALSE;
    CString text;
    if (m_edit.m_hWnd) {
        text = m_edit.GetWindowText();
        m_edit.DestroyWindow();
    }
    // The text put back below is the control's own, not typing.
    CScopedFlag writing(m_bWritingEdit);
    DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_NOHIDESEL;
    if (!(m_dwOptions & PFO_EDITABLE))
        style |= ES_READONLY;
    if (GetStyle() & WS_DISABLED)
        style |= WS_DISABLED;
    if (!m_edit.CreateEx(WS_EX_CLIENTEDGE, "EDIT", nullptr, style, m_rcEdit, this, BROWSE_EDIT_ID))
        return FALSE;
    m_edit.SetMargins(1, 1);
    m_edit.SetFont(GetFont(), TRUE);
    m_edit.SetWindowText(text);
    m_edit.ShowWindow(SW_SHOW);
    return TRUE;
}

// Splits the client area into button, face and edit box. With a glyph, a 200 x 22 client and the
// button at the right, bw is 27 and the button spans x 173 to 200. Deflated by 2 it is 23 x 18, so
// the 16 x 16 face is centred at (178, 3) and the edit box gets x 0 to 173.
void CBrowseCtrl::RecalcLayout(BOOL bMoveEdit)
{
    CRect client;
    GetClientRect(&client);
    CRect button = client;

    int w = 16, h = 16, b = 16;
    if (!(m_dwOptions & PFO_GLYPH_FACE)) {
        CClientDC dc(this);
        CSelectObject font(dc, GetFont());
        SIZE extent = dc.GetTextExtent(m_strCaption);
        w = extent.cx;
        h = extent.cy;
        b = std::max(w, 16);
    }
    // A client no wider than this goes wholly to the button, and the edit rectangle comes out with
    // no width.
    const int bw = b + 11;
    if (client.Width() > bw) {
        if (m_dwOptions & PFO_LEADING_BUTTON)
            button.right = button.left + bw;
        else
            button.left = button.right - bw;
    }

    CRect inner = button;
    inner.DeflateRect(2, 2);
    // Centred in each direction where it fits; otherwise cut to the inner rectangle, so a long
    // caption is clipped and not drawn over the frame.
    CRect face(inner.left, inner.top, inner.left + w, inner.top + h);
    if (inner.Height() > h)
        face.OffsetRect(0, (inner.Height() - h) / 2);
    else
        face.bottom = inner.bottom;
    if (inner.Width() > w)
        face.OffsetRect((inner.Width() - w) / 2, 0);
    else
        face.right = inner.right;

    CRect edit = client;
    if (m_dwOptions & PFO_LEADING_BUTTON)
        edit.left = button.right;
    else
        edit.right = button.left;

    m_rcButton = button;
    m_rcFace = face;
    m_rcEdit = edit;
    if (bMoveEdit && m_edit.m_hWnd)
        m_edit.MoveWindow(m_rcEdit, TRUE);
}

void CBrowseCtrl::SelectEditText()
{
    m_edit.SetSel(0, -1);
    m_edit.ScrollCaret();
}

void CBrowseCtrl::UnselectEditText()
{
    // A start of -1 removes the selection, whatever the end is.
    m_edit.SetSel(-1, 0);
    m_edit.ScrollCaret();
}
