// The browse control under real keys: Space on the button, Enter in the path
// field, Tab into it and the focus leaving it.
#include <gtest/gtest.h>

#include "controls/BrowseTestDlg.h"
#include "controls/BrowseTestIds.h"
#include "controls/UiDriver.h"

namespace {

// Sends key strokes and mouse clicks to a dialog with a browse control and checks where the focus
// goes, when the folder dialog opens and what the edit box holds. PrepareFolderControl sets up the
// control for three of the tests; the read-only test starts from the default options. Input takes
// effect some time after it is sent, so a test waits for the focus or a flag to change before it
// sends the next key. Where nothing is supposed to happen it pauses for 300 ms and then looks.
const char kPath[] = "C:\\windows\\system32";

void PrepareFolderControl(CBrowseTestDlg& dlg)
{
    CTestBrowseCtrl& b = dlg.m_browse;
    b.m_nNotifyMsg = WM_BROWSE_NOTIFY;
    b.SetOptions(b.GetOptions() | PFO_PICK_FOLDER | PFO_EDITABLE);
    b.SetPath(kPath);
}

// Builds the log that one activation followed by Cancel must leave, in order: the notification
// with IDCANCEL, then the button's command. The callers compare the whole log with it, so any
// further message fails them.
std::vector<CLoggedMessage> CancelledClick(const CTestBrowseCtrl& b)
{
    return { { WM_BROWSE_NOTIFY, IDCANCEL, reinterpret_cast<LPARAM>(static_cast<const CBrowseCtrl*>(&b)) },
             { WM_COMMAND, MAKEWPARAM(IDC_TEST_BROWSE, BN_CLICKED), 0 } };
}

TEST(BrowseCtrlKeyboard, SpaceOpensTheDialogOnReleaseNotOnPress)
{
    CBrowseTestDlg dlg;
    dlg.m_onInit = PrepareFolderControl;
    CTestBrowseCtrl& b = dlg.m_browse;
    RunWithDriver(dlg, [&](CUiDriver& d) {
        // The button itself takes the focus when it comes from its edit box.
        d.OnUi([&] {
            // Focus given to the control is normally passed on to its edit box. Coming from the
            // edit box it stays on the button, so the edit box has to be focused first for Space
            // to reach the button.
            b.m_edit.SetFocus();
            b.SetFocus();
        });
        ASSERT_TRUE(d.WaitFor([&] { return ::GetFocus() == b.m_hWnd; }));

        d.KeyDown(VK_SPACE);
        // Shows that the press has arrived; without it the absence of a dialog below would prove
        // nothing.
        ASSERT_TRUE(d.WaitFor([&] { return b.m_bPressed != FALSE; }));
        ::Sleep(300);
        EXPECT_EQ(nullptr, d.FindBrowseDialog()) << "no dialog on the press";
        EXPECT_FALSE(d.Get([&] { return b.m_bBusy; }));

        d.KeyUp(VK_SPACE);
        HWND folder = d.WaitForBrowseDialog();
        ASSERT_NE(nullptr, folder) << "the release opens the dialog";
        // The pressed state must already be gone while the folder dialog is still open.
        EXPECT_FALSE(d.Get([&] { return b.m_bPressed; }));
        CUiDriver::PressButton(folder, IDCANCEL);
        ASSERT_TRUE(d.WaitGone(folder));
        EXPECT_TRUE(d.WaitFor([&] { return dlg.m_log.Entries().size() >= 2; }));
        EXPECT_EQ(CancelledClick(b), d.Get([&] { return dlg.m_log.Entries(); }));
    });
}

TEST(BrowseCtrlKeyboard, EnterInThePathFieldOpensTheDialogNotTheDefaultButton)
{
    CBrowseTestDlg dlg;
    dlg.m_onInit = PrepareFolderControl;
    CTestBrowseCtrl& b = dlg.m_browse;
    RunWithDriver(dlg, [&](CUiDriver& d) {
        // Enter elsewhere presses the default button: the dialog would show it.
        ASSERT_TRUE(d.WaitFor([&] { return ::GetFocus() == ::GetDlgItem(dlg, IDC_TEST_NAME); }));
        d.Tap(VK_RETURN);
        // Proves that Enter does reach the default button from another field and fixes the count
        // at 1, so that the same count at the end means the second Enter went elsewhere.
        ASSERT_TRUE(d.WaitFor([&] { return dlg.m_nUpgradeClicks == 1; }));

        d.Tap(VK_TAB);
        ASSERT_TRUE(d.WaitFor([&] { return ::GetFocus() == b.m_edit.m_hWnd; }));
        d.Tap(VK_RETURN);
        HWND folder = d.WaitForBrowseDialog();
        ASSERT_NE(nullptr, folder) << "Enter in the edit box opens the dialog";
        CUiDriver::PressButton(folder, IDCANCEL);
        ASSERT_TRUE(d.WaitGone(folder));
        EXPECT_TRUE(d.WaitFor([&] { return dlg.m_log.Entries().size() >= 2; }));
        ::Sleep(300);
        // The pause above gives a wrongly delivered click time to be counted; a 2 here would mean
        // that Enter opened the folder dialog and pressed the default button as well.
        EXPECT_EQ(1, d.Get([&] { return dlg.m_nUpgradeClicks; })) << "the default button did not react";
        EXPECT_EQ(CancelledClick(b), d.Get([&] { return dlg.m_log.Entries(); }));
    });
}

TEST(BrowseCtrlKeyboard, TabLandsInTheEditBoxWithAllTextSelectedAndLeavingUnselects)
{
    CBrowseTestDlg dlg;
    dlg.m_onInit = PrepareFolderControl;
    CTestBrowseCtrl& b = dlg.m_browse;
    RunWithDriver(dlg, [&](CUiDriver& d) {
        const HWND name = ::GetDlgItem(d.Dialog(), IDC_TEST_NAME);
        ASSERT_TRUE(d.WaitFor([&] { return ::GetFocus() == name; }));
        d.Tap(VK_TAB);
        ASSERT_TRUE(d.WaitFor([&] { return ::GetFocus() == b.m_edit.m_hWnd; }));
        EXPECT_TRUE(d.Get([&] { return b.m_bEditFocus; }));
        // -2 is no valid position, so the check for 0 also shows that GetEditSel wrote its
        // results.
        int start = -2, end = -2;
        d.OnUi([&] { b.GetEditSel(start, end); });
        EXPECT_EQ(0, start);
        // sizeof counts the terminating null: 20 bytes for kPath, so the selection must end at 19.
        EXPECT_EQ(static_cast<int>(sizeof kPath - 1), end);

        // Tab on: the next tab stop of the dialog, the selection goes.
        d.Tap(VK_TAB);
        ASSERT_TRUE(d.WaitFor([&] { return ::GetFocus() == ::GetDlgItem(d.Dialog(), IDOK); }))
            << ClassName(d.Get([] { return ::GetFocus(); }));
        // The flag drops when the timer next runs, not at the moment the focus moves, so reading
        // it once could still give TRUE. The selection is read after this wait for the same
        // reason.
        EXPECT_TRUE(d.WaitFor([&] { return !b.m_bEditFocus; })) << "cleared by the focus timer";
        d.OnUi([&] { b.GetEditSel(start, end); });
        EXPECT_EQ(start, end) << "no selection once the focus has left";

        // Back in with the pointer on the edit box, out with a click into the other field.
        RECT edit;
        ::GetWindowRect(b.m_edit, &edit);
        // The pointer is left on the edit box on purpose, so this round leaves the field by a
        // click where the first one left it by Tab.
        ASSERT_TRUE(d.MoveTo(CenterOf(edit)));
        d.LeftDown();
        d.LeftUp();
        ASSERT_TRUE(d.WaitFor([&] { return b.m_bEditFocus != FALSE; }));
        RECT rc;
        ::GetWindowRect(name, &rc);
        ASSERT_TRUE(d.MoveTo(CenterOf(rc)));
        d.LeftDown();
        d.LeftUp();
        ASSERT_TRUE(d.WaitFor([&] { return ::GetFocus() == name; }));
        EXPECT_TRUE(d.WaitFor([&] { return !b.m_bEditFocus; })) << "cleared by the focus timer";
        d.OnUi([&] { b.GetEditSel(start, end); });
        EXPECT_EQ(start, end) << "no selection once the focus has left";
    });
}

TEST(BrowseCtrlKeyboard, ReadOnlyFieldTakesNoTypingEditableFieldIsTracked)
{
    CBrowseTestDlg dlg;
    // The options are not touched, and by default the edit box is read-only.
    dlg.m_onInit = [](CBrowseTestDlg& dlg) { dlg.m_browse.SetPath("C:\\x"); };
    CTestBrowseCtrl& b = dlg.m_browse;
    RunWithDriver(dlg, [&](CUiDriver& d) {
        d.OnUi([&] { b.SetFocus(); });
        ASSERT_TRUE(d.WaitFor([&] { return ::GetFocus() == b.m_edit.m_hWnd; }));
        d.Tap('Q');
        ::Sleep(300);
        EXPECT_STREQ("C:\\x", d.Get([&] { return b.m_edit.GetWindowText(); }));
        EXPECT_STREQ("C:\\x", d.Get([&] { return b.GetPath(); }));

        const HWND name = ::GetDlgItem(d.Dialog(), IDC_TEST_NAME);
        d.OnUi([&] { ::SetFocus(name); });
        // The focus has to be gone, timer included, before the options change, so that the wait
        // after it sees a fresh entry into the field. The edit box is made again by that change,
        // and the wait reads m_hWnd anew to match the new window.
        ASSERT_TRUE(d.WaitFor([&] { return !b.m_bEditFocus; }));
        d.OnUi([&] {
            b.SetOptions(b.GetOptions() | PFO_EDITABLE);
            b.SetFocus();
        });
        ASSERT_TRUE(d.WaitFor([&] { return ::GetFocus() == b.m_edit.m_hWnd; }));
        // Entering the field selects its whole text, so a letter typed straight away would replace
        // the path. End drops the selection and puts the caret behind the last character.
        d.Tap(VK_END);
        d.Tap('Q');
        // 'Q' is the virtual key; with no Shift held it types a small q, so C:\x becomes C:\xq.
        EXPECT_TRUE(d.WaitFor([&] { return b.GetPath() == "C:\\xq"; })) << d.Get([&] { return b.GetPath(); });
        EXPECT_TRUE(d.Get([&] { return b.m_bEdited; }));
    });
}

}  // namespace
