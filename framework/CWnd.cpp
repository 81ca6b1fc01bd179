/*
 * Ties C++ window objects to Win32 handles through one handle map and carries each message from
 * Windows to the right object. CreateEx and SubclassWindow enter the object in the map, then swap
 * in AfxWndProc, which looks the object up and calls WindowProc; what the message map leaves
 * unhandled goes on to the replaced procedure. WM_NCDESTROY ends the tie through OnNcDestroyed.
 * The map has no lock, so objects may be attached, looked up and detached on the GUI thread only.
 */
#include "framework/CWnd.h"

#include <map>

#include "framework/BusyWork.h"
#include "framework/CException.h"
#include "framework/CWinApp.h"

namespace {
// Every window this framework owns, by handle. One GUI thread only.
std::map<HWND, CWnd*>& HandleMap()
{
    static std::map<HWND, CWnd*> map;
    return map;
}
}

CWnd* AfxWndFromHandle(HWND hWnd) { return CWnd::FromHandlePermanent(hWnd); }

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    auto it = HandleMap().find(hWnd);
    return it == HandleMap().end() ? nullptr : it->second;
}

CWnd::~CWnd()
{
    // Virtual calls made from here reach CWnd's own versions, so a derived class whose overrides
    // must see the window go has to destroy it in its own destructor.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this)
        DestroyWindow();
    // Covers the window that was never created as well as one already gone.
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
}

void CWnd::Attach(HWND hWnd)
{
    m_hWnd = hWnd;
    HandleMap()[hWnd] = this;
}

void CWnd::Detach()
{
    if (m_hWnd) {
        auto it = HandleMap().find(m_hWnd);
        if (it != HandleMap().end() && it->second == this)
            HandleMap().erase(it);
    }
    m_hWnd = nullptr;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    // Refusing a handle already in the map also keeps AfxWndProc from being stored as its own
    // m_pfnSuper, which would make DefWindowProc call itself without end.
    if (!hWnd || m_hWnd || FromHandlePermanent(hWnd))
        return FALSE;
    // The map entry must exist before the procedure is swapped: AfxWndProc sends messages for an
    // unknown handle to ::DefWindowProcA, past the window's original procedure.
    Attach(hWnd);
    PreSubclassWindow();
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    return SubclassWindow(::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)));
}

HWND CWnd::UnsubclassWindow()
{
    HWND hWnd = m_hWnd;
    // The old procedure goes back before Detach, for the same reason in reverse; the window itself
    // lives on and the caller gets its handle.
    if (hWnd && m_pfnSuper)
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    Detach();
    return hWnd;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Messages sent during creation, such as WM_CREATE, arrive before the object is attached, so
    // its message map does not see them.
    HWND hWnd = ::CreateWindowExA(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top,
                                  pParentWnd ? pParentWnd->m_hWnd : nullptr,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)),
                                  ::GetModuleHandleA(nullptr), nullptr);
    if (!hWnd)
        return FALSE;
    if (!SubclassWindow(hWnd)) {
        ::DestroyWindow(hWnd);
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    // WM_NCDESTROY arrives inside ::DestroyWindow and clears m_hWnd, so the handle is copied
    // first.
    HWND hWnd = m_hWnd;
    BOOL ok = ::DestroyWindow(hWnd);
    // A window we only attached, or one whose WM_NCDESTROY did not reach us.
    if (m_hWnd == hWnd && !::IsWindow(hWnd))
        Detach();
    return ok;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

// From busy work, the text is handed to the window's own thread, which sets
// it in turn; the work does not wait for each text to be drawn.
void CWnd::SetWindowText(LPCSTR lpszString)
{
    if (!AfxSetWindowTextFromWork(m_hWnd, lpszString))
        ::SetWindowTextA(m_hWnd, lpszString);
}

CString CWnd::GetWindowText() const
{
    CString text;
    int n = ::GetWindowTextLengthA(m_hWnd);
    if (n > 0) {
        ::GetWindowTextA(m_hWnd, text.GetBuffer(n), n + 1);
        text.ReleaseBuffer();
    }
    return text;
}

CWnd* CWnd::GetParent() const { return FromHandlePermanent(::GetParent(m_hWnd)); }

void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::MoveWindow(const RECT& rect, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, bRepaint);
}

BOOL CWnd::RedrawWindow(const RECT* lpRect, UINT flags)
{
    return ::RedrawWindow(m_hWnd, lpRect, nullptr, flags);
}

void CWnd::CenterWindow()
{
    // Centred over the owner when it is visible, otherwise in the work area
    // of the monitor that holds the window.
    CRect rcWnd;
    GetWindowRect(&rcWnd);
    CRect rcArea;
    HWND hOwner = ::GetWindow(m_hWnd, GW_OWNER);
    if (hOwner && ::IsWindowVisible(hOwner) && !::IsIconic(hOwner)) {
        ::GetWindowRect(hOwner, &rcArea);
    } else {
        MONITORINFO mi = {};
        mi.cbSize = sizeof mi;
        ::GetMonitorInfoA(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &mi);
        rcArea = mi.rcWork;
    }
    // A 400 wide window in an area from 0 to 1920 gets x = (1920 - 400) / 2 = 760; one wider than
    // the area sticks out equally on both sides.
    int x = rcArea.left + (rcArea.Width() - rcWnd.Width()) / 2;
    int y = rcArea.top + (rcArea.Height() - rcWnd.Height()) / 2;
    HWND hParent = ::GetParent(m_hWnd);
    // x and y are screen coordinates, but a child is placed in its parent's client coordinates.
    // GetParent also returns a popup's owner, hence the style test.
    if (hParent && (GetStyle() & WS_CHILD)) {
        POINT pt = { x, y };
        ::ScreenToClient(hParent, &pt);
        x = pt.x;
        y = pt.y;
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWnd::Default()
{
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // For wParam 0x03000065 the code is 0x0300 (EN_CHANGE) and the id is 0x65, or 101.
    return DispatchMapEntry(WM_COMMAND, HIWORD(wParam), LOWORD(wParam), wParam, lParam, &result);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam))
            return 0;
    } else if (DispatchMapEntry(message, 0, 0, wParam, lParam, &result)) {
        return result;
    }
    return DefWindowProc(message, wParam, lParam);
}

void CWnd::OnNcDestroyed()
{
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    m_pfnSuper = nullptr;
    Detach();
    // Last, because an override may delete the object here.
    PostNcDestroy();
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);

    // A handler can cause another message to the same window before it returns; restoring the
    // saved one lets a later Default() still pass on the outer message.
    const CWnd::CurrentMessage saved = pWnd->m_current;
    pWnd->m_current = { message, wParam, lParam };
    LRESULT result = 0;
    // Exceptions never leave a window procedure.
    try {
        result = pWnd->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        e->ReportError();
        e->Delete();
    } catch (...) {
    }
    if (message == WM_NCDESTROY) {
        // The object may be gone after this call, so m_current is not restored.
        pWnd->OnNcDestroyed();
    } else {
        pWnd->m_current = saved;
    }
    return result;
}
