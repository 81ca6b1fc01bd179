// The browse control when one of its parts cannot be made: the edit box, the
// tooltip's tool, or a timer. The parts are refused by the system for real
// (a creation hook, a tooltip that rejects its tool, SetTimer answering 0).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "controls/HostWnd.h"
#include "controls/ImportPatch.h"
#include "controls/TestBrowseCtrl.h"

namespace {

const UINT kCtrlId = 77;
const RECT kRect = { 10, 10, 260, 32 };

// A WH_CBT hook on this thread that sees every window being made, by class.
class CCreationHook {
public:
    // Return true to refuse the window.
    using Handler = std::function<bool(HWND, const std::string& cls)>;

    explicit CCreationHook(Handler handler) : m_handler(std::move(handler))
    {
        s_current = this;
        m_hHook = ::SetWindowsHookExA(WH_CBT, &Proc, nullptr, ::GetCurrentThreadId());
    }
    ~CCreationHook()
    {
        if (m_hHook)
            ::UnhookWindowsHookEx(m_hHook);
        s_current = nullptr;
    }
    CCreationHook(const CCreationHook&) = delete;
    CCreationHook& operator=(const CCreationHook&) = delete;
    bool IsSet() const { return m_hHook != nullptr; }

private:
    static LRESULT CALLBACK Proc(int nCode, WPARAM wParam, LPARAM lParam)
    {
        if (nCode == HCBT_CREATEWND && s_current) {
            char cls[64] = "";
            ::GetClassNameA(reinterpret_cast<HWND>(wParam), cls, sizeof cls);
            if (s_current->m_handler(reinterpret_cast<HWND>(wParam), cls))
                return 1;
        }
        return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
    }

    static CCreationHook* s_current;
    Handler m_handler;
    HHOOK m_hHook = nullptr;
};
CCreationHook* CCreationHook::s_current = nullptr;

bool IsEditClass(const std::string& cls) { return ::lstrcmpiA(cls.c_str(), "Edit") == 0; }

// ---- No edit box ------------------------------------------------------------

// With the edit box gone (its re-creation refused), focus given to the control
// stays on the control instead of going to no window at all.
TEST(BrowseCtrlWithoutEditBox, FocusStaysOnTheControl)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    CTestBrowseCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(kRect, &host, kCtrlId, 0x0A, 0));
    HWND other = ::CreateWindowExA(0, "BUTTON", "other", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 50, 80, 24, host,
                                   nullptr, ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, other);
    ::SetFocus(other);
    ASSERT_EQ(other, ::GetFocus());
    {
        CCreationHook refuseEdit([](HWND, const std::string& cls) { return IsEditClass(cls); });
        ASSERT_TRUE(refuseEdit.IsSet());
        ctrl.SetOptions(0x4A);
    }
    ASSERT_EQ(nullptr, ctrl.m_edit.m_hWnd) << "the edit box could not be made again";

    ::SetFocus(ctrl);
    EXPECT_EQ(ctrl.m_hWnd, ::GetFocus()) << "focus went to window " << ::GetFocus();
    EXPECT_FALSE(ctrl.m_bEditFocus);
    // A few focus ticks change nothing.
    for (int i = 0; i < 5; ++i) {
        ::Sleep(20);
        PumpMessages();
    }
    EXPECT_EQ(ctrl.m_hWnd, ::GetFocus());
    EXPECT_FALSE(ctrl.m_bEditFocus);
}

// ---- The tooltip rejects its tool -------------------------------------------

WNDPROC g_pfnTooltipProc = nullptr;
int g_nRelayed = 0;

LRESULT CALLBACK RejectingTooltipProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == TTM_ADDTOOLA)
        return FALSE;
    if (message == TTM_RELAYEVENT)
        ++g_nRelayed;
    return ::CallWindowProcA(g_pfnTooltipProc, hWnd, message, wParam, lParam);
}

