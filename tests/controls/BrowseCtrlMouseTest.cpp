// The browse button under a real pointer: hover, press, drag out and back,
// release outside and inside.
#include <gtest/gtest.h>

#include "controls/BrowseTestDlg.h"
#include "controls/BrowseTestIds.h"
#include "controls/UiDriver.h"

namespace {

// A snapshot of the button's look and of whether the control holds the mouse. Capture is needed as
// a third value because an idle button and one pressed with the pointer dragged away both have
// hover and pressed FALSE.
struct CButtonState {
    BOOL hover;
    BOOL pressed;
    bool capture;
    bool operator==(const CButtonState& o) const
    {
        // BOOLs compare as integers here, so a member has to hold exactly TRUE (1) to match;
        // another nonzero value would differ.
        return hover == o.hover && pressed == o.pressed && capture == o.capture;
    }
};

std::ostream& operator<<(std::ostream& os, const CButtonState& s)
{
    return os << "{hover " << s.hover << ", pressed " << s.pressed << ", capture " << s.capture << "}";
}

const CButtonState kIdle = { FALSE, FALSE, false };
const CButtonState kHover = { TRUE, FALSE, false };
const CButtonState kPressed = { TRUE, TRUE, true };
const CButtonState kPressedAway = { FALSE, FALSE, true };

void PrepareFolderControl(CBrowseTestDlg& dlg)
{
    CTestBrowseCtrl& b = dlg.m_browse;
    // CMessageLog keeps the notification only under this number; with another one the final
    // comparison would lack its first entry.
    b.m_nNotifyMsg = WM_BROWSE_NOTIFY;
    b.SetOptions(b.GetOptions() | PFO_PICK_FOLDER);
    char windows[MAX_PATH] = "";
    ::GetWindowsDirectoryA(windows, MAX_PATH);
    b.SetPath(windows);
}

TEST(BrowseCtrlMouse, StateTableWalkedWithRealPointer)
{
    CBrowseTestDlg dlg;
    // OnInitDialog calls this after subclassing, when the control has its window, so it has to be
    // set before the dialog runs.
    dlg.m_onInit = PrepareFolderControl;
    CTestBrowseCtrl& b = dlg.m_browse;
    // A failed ASSERT in here returns from the lambda only, not from the test body.
    RunWithDriver(dlg, [&](CUiDriver& d) {
        auto state = [&] { return d.Get([&] { return CButtonState{ b.m_bHover, b.m_bPressed, b.HasCapture() }; }); };
        // Waits for the state instead of reading it once, since some changes, such as leaving the
        // button, come on a later tick.
        auto reach = [&](const CButtonState& want) { return d.WaitFor([&] {
            return CButtonState{ b.m_bHover, b.m_bPressed, b.HasCapture() } == want; }); };
        const POINT inside = CenterOf(d.Get([&] { return b.ButtonOnScreen(); }));
        RECT whole;
        ::GetWindowRect(b, &whole);
        const POINT away = { whole.left + 20, whole.bottom + 20 };  // below the control, in the dialog

        // The edit box holds the focus with its text selected.
        d.OnUi([&] { b.SetFocus(); });
        ASSERT_TRUE(d.WaitFor([&] { return b.m_bEditFocus != FALSE; }));

        // Starting off the button makes the first hover a real transition, wherever the pointer
        // was before.
        ASSERT_TRUE(d.MoveTo(away));
        ASSERT_TRUE(reach(kIdle)) << state();
        ASSERT_TRUE(d.MoveTo(inside));
        EXPECT_TRUE(reach(kHover)) << "Idle -> Hover: " << state();
        ASSERT_TRUE(d.MoveTo(away));
        EXPECT_TRUE(reach(kIdle)) << "Hover -> Idle on a tick: " << state();

        ASSERT_TRUE(d.MoveTo(inside));
        ASSERT_TRUE(reach(kHover)) << state();
        d.LeftDown();
        EXPECT_TRUE(reach(kPressed)) << "Hover -> Pressed: " << state();
        int start = -2, end = -2;
        d.OnUi([&] { b.GetEditSel(start, end); });
        EXPECT_EQ(start, end) << "a press on the button removes the edit selection";

        ASSERT_TRUE(d.MoveTo(away));
        EXPECT_TRUE(reach(kPressedAway)) << "Pressed -> Pressed-away on a tick: " << state();
        ASSERT_TRUE(d.MoveTo(inside));
        EXPECT_TRUE(reach(kPressed)) << "Pressed-away -> Pressed: " << state();
        ASSERT_TRUE(d.MoveTo(away));
        EXPECT_TRUE(reach(kPressedAway)) << state();
        d.LeftUp();
        // kIdle differs from kPressedAway in capture alone, so this waits for the mouse to be let
        // go.
        EXPECT_TRUE(reach(kIdle)) << "Pressed-away -> Idle on release outside: " << state();
        ::Sleep(300);
        EXPECT_EQ(nullptr, d.FindBrowseDialog()) << "no dialog after a release outside";
        // The log is not cleared after this check, so the two entries compared at the end both
        // come from the second click.
        EXPECT_TRUE(d.Get([&] { return dlg.m_log.Entries().empty(); }));

        // Pressed a few pixels from the first press, so that it is not taken
        // for the second half of a double click.
        ASSERT_TRUE(d.MoveTo({ inside.x - 6, inside.y }));
        ASSERT_TRUE(reach(kHover)) << state();
        d.LeftDown();
        ASSERT_TRUE(reach(kPressed)) << state();
        d.LeftUp();
        HWND folder = d.WaitForBrowseDialog();
        ASSERT_NE(nullptr, folder) << "release inside opens the dialog";
        // Read at once, not waited for: the dialog is already up, so the release has been handled.
        EXPECT_EQ(kHover, state()) << "Pressed -> Hover while the dialog runs";
        EXPECT_TRUE(d.Get([&] { return b.m_bBusy != FALSE; }));
        CUiDriver::PressButton(folder, IDCANCEL);
        ASSERT_TRUE(d.WaitGone(folder));
        // At least two, not exactly two: a surplus entry ends the wait as well and then fails the
        // comparison below.
        EXPECT_TRUE(d.WaitFor([&] { return dlg.m_log.Entries().size() >= 2; }));
        // The outcome comes first, with the control's address as a CBrowseCtrl in lParam, and the
        // click follows. BN_CLICKED is 0, so the click's wParam is just the control id, 1002.
        const std::vector<CLoggedMessage> expected = {
            { WM_BROWSE_NOTIFY, IDCANCEL, reinterpret_cast<LPARAM>(static_cast<CBrowseCtrl*>(&b)) },
            { WM_COMMAND, MAKEWPARAM(IDC_TEST_BROWSE, BN_CLICKED), 0 },
        };
        EXPECT_EQ(expected, d.Get([&] { return dlg.m_log.Entries(); }));
    });
}

}  // namespace
