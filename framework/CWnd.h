// A window: wraps an HWND and routes its messages through the message map.
#pragma once

#include <windows.h>

#include "framework/CCmdTarget.h"
#include "framework/CPoint.h"
#include "framework/CRect.h"
#include "framework/CString.h"

// Holds one window handle and turns its messages into calls on virtual functions and message map
// handlers. An object starts without a window; CreateEx or SubclassWindow gives it one, and
// WM_NCDESTROY, UnsubclassWindow or the destructor takes it away, after which m_hWnd is null. The
// wrappers hand m_hWnd straight to Win32 without checking it. While a message is handled,
// m_current keeps its raw parameters so that Default can pass them to the previous procedure.
class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The object that owns hWnd through this framework, or null.
    static CWnd* FromHandlePermanent(HWND hWnd);

    // Creation and subclassing. The window procedure is replaced right after
    // creation; PreSubclassWindow runs in both cases before that.
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                  const RECT& rect, CWnd* pParentWnd, UINT nID);
    // FALSE when hWnd is null, this object already has a window, or another object owns hWnd.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    // Gives the window back its old procedure and returns its handle; the window is not destroyed.
    HWND UnsubclassWindow();
    BOOL DestroyWindow();

    // m_hWnd is already set here but m_pfnSuper is not, so messages sent to the window from an
    // override still go to the old procedure.
    virtual void PreSubclassWindow() {}
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // Thin wrappers over the Win32 calls of the same names.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SetWindowText(LPCSTR lpszString);
    CString GetWindowText() const;
    // Null also when the parent exists but has no object in this framework; GetParentHwnd gives
    // the plain handle.
    CWnd* GetParent() const;
    HWND GetParentHwnd() const { return ::GetParent(m_hWnd); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    HWND GetDlgItem(int nID) const { return ::GetDlgItem(m_hWnd, nID); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
    void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
    void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
    void MoveWindow(const RECT& rect, BOOL bRepaint = TRUE);
    // The result tells whether the window was visible before, not whether the call worked.
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL RedrawWindow(const RECT* lpRect = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    // With no callback given, the timer arrives as WM_TIMER and reaches OnTimer through
    // ON_WM_TIMER.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse) { return ::SetTimer(m_hWnd, nIDEvent, nElapse, nullptr); }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
    HWND SetCapture() { return ::SetCapture(m_hWnd); }
    HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
    void SetFont(HFONT hFont, BOOL bRedraw = TRUE) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(hFont), bRedraw); }
    void CenterWindow();

    // The message being handled, passed on to the previous window procedure.
    LRESULT Default();

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Nonzero means handled: WindowProc then returns 0 and skips DefWindowProc.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void PostNcDestroy() {}

    // Default handlers: each passes the message on unchanged.
    void OnPaint() { Default(); }
    void OnDestroy() { Default(); }
    void OnClose() { Default(); }
    BOOL OnQueryEndSession() { return static_cast<BOOL>(Default()); }
    // The parameters go unnamed because Default resends m_current, so changing them in a derived
    // handler does not alter what is passed on.
    void OnEndSession(BOOL) { Default(); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    void OnSetFocus(CWnd*) { Default(); }
    void OnMove(int, int) { Default(); }
    void OnSize(UINT, int, int) { Default(); }
    void OnEnable(BOOL) { Default(); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnKeyUp(UINT, UINT, UINT) { Default(); }

    WNDPROC m_pfnSuper = nullptr;  // the window procedure we replaced

private:
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
    friend class CDialog;
    void Attach(HWND hWnd);
    void Detach();
    void OnNcDestroyed();

    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Meaningful only while AfxWndProc is handling a message for this window; AfxWndProc saves and
    // restores it around nested messages.
    CurrentMessage m_current = {};
};

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
