// The browse control's path, options, creation and notifications.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <optional>
#include <thread>

#include "controls/HostWnd.h"
#include "controls/TestBrowseCtrl.h"
#include "controls/UiDriver.h"
#include "framework/CWinApp.h"

namespace {

// Checks the control without a dialog around it: a CHostWnd is the parent and, except in the
// notification test, the calls are made directly on the test's own thread. Most tests run from
// tables that give the options, the path and the text typed, then compare GetPath, m_bEdited and
// the edit window. GetPath draws on two sources, the stored list and the text in the edit box, and
// much of the code pins down which one wins. PumpMessages is called where posted messages or
// paints must be dealt with before a check, and left out where their absence is the point.
const UINT kCtrlId = 77;
// 250 by 22, which the edit box positions in kOptionsCases are worked out from.
const RECT kRect = { 10, 10, 260, 32 };

bool IsReadOnly(const CWnd& edit) { return (edit.GetStyle() & ES_READONLY) != 0; }

// ---- GetPath after SetPath and typing ---------------------------------------

struct CPathCase {
    const char* name;
    DWORD options;
    const char* setPath;   // null: SetPath is not called
    const char* typed;     // null: nothing typed into the edit box
    const char* expected;  // GetPath
};

std::ostream& operator<<(std::ostream& os, const CPathCase& c) { return os << c.name; }

// In TypedSameButCaseGivesListEntry the typed text differs from the list entry in case alone, so
// GetPath returns the entry with its own spelling. In ReadOnlyTextIsNotTracked the box does show
// D:\Elsewhere, but without the editable option the change is ignored and the list still decides.
constexpr CPathCase kPathCases[] = {
    { "NeverBrowsed", 0x0A, nullptr, nullptr, "" },
    { "NeverBrowsedEditable", 0x4A, nullptr, nullptr, "" },
    { "SetPathShownAndReturned", 0x0A, "C:\\Program Files\\Scrivel", nullptr, "C:\\Program Files\\Scrivel" },
    { "SetPathEditable", 0x4A, "C:\\Program Files\\Scrivel", nullptr, "C:\\Program Files\\Scrivel" },
    { "TypedSameButCaseGivesListEntry", 0x4A, "C:\\Program Files\\Scrivel", "c:\\PROGRAM files\\scrivel",
      "C:\\Program Files\\Scrivel" },
    { "TypedOtherTextWins", 0x4A, "C:\\Program Files\\Scrivel", "D:\\Elsewhere", "D:\\Elsewhere" },
    { "TypedWithoutListWins", 0x4A, nullptr, "D:\\Typed", "D:\\Typed" },
    { "ReadOnlyTextIsNotTracked", 0x0A, "C:\\Program Files\\Scrivel", "D:\\Elsewhere",
      "C:\\Program Files\\Scrivel" },
};

class BrowseCtrlPath : public ::testing::TestWithParam<CPathCase> {};

TEST_P(BrowseCtrlPath, GetPathFollowsListAndTypedText)
{
    const CPathCase& c = GetParam();
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    CTestBrowseCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(kRect, &host, kCtrlId, c.options, 0));
    if (c.setPath) {
        ctrl.SetPath(c.setPath);
        EXPECT_STREQ(c.setPath, ctrl.m_edit.GetWindowText());
    }
    if (c.typed)
        ctrl.m_edit.SetWindowText(c.typed);  // EN_CHANGE as from typing
    EXPECT_STREQ(c.expected, ctrl.GetPath());
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowseCtrlPath, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The list and the edit box can differ: a path set too early is returned by GetPath, but Create
// does not copy it into the box. Code that wants it shown must call SetPath after creation.
TEST(BrowseCtrlPathNoWindow, SetPathBeforeCreationSetsOnlyTheList)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    CTestBrowseCtrl ctrl;
    ctrl.SetPath("C:\\Before");
    EXPECT_STREQ("C:\\Before", ctrl.GetPath());
    ASSERT_TRUE(ctrl.Create(kRect, &host, kCtrlId, 0x0A, 0));
    EXPECT_STREQ("", ctrl.m_edit.GetWindowText());
    EXPECT_STREQ("C:\\Before", ctrl.GetPath());
}

TEST(BrowseCtrlPathNoWindow, SetPathMayBeGivenTheCurrentPath)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    CTestBrowseCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(kRect, &host, kCtrlId, 0x4A, 0));
    ctrl.SetPath("C:\\Some\\Dir");
    // SetPath must take its copy before it clears the old list, or the path would be lost while it
    // is being set.
    ctrl.SetPath(ctrl.GetSelectionList());  // the argument points into the list it replaces
    EXPECT_STREQ("C:\\Some\\Dir", ctrl.GetPath());
    EXPECT_STREQ("C:\\Some\\Dir", ctrl.m_edit.GetWindowText());
}

