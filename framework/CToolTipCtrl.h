// A tooltip control whose tools are rectangles of other windows.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "framework/CWnd.h"

class CToolTipCtrl : public CWnd {
public:
    // A tooltip window (standard class) owned by pParentWnd.
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    BOOL AddTool(CWnd* pWnd, LPCSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool);
    void RelayEvent(MSG* pMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg)); }
};
