// The folder dialog behind the browse button, with the update dialog's folder
// settings, driven the way a user would: accept, choose, cancel.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

#include "controls/BrowseTestDlg.h"
#include "controls/BrowseTestIds.h"
#include "controls/UiDriver.h"
#include "Picture.h"

namespace {

// Puts a dialog holding the browse control on screen and works the shell's folder dialog from a
// driver lambda while the UI thread sits inside it. UpdateDialogSettings prepares the control
// through m_onInit; RunWithDriver then hands a CUiDriver to the test body. The opening click is
// posted, the folder dialog is found and operated by window messages, and the control's state is
// read back through Get and OnUi. The messages gathered in m_log are compared as an ordered list,
// so a test has to wait for the last expected one before it compares.
const char kTitle[] = "Please select a folder";
const char kPrompt[] = "Plseas select a folder from the list:";
const char kStartPath[] = "C:\\windows\\system32";
const char kOtherPath[] = "C:\\windows\\Fonts";
const char kTyped[] = "C:\\typed\\by\\hand";

// The update dialog's folder settings, plus PFO_EDITABLE so that typed text
// can be tried against the dialog's choice. The update dialog's own settings
// are checked on the real dialog in tests/ui and tests/e2e.
void UpdateDialogSettings(CBrowseTestDlg& dlg)
{
    CTestBrowseCtrl& b = dlg.m_browse;
    // Without a message number here the parent would get just the WM_COMMAND and the result of the
    // dialog would go unreported.
    b.m_nNotifyMsg = WM_BROWSE_NOTIFY;
    // The flags are added to the options the control already has, so its defaults stay in force.
    b.SetOptions(b.GetOptions() | PFO_PICK_FOLDER | PFO_EDITABLE);
    b.SetFolderFlags(BIF_EDITBOX);
    b.SetDialogTitle(kTitle);
    // SetPath fills the edit box only when the control has a window, which is why these settings
    // are applied from m_onInit and not before the dialog runs.
    b.SetPath(kStartPath);
}

// Asks the tree for its caret item, then for that item's text. The second message passes a pointer
// to a local buffer, which works because the folder dialog lives in this same process. With no
// caret item the handle is null and the text stays empty, so a caller's comparison fails rather
// than crashes.
std::string SelectedTreeItem(HWND hFolderDlg)
{
    HWND tree = FindDescendant(hFolderDlg, "SysTreeView32");
    HTREEITEM item = reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    char text[MAX_PATH] = "";
    TVITEMA tvi = {};
    tvi.mask = TVIF_TEXT;
    tvi.hItem = item;
    tvi.pszText = text;
    tvi.cchTextMax = MAX_PATH;
    ::SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tvi));
    return text;
}

// ChooseVirtualFolder presses OK, like the two choices before it, but on a folder that has no
// file-system path.
enum class EChoice { AcceptAsOpened, ChooseOther, ChooseVirtualFolder, Cancel };

struct CFolderCase {
    const char* name;
    bool typeFirst;  // the user typed a path into the field before browsing
    EChoice choice;
    // This is the code the control reports, not the button pressed: the virtual folder case
    // presses OK and still expects IDCANCEL.
    int result;
    const char* path;  // GetPath afterwards
    BOOL edited;       // m_bEdited afterwards
};

// GoogleTest prints a parameter through this operator; without it a failure would show the bytes
// of the struct.
std::ostream& operator<<(std::ostream& os, const CFolderCase& c) { return os << c.name; }