TEST(BrowseCtrlToolRejected, CreateFailsAndNothingIsRelayed)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    CTestBrowseCtrl ctrl;
    g_nRelayed = 0;
    BOOL created = TRUE;
    HWND tooltip = nullptr;
    {
        CCreationHook subclassTooltip([&](HWND hWnd, const std::string& cls) {
            if (::lstrcmpiA(cls.c_str(), TOOLTIPS_CLASSA) == 0) {
                tooltip = hWnd;
                g_pfnTooltipProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(
                    hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RejectingTooltipProc)));
            }
            return false;
        });
        created = ctrl.Create(kRect, &host, kCtrlId, 0x0A, 0);
    }
    ASSERT_NE(nullptr, tooltip) << "a tooltip was made";
    EXPECT_FALSE(created) << "the tool could not be registered";
    EXPECT_EQ(nullptr, ctrl.m_tooltip.m_hWnd);
    EXPECT_FALSE(::IsWindow(tooltip)) << "a tooltip without its tool is not kept";

    RECT button = ctrl.m_rcButton;
    MSG msg = {};
    msg.hwnd = ctrl;
    msg.message = WM_MOUSEMOVE;
    msg.lParam = MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    ctrl.PreTranslateMessage(&msg);
    EXPECT_EQ(0, g_nRelayed) << "mouse messages relayed to a tooltip without a tool";
}

// ---- SetTimer refuses one timer ---------------------------------------------

UINT_PTR g_nRefusedTimer = 0;
int g_nRefusals = 0;
void* g_pfnSetTimer = nullptr;

UINT_PTR WINAPI RefusingSetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC pfn)
{
    if (nIDEvent == g_nRefusedTimer) {
        ++g_nRefusals;
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return reinterpret_cast<decltype(&::SetTimer)>(g_pfnSetTimer)(hWnd, nIDEvent, uElapse, pfn);
}

class CRefusedTimer {
public:
    explicit CRefusedTimer(UINT_PTR nID) : m_patch("user32.dll", "SetTimer", reinterpret_cast<void*>(&RefusingSetTimer))
    {
        g_pfnSetTimer = m_patch.Original();
        g_nRefusedTimer = nID;
        g_nRefusals = 0;
    }
    ~CRefusedTimer() { g_nRefusedTimer = 0; }
    bool IsSet() const { return m_patch.Count() > 0; }

private:
    CImportPatch m_patch;
};

TEST(BrowseCtrlTimerRefused, FocusTimerMakesCreateFail)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    CTestBrowseCtrl ctrl;
    CRefusedTimer refused(FOCUS_TIMER_ID);
    ASSERT_TRUE(refused.IsSet());
    EXPECT_FALSE(ctrl.Create(kRect, &host, kCtrlId, 0x0A, 0));
    EXPECT_EQ(1, g_nRefusals);
}

// Hover ends only on a tick of the hover timer: without the timer the button
// must not enter the hover state at all, or it would stay there.
TEST(BrowseCtrlTimerRefused, NoHoverWithoutTheHoverTimer)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    CTestBrowseCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(kRect, &host, kCtrlId, 0x0A, 0));
    PumpMessages();
    const RECT button = ctrl.m_rcButton;
    const LPARAM inside = MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    const int paintsBefore = ctrl.m_nPaints;
    {
        CRefusedTimer refused(HOVER_TIMER_ID);
        ASSERT_TRUE(refused.IsSet());
        ::SendMessageA(ctrl, WM_MOUSEMOVE, 0, inside);
        EXPECT_EQ(1, g_nRefusals) << "the hover timer was asked for";
    }
    EXPECT_FALSE(ctrl.m_bHover);
    EXPECT_FALSE(ctrl.m_bPressed);
    EXPECT_EQ(paintsBefore, ctrl.m_nPaints) << "nothing changed, so nothing is redrawn";

    // With the timer available again the next move starts the hover as usual.
    ::SendMessageA(ctrl, WM_MOUSEMOVE, 0, inside);
    EXPECT_TRUE(ctrl.m_bHover);
}

}  // namespace
