/*
 * Creates the tooltip window and registers rectangles of other windows as its tools.
 */
#include "framework/CToolTipCtrl.h"

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    const RECT none = { CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT };
    return CreateEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | dwStyle, none, pParentWnd, 0);
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    TOOLINFOA ti = {};
    // The shorter structure size is accepted by common controls older than version 6 too, which
    // refuse the full one.
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.uFlags = 0;  // mouse messages are relayed by the owner (TTM_RELAYEVENT)
    ti.hwnd = pWnd->m_hWnd;
    ti.uId = nIDTool;
    ti.hinst = nullptr;
    ti.lpszText = const_cast<LPSTR>(lpszText);
    // Without a rectangle the tool keeps an empty one.
    if (lpRectTool)
        ti.rect = *lpRectTool;
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}
