// A plain top-level window that parents browse controls in the tests and logs
// what they tell it.
#pragma once

#include "controls/MessageLog.h"
#include "framework/CWnd.h"

class CHostWnd : public CWnd {
public:
    CMessageLog m_log;

    BOOL CreateTop(int width = 300, int height = 120)
    {
        RECT rc = { 50, 50, 50 + width, 50 + height };
        if (!CreateEx(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, rc, nullptr, 0))
            return FALSE;
        ::SetForegroundWindow(m_hWnd);
        return TRUE;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        m_log.Record(message, wParam, lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Dispatches what is queued for this thread now.
inline void PumpMessages()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}
