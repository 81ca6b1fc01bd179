// Message maps on real windows: lookup order, base-map fallback, Default().
#include <gtest/gtest.h>

#include <vector>

#include "framework/CButton.h"
#include "framework/CWnd.h"

namespace {

class CParentWnd : public CWnd {
public:
    std::vector<UINT> commands;
    void OnFirst() { commands.push_back(1); }
    void OnSecond() { commands.push_back(2); }
    DECLARE_MESSAGE_MAP()
};

// Both entries use id 101, so only the notification code can tell the two handlers apart.
BEGIN_MESSAGE_MAP(CParentWnd, CWnd)
    ON_BN_CLICKED(101, OnFirst)
    ON_EN_CHANGE(101, OnSecond)
END_MESSAGE_MAP()

class CCountingButton : public CButton {
public:
    int paints = 0;
    int timers = 0;
    UINT_PTR lastTimer = 0;
    void OnPaint()
    {
        ++paints;
        // Passes the paint on to the button's earlier processing; a handler that left the window
        // unvalidated would keep getting WM_PAINT.
        Default();
    }
    void OnTimer(UINT_PTR id)
    {
        ++timers;
        lastTimer = id;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingButton, CButton)
    ON_WM_PAINT()
    ON_WM_TIMER()
END_MESSAGE_MAP()

class CDerivedButton : public CCountingButton {
public:
    int derivedTimers = 0;
    // The base handler is not called from here, so a base count of 0 shows that lookup stopped at
    // this class's entry.
    void OnTimer(UINT_PTR) { ++derivedTimers; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedButton, CCountingButton)
    ON_WM_TIMER()
END_MESSAGE_MAP()

struct TopWindow {
    CParentWnd wnd;
    TopWindow()
    {
        RECT rc = { 0, 0, 200, 100 };
        // EXPECT_TRUE, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(wnd.CreateEx(0, "STATIC", "top", WS_OVERLAPPEDWINDOW, rc, nullptr, 0));
    }
};

}  // namespace

TEST(MessageMap, CommandEntriesMatchCodeAndId)
{
    TopWindow top;
    // The id goes in the low word and the code in the high word: BN_CLICKED is 0, giving 0x65,
    // while EN_CHANGE is 0x300, giving 0x03000065.
    top.wnd.SendMessage(WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);
    top.wnd.SendMessage(WM_COMMAND, MAKEWPARAM(101, EN_CHANGE), 0);
    // No entry has id 102, so this must add nothing to the list.
    top.wnd.SendMessage(WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), 0);
    EXPECT_EQ((std::vector<UINT>{ 1, 2 }), top.wnd.commands);
}

TEST(MessageMap, MostDerivedEntryWinsAndBaseEntriesStillApply)
{
    TopWindow top;
    CDerivedButton button;
    RECT rc = { 0, 0, 80, 20 };
    ASSERT_TRUE(button.Create("b", WS_CHILD | WS_VISIBLE, rc, &top.wnd, 5));
    // Sent directly, so the handler has run before the checks and no real timer is needed.
    button.SendMessage(WM_TIMER, 7, 0);
    EXPECT_EQ(1, button.derivedTimers);
    EXPECT_EQ(0, button.timers);
    button.SendMessage(WM_PAINT, 0, 0);  // from the base class's map
    EXPECT_EQ(1, button.paints);
}

TEST(MessageMap, UnmappedMessagesReachThePreviousWindowProcedure)
{
    TopWindow top;
    CCountingButton button;
    RECT rc = { 0, 0, 80, 20 };
    ASSERT_TRUE(button.Create("caption", WS_CHILD | WS_VISIBLE, rc, &top.wnd, 5));
    EXPECT_STREQ("caption", button.GetWindowText());
    button.SetCheck(BST_CHECKED);  // a push button keeps no check state
    EXPECT_EQ(0, button.GetCheck());
}

TEST(MessageMap, DestroyingTheWindowDetachesTheObject)
{
    TopWindow top;
    CCountingButton button;
    RECT rc = { 0, 0, 80, 20 };
    ASSERT_TRUE(button.Create("b", WS_CHILD, rc, &top.wnd, 5));
    // Kept in a local because m_hWnd is null after destruction, and the lookup below still needs
    // the old handle.
    HWND h = button.m_hWnd;
    EXPECT_EQ(&button, CWnd::FromHandlePermanent(h));
    // Windows destroys child windows with their parent, so the button must detach without a
    // DestroyWindow call of its own.
    top.wnd.DestroyWindow();
    EXPECT_EQ(nullptr, button.m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(h));
}