// Take ChosenFolderBeatsTypedText: kTyped is put into the field, Fonts is selected and OK pressed,
// so GetPath must give kOtherPath and m_bEdited must be FALSE again. The cases that end in
// IDCANCEL expect TRUE even where nothing was typed, while GetPath still gives the path from
// before.
constexpr CFolderCase kFolderCases[] = {
    { "AcceptAsOpened", false, EChoice::AcceptAsOpened, IDOK, kStartPath, FALSE },
    { "ChooseOtherFolder", false, EChoice::ChooseOther, IDOK, kOtherPath, FALSE },
    { "ChosenFolderBeatsTypedText", true, EChoice::ChooseOther, IDOK, kOtherPath, FALSE },
    { "CancelKeepsPath", false, EChoice::Cancel, IDCANCEL, kStartPath, TRUE },
    { "CancelKeepsTypedText", true, EChoice::Cancel, IDCANCEL, kTyped, TRUE },
    { "FolderWithoutPathIsACancel", false, EChoice::ChooseVirtualFolder, IDCANCEL, kStartPath, TRUE },
};

class BrowseCtrlFolderDialog : public ::testing::TestWithParam<CFolderCase> {};

TEST_P(BrowseCtrlFolderDialog, ChoiceAndNotifications)
{
    const CFolderCase& c = GetParam();
    CBrowseTestDlg dlg;
    dlg.m_onInit = UpdateDialogSettings;
    CTestBrowseCtrl& b = dlg.m_browse;
    RunWithDriver(dlg, [&](CUiDriver& d) {
        if (c.typeFirst)
            d.OnUi([&] { b.m_edit.SetWindowText(kTyped); });
        // Taken before the click, because a cancelled dialog must leave the list at this length.
        const int listCount = d.Get([&] { return b.m_nListCount; });
        // Empties the log after the typing and before the click, so that the comparison below sees
        // just what the click caused.
        d.OnUi([&] { dlg.m_log.Clear(); });
        // Posted, not run through OnUi: the click does not return until the folder dialog closes,
        // and a driver waiting for it could not press the button that closes it.
        d.PostToUi([&] { b.ClickBrowseButton(); });
        HWND folder = d.WaitForBrowseDialog();
        ASSERT_NE(nullptr, folder);

        EXPECT_EQ(kTitle, WindowText(folder));
        EXPECT_NE(nullptr, FindDescendant(folder, "Static", kPrompt)) << "prompt above the tree";
        // BIF_EDITBOX asks for an edit box under the tree; Wine's shell draws
        // one only in its new-style dialog (BIF_NEWDIALOGSTYLE), so none is
        // looked for here.
        if (!c.typeFirst) {
            // Checked only when nothing was typed, since the typed text then stands in the field
            // instead of the start path.
            EXPECT_STRCASEEQ("system32", SelectedTreeItem(folder).c_str()) << "current path selected";
        }

        // The wParam of BFFM_SETSELECTIONA tells the dialog how to read lParam: TRUE means a path
        // string, FALSE an item ID list. A virtual folder can be selected only in the second way.
        if (c.choice == EChoice::ChooseOther) {
            ::SendMessageA(folder, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(kOtherPath));
            EXPECT_STRCASEEQ("Fonts", SelectedTreeItem(folder).c_str());
        } else if (c.choice == EChoice::ChooseVirtualFolder) {
            // The shell allocates this list and the caller must free it with CoTaskMemFree.
            // SendMessage returns after the dialog has handled the selection, so freeing it
            // straight afterwards is in order.
            LPITEMIDLIST pidl = nullptr;
            ASSERT_EQ(S_OK, ::SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &pidl));
            char none[MAX_PATH] = "";
            // Confirms the premise of the case: if the folder had a path, OK would be a real
            // choice and IDCANCEL the wrong expectation.
            EXPECT_FALSE(::SHGetPathFromIDListA(pidl, none)) << "My Computer has no file-system path";
            ::SendMessageA(folder, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(pidl));
            ::CoTaskMemFree(pidl);
        }
        CUiDriver::PressButton(folder, c.choice == EChoice::Cancel ? IDCANCEL : IDOK);
        ASSERT_TRUE(d.WaitGone(folder));
        // The command is posted and can arrive after the dialog has gone. Waiting for at least two
        // entries, not exactly two, lets a surplus message show up in the comparison below instead
        // of as a timeout.
        ASSERT_TRUE(d.WaitFor([&] { return dlg.m_log.Entries().size() >= 2; }));

        // The order matters: the result comes first, the command second. The lParam is the
        // control's address as a CBrowseCtrl, hence the cast from the test class to its base
        // before it becomes a number.
        const std::vector<CLoggedMessage> expected = {
            { WM_BROWSE_NOTIFY, static_cast<WPARAM>(c.result),
              reinterpret_cast<LPARAM>(static_cast<CBrowseCtrl*>(&b)) },
            { WM_COMMAND, MAKEWPARAM(IDC_TEST_BROWSE, BN_CLICKED), 0 },
        };
        EXPECT_EQ(expected, d.Get([&] { return dlg.m_log.Entries(); }));
        EXPECT_STRCASEEQ(c.path, d.Get([&] { return b.GetPath(); }));
        EXPECT_STRCASEEQ(c.path, d.Get([&] { return b.m_edit.GetWindowText(); }));
        EXPECT_EQ(c.edited, d.Get([&] { return b.m_bEdited; }));
        // An accepted folder replaces the list with that single entry; a cancel leaves the count
        // as it was.
        EXPECT_EQ(c.result == IDOK ? 1 : listCount, d.Get([&] { return b.m_nListCount; }));
        if (c.result == IDOK) {
            EXPECT_STRCASEEQ(c.path, d.Get([&] { return b.m_strEditText; }));
            int start = -1, end = -1;
            d.OnUi([&] { b.GetEditSel(start, end); });
            EXPECT_EQ(0, start);
            // For kOtherPath, 16 characters long, the selection must run from 0 to 16. The -1
            // start values show up if GetEditSel writes nothing.
            EXPECT_EQ(static_cast<int>(std::strlen(c.path)), end) << "the chosen path is selected";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowseCtrlFolderDialog, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Activates the control twice more while its first folder dialog is open, once by calling
// RunBrowseDialog and once by a click. Both run on the UI thread from within the message loop of
// the open dialog, which is how they can be served at all.
TEST(BrowseCtrlFolderDialogBusy, SecondActivationWhileOpenIsCancelledButStillPostsTheCommand)
{
    CBrowseTestDlg dlg;
    dlg.m_onInit = UpdateDialogSettings;
    CTestBrowseCtrl& b = dlg.m_browse;
    RunWithDriver(dlg, [&](CUiDriver& d) {
        d.PostToUi([&] { b.ClickBrowseButton(); });
        HWND folder = d.WaitForBrowseDialog();
        ASSERT_NE(nullptr, folder);

        // The direct call gets its answer as a return value and leaves no trace in the log, as the
        // single entry expected further down shows.
        EXPECT_EQ(IDCANCEL, d.Get([&] { return b.RunBrowseDialog(); })) << "returns at once";
        EXPECT_TRUE(d.Get([&] { return b.m_bBusy; })) << "the first dialog still runs";
        // OnUi will do here, unlike for the first click: a busy control opens no dialog, so the
        // call comes back.
        d.OnUi([&] { b.ClickBrowseButton(); });
        const CLoggedMessage command = { WM_COMMAND, MAKEWPARAM(IDC_TEST_BROWSE, BN_CLICKED), 0 };
        EXPECT_TRUE(d.WaitFor([&] { return dlg.m_log.Entries().size() == 1; }));
        EXPECT_EQ(std::vector<CLoggedMessage>{ command }, d.Get([&] { return dlg.m_log.Entries(); }))
            << "no notification for the busy activation, only the command";
        EXPECT_EQ(folder, d.FindBrowseDialog()) << "no second dialog";

        CUiDriver::PressButton(folder, IDCANCEL);
        ASSERT_TRUE(d.WaitGone(folder));
        ASSERT_TRUE(d.WaitFor([&] { return dlg.m_log.Entries().size() >= 3; }));
        const CLoggedMessage notify = { WM_BROWSE_NOTIFY, IDCANCEL,
                                        reinterpret_cast<LPARAM>(static_cast<CBrowseCtrl*>(&b)) };
        // The log was not cleared in between: the first command belongs to the busy click, the
        // notification and the second command to the cancelled dialog.
        EXPECT_EQ((std::vector<CLoggedMessage>{ command, notify, command }), d.Get([&] { return dlg.m_log.Entries(); }));
        EXPECT_FALSE(d.Get([&] { return b.m_bBusy; }));
    });
}

TEST(BrowseCtrlFolderDialogLook, EmptyTitleKeepsTheShellsTitle)
{
    CBrowseTestDlg dlg;
    dlg.m_onInit = [](CBrowseTestDlg& dlg) {
        // The shared settings must come first, because they set kTitle and would otherwise
        // overwrite the empty title.
        UpdateDialogSettings(dlg);
        dlg.m_browse.SetDialogTitle("");
    };
    CTestBrowseCtrl& b = dlg.m_browse;
    RunWithDriver(dlg, [&](CUiDriver& d) {
        d.PostToUi([&] { b.ClickBrowseButton(); });
        HWND folder = d.WaitForBrowseDialog();
        ASSERT_NE(nullptr, folder);
        const std::string title = WindowText(folder);
        EXPECT_FALSE(title.empty());
        // The wording is the shell's own, so the test asks just for some title that is not kTitle.
        EXPECT_NE(kTitle, title);
    });
}

// The picture on the X screen (what a user sees) shows the dialog as the
// dialog itself has drawn it: it is on top and fully painted. The screenshot
// stays in the build's screenshots folder.
TEST(BrowseCtrlFolderDialogLook, ScreenShowsTheDialog)
{
    // The test run has to provide this variable; without it the test fails here, before any window
    // is made.
    const char* bin = std::getenv("SCRIVEL_BINARY_DIR");
    ASSERT_NE(nullptr, bin);
    const std::string dir = std::string(bin) + "/screenshots";
    ::CreateDirectoryA(HostPathToWindows(dir).c_str(), nullptr);
    CBrowseTestDlg dlg;
    dlg.m_onInit = UpdateDialogSettings;
    CTestBrowseCtrl& b = dlg.m_browse;
    RunWithDriver(dlg, [&](CUiDriver& d) {
        d.PostToUi([&] { b.ClickBrowseButton(); });
        HWND folder = d.WaitForBrowseDialog();
        ASSERT_NE(nullptr, folder);
        ::Sleep(1000);  // let it finish painting
        // A picture left by an earlier run is deleted first, or WaitForFile could be satisfied by
        // it at once.
        const std::string file = dir + "/folder-dialog.bmp";
        ::DeleteFileA(HostPathToWindows(file).c_str());
        // The program is named by its Windows path because it is started from here, but the output
        // file keeps its host path because the host program opens it.
        ASSERT_TRUE(StartHostProgram(HostPathToWindows("/usr/bin/import") + " -window root BMP3:" + file));
        ASSERT_TRUE(WaitForFile(HostPathToWindows(file))) << "the dialog stays open until the picture is taken";

        const CPicture screen = CPicture::LoadBmp(HostPathToWindows(file));
        // Equal sizes mean that one pixel of the picture is one pixel of the screen, which the
        // crop below depends on.
        ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), screen.Width());
        ASSERT_EQ(::GetSystemMetrics(SM_CYSCREEN), screen.Height());
        RECT client;
        ::GetClientRect(folder, &client);
        // The same area is needed twice: in client coordinates to copy it from the window and in
        // screen coordinates to cut it out of the screenshot.
        RECT onScreen = client;
        ::MapWindowPoints(folder, nullptr, reinterpret_cast<POINT*>(&onScreen), 2);
        const CPicture drawn = CPicture::FromWindow(folder, client);
        // Two blank pictures would also be equal, so the comparison counts only if the dialog's
        // face colour is really there.
        EXPECT_TRUE(drawn.Contains(::GetSysColor(COLOR_BTNFACE))) << "the dialog has painted its face";
        EXPECT_TRUE(SamePicture(drawn, screen.Crop(onScreen)));
    });
}

}  // namespace