// ---- The control's own writes into the edit box are not typing -------------

// The edit box is made again (by Create or by SetOptions) and gets its earlier
// text back; that text never counts as typed, so the list keeps its say.
struct CRemadeCase {
    const char* name;
    const char* pathBeforeCreate;  // null: SetPath is not called before Create
    DWORD createOptions;
    const char* pathAfterCreate;   // null: SetPath is not called after Create
    const char* typed;             // null: nothing typed before the change of options
    DWORD laterOptions;            // 0: SetOptions is not called
    const char* path;              // GetPath afterwards
    BOOL edited;                   // m_bEdited afterwards
};

std::ostream& operator<<(std::ostream& os, const CRemadeCase& c) { return os << c.name; }

// CreatedEditableAfterSetPath has an empty box and a filled list, and the empty text must not
// count as typed, or GetPath would return nothing. In the last row D:\Typed was typed over
// C:\Listed, so after the change from 0x4A to 0xCA the text and the edited mark must both survive.
constexpr CRemadeCase kRemadeCases[] = {
    { "CreatedEditableAfterSetPath", "C:\\Before", 0x4A, nullptr, nullptr, 0, "C:\\Before", FALSE },
    { "MadeEditableAfterSetPath", "C:\\Before", 0x0A, nullptr, nullptr, 0x4A, "C:\\Before", FALSE },
    { "EditableLaidOutAgainAfterSetPath", "C:\\Before", 0x4A, nullptr, nullptr, 0x4B, "C:\\Before", FALSE },
    { "ShownPathKeptWhenMadeEditable", nullptr, 0x0A, "C:\\Shown", nullptr, 0x4A, "C:\\Shown", FALSE },
    { "TypedTextSurvivesTheNewEditBox", nullptr, 0x4A, "C:\\Listed", "D:\\Typed", 0xCA, "D:\\Typed", TRUE },
};

class BrowseCtrlRemadeEdit : public ::testing::TestWithParam<CRemadeCase> {};

TEST_P(BrowseCtrlRemadeEdit, PutBackTextIsNotTyping)
{
    const CRemadeCase& c = GetParam();
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    CTestBrowseCtrl ctrl;
    if (c.pathBeforeCreate)
        ctrl.SetPath(c.pathBeforeCreate);
    ASSERT_TRUE(ctrl.Create(kRect, &host, kCtrlId, c.createOptions, 0));
    if (c.pathAfterCreate)
        ctrl.SetPath(c.pathAfterCreate);
    if (c.typed)
        ctrl.m_edit.SetWindowText(c.typed);  // EN_CHANGE as from typing
    // Copied into a CString now, since SetOptions destroys the edit box this text comes from.
    const CString shown = ctrl.m_edit.GetWindowText();
    if (c.laterOptions)
        ctrl.SetOptions(c.laterOptions);
    // Lets anything still queued by the new edit box take effect, so that a late change notice
    // would show up in the checks below.
    PumpMessages();

    EXPECT_STREQ(c.path, ctrl.GetPath());
    EXPECT_EQ(c.edited, ctrl.m_bEdited);
    EXPECT_STREQ(shown, ctrl.m_edit.GetWindowText()) << "the new edit box shows what the old one did";
    // Typing afterwards is tracked as before.
    if (ctrl.GetOptions() & PFO_EDITABLE) {
        // A control that ignores its own writes must start listening again afterwards, and this
        // catches one that stays deaf.
        ctrl.m_edit.SetWindowText("E:\\Later");
        EXPECT_STREQ("E:\\Later", ctrl.GetPath());
        EXPECT_TRUE(ctrl.m_bEdited);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowseCtrlRemadeEdit, ::testing::ValuesIn(kRemadeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- SetOptions -------------------------------------------------------------

struct COptionsCase {
    const char* name;
    DWORD from;
    DWORD to;
    // The new window, the layout and the redraw go together, so one flag stands for all three
    // checks.
    bool remade;         // the edit box is made again, laid out and the control redrawn
    bool readOnlyAfter;
    RECT editAfter;      // client coordinates of the edit box afterwards
};

std::ostream& operator<<(std::ostream& os, const COptionsCase& c) { return os << c.name; }

// The control is 250 wide and its button 27, so the edit box spans 0 to 223. With 0x0B the button
// comes first and the box runs from 27 to 250.
constexpr COptionsCase kOptionsCases[] = {
    { "SameValueDoesNothing", 0x4A, 0x4A, false, false, { 0, 0, 223, 22 } },
    { "ClearingEditableMakesReadOnly", 0x4A, 0x0A, true, true, { 0, 0, 223, 22 } },
    { "SettingEditableMakesWritable", 0x0A, 0x4A, true, false, { 0, 0, 223, 22 } },
    { "LeadingButtonMovesTheEditBox", 0x0A, 0x0B, true, true, { 27, 0, 250, 22 } },
};

class BrowseCtrlOptions : public ::testing::TestWithParam<COptionsCase> {};

TEST_P(BrowseCtrlOptions, SetOptionsOnALiveControl)
{
    const COptionsCase& c = GetParam();
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    CTestBrowseCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(kRect, &host, kCtrlId, c.from, 0));
    ctrl.SetPath("C:\\Kept\\Text");
    // Deals with the paints left over from creation, which would otherwise be counted as a redraw
    // by SetOptions.
    PumpMessages();
    const HWND editBefore = ctrl.m_edit.m_hWnd;
    const int paintsBefore = ctrl.m_nPaints;
    // No layout can produce this rectangle, so if it is still there afterwards, no layout took
    // place. It has to be put in after SetPath and right before the call under test.
    const RECT poison = { -5, -5, -5, -5 };
    ctrl.m_rcButton = poison;

    ctrl.SetOptions(c.to);

    EXPECT_EQ(c.to, ctrl.GetOptions());
    EXPECT_EQ(c.remade, ctrl.m_edit.m_hWnd != editBefore);
    EXPECT_EQ(c.remade, !::EqualRect(&poison, &ctrl.m_rcButton)) << "layout";
    // The queue is not pumped after SetOptions, so the redraw must happen within the call itself
    // and not wait for a later paint message.
    EXPECT_EQ(c.remade, ctrl.m_nPaints > paintsBefore) << "redraw";
    EXPECT_STREQ("C:\\Kept\\Text", ctrl.m_edit.GetWindowText());
    EXPECT_EQ(c.readOnlyAfter, IsReadOnly(ctrl.m_edit));
    RECT edit;
    ::GetWindowRect(ctrl.m_edit, &edit);
    ::MapWindowPoints(nullptr, ctrl, reinterpret_cast<POINT*>(&edit), 2);
    EXPECT_TRUE(::EqualRect(&c.editAfter, &edit))
        << edit.left << "," << edit.top << "," << edit.right << "," << edit.bottom;
    EXPECT_STREQ("C:\\Kept\\Text", ctrl.GetPath());
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowseCtrlOptions, ::testing::ValuesIn(kOptionsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a window there is no edit box to make again, so the value is stored and nothing else
// happens. The first check also fixes the default of 0x0A, which other tests here build on.
TEST(BrowseCtrlOptionsNoWindow, SetOptionsBeforeCreationOnlyStores)
{
    CTestBrowseCtrl ctrl;
    EXPECT_EQ(0x0Au, ctrl.GetOptions());
    ctrl.SetOptions(0x8A);
    EXPECT_EQ(0x8Au, ctrl.GetOptions());
    EXPECT_EQ(nullptr, ctrl.m_edit.m_hWnd);
}

// ---- Create -----------------------------------------------------------------

enum class EParent { Given, MainWindow, None, AppWithoutMainWindow };

struct CCreateCase {
    const char* name;
    EParent parent;
    bool created;
};

std::ostream& operator<<(std::ostream& os, const CCreateCase& c) { return os << c.name; }

// A parent passed in is used directly; without one the application's main window steps in. The
// last two rows fail for different reasons: no application object at all, and one whose main
// window is not set.
constexpr CCreateCase kCreateCases[] = {
    { "GivenParent", EParent::Given, true },
    { "MainWindowWhenNoParent", EParent::MainWindow, true },
    { "NoParentNoApp", EParent::None, false },
    { "NoParentAppWithoutMainWindow", EParent::AppWithoutMainWindow, false },
};

class BrowseCtrlCreate : public ::testing::TestWithParam<CCreateCase> {};

TEST_P(BrowseCtrlCreate, ParentOrMainWindow)
{
    const CCreateCase& c = GetParam();
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    // Empty for EParent::None, so that no CWinApp exists during Create. It is declared before the
    // control and therefore outlives it.
    std::optional<CWinApp> app;
    if (c.parent != EParent::None)
        app.emplace();
    if (c.parent == EParent::MainWindow)
        app->m_pMainWnd = &host;
    CTestBrowseCtrl ctrl;
    const BOOL ok =
        ctrl.Create(kRect, c.parent == EParent::Given ? &host : nullptr, kCtrlId, 0x4A, WM_BROWSE_NOTIFY);
    EXPECT_EQ(c.created, ok != FALSE);
    if (c.created) {
        EXPECT_EQ(host.m_hWnd, ::GetParent(ctrl));
        EXPECT_EQ(static_cast<int>(kCtrlId), ctrl.GetDlgCtrlID());
        // The upper half of the style is WS_CHILD, WS_VISIBLE and WS_TABSTOP; the mask drops the
        // lower half, where the button's own style bits are.
        EXPECT_EQ(0x50010000u, ctrl.GetStyle() & 0xFFFF0000u);
        EXPECT_EQ(WM_BROWSE_NOTIFY, ctrl.m_nNotifyMsg);
        EXPECT_EQ(0x4Au, ctrl.GetOptions());
        EXPECT_NE(nullptr, ctrl.m_edit.m_hWnd);
        EXPECT_EQ(static_cast<int>(BROWSE_EDIT_ID), ctrl.m_edit.GetDlgCtrlID());
        EXPECT_NE(nullptr, ctrl.m_tooltip.m_hWnd);
    } else {
        EXPECT_EQ(nullptr, ctrl.m_hWnd);
        // A failed Create must leave the object as it was: the message number and the options 0x4A
        // passed in are not kept, and the default 0x0A still stands.
        EXPECT_EQ(0u, ctrl.m_nNotifyMsg);
        EXPECT_FALSE(ctrl.m_bCreated);
        EXPECT_EQ(0x0Au, ctrl.GetOptions());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowseCtrlCreate, ::testing::ValuesIn(kCreateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Notifications ----------------------------------------------------------

struct CNotifyCase {
    const char* name;
    UINT notifyMsg;
    int press;  // the folder dialog's button: IDOK or IDCANCEL
};

std::ostream& operator<<(std::ostream& os, const CNotifyCase& c) { return os << c.name; }

constexpr CNotifyCase kNotifyCases[] = {
    { "NoNotifyMessageAccepted", 0, IDOK },
    { "NoNotifyMessageCancelled", 0, IDCANCEL },
    { "NotifyThenCommandAccepted", WM_BROWSE_NOTIFY, IDOK },
    { "NotifyThenCommandCancelled", WM_BROWSE_NOTIFY, IDCANCEL },
};

class BrowseCtrlNotify : public ::testing::TestWithParam<CNotifyCase> {};

TEST_P(BrowseCtrlNotify, ParentHearsTheResultThenThePostedCommand)
{
    const CNotifyCase& c = GetParam();
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    CTestBrowseCtrl ctrl;
    // The options include the editable bit, as in 0x4A, so GetPath at the end could also be swayed
    // by the text in the box.
    ASSERT_TRUE(ctrl.Create(kRect, &host, kCtrlId, 0xCA, c.notifyMsg));
    // The Windows directory exists on any system, so the folder dialog can open on it, and OK
    // returns the same path that Cancel leaves in place.
    char windows[MAX_PATH] = "";
    ::GetWindowsDirectoryA(windows, MAX_PATH);
    ctrl.SetPath(windows);
    PumpMessages();
    host.m_log.Clear();

    // Both values are read here because the lambda runs on another thread, where
    // GetCurrentThreadId would give that thread's ID.
    const HWND hHost = host.m_hWnd;
    const DWORD uiThread = ::GetCurrentThreadId();
    bool pressed = false;
    // ClickBrowseButton blocks this thread until the folder dialog closes, so the button must be
    // pressed from a second thread, started before the click.
    std::thread driver([&] {
        CUiDriver d(hHost, uiThread);
        // If no dialog shows up, pressed stays false and the test fails after the join.
        if (HWND dlg = d.WaitForBrowseDialog()) {
            CUiDriver::PressButton(dlg, c.press);
            pressed = d.WaitGone(dlg);
        }
    });
    ctrl.ClickBrowseButton();
    // The join must come before the assertion: ASSERT_TRUE returns from the test on failure, and
    // destroying a thread that is still joinable ends the program. It also makes reading pressed
    // safe.
    driver.join();
    ASSERT_TRUE(pressed);

    // The command is posted: it is not there until the queue is read.
    std::vector<CLoggedMessage> expected;
    if (c.notifyMsg)
        expected.push_back({ c.notifyMsg, static_cast<WPARAM>(c.press),
                             reinterpret_cast<LPARAM>(static_cast<CBrowseCtrl*>(&ctrl)) });
    // The notification is sent directly and is logged by the time the click returns. With no
    // notify message the log must still be empty here.
    EXPECT_EQ(expected, host.m_log.Entries());
    PumpMessages();
    expected.push_back({ WM_COMMAND, MAKEWPARAM(kCtrlId, BN_CLICKED), 0 });
    EXPECT_EQ(expected, host.m_log.Entries());
    // This holds for OK and Cancel alike, as the folder offered was the one already set.
    EXPECT_STREQ(windows, ctrl.GetPath());
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowseCtrlNotify, ::testing::ValuesIn(kNotifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
