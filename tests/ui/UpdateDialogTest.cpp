// The update dialog as it opens, inspected from inside its own modal loop.
#include <gtest/gtest.h>

#include <direct.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/CWinApp.h"
#include "ui/CScrivelInstallerDlg.h"
#include "ui/TestUpdateDlg.h"
#include "ui/resource.h"

namespace {

// Compares the live dialog with expected values written out here. Three tests put their checks in
// onShown, which the timer callback runs on the UI thread while Run is still inside DoModal; the
// callback then ends the dialog, so Run returns. The last test sets no onShown and follows the
// application's main window pointer through the lifetime of two dialogs instead.
struct TemplateControl {
    int id;
    const char* cls;
    DWORD style;
    const char* text;
    RECT units;  // x, y, w, h in dialog units
};

// The order is part of the expectation: row i is compared with child i, because the labels share
// the id -1 and cannot be looked up by it.
const TemplateControl kControls[] = {
    { IDOK, "Button", 0x50010001, "Upgrade", { 117, 77, 50, 14 } },
    { IDCANCEL, "Button", 0x50010000, "Cancel", { 171, 77, 50, 14 } },
    { IDC_STATUS, "Static", 0x50020000, "", { 7, 66, 214, 9 } },
    { IDC_INSTALL_DIR, "Button", 0x50010000, "", { 7, 51, 214, 11 } },  // the path field clears its own text
    { -1, "Static", 0x50020000, "Since it is not possible to update a program while it is running, ", { 7, 7, 214, 10 } },
    { -1, "Static", 0x50020000, "your Scrivel has been saved and exited. You will be returned to it", { 7, 17, 214, 8 } },
    { -1, "Static", 0x50020000, "as soon as it has been updated...", { 7, 27, 214, 8 } },
    { -1, "Static", 0x50020000, "Select your installation directory", { 7, 40, 104, 8 } },
    { IDC_OPEN_MANUAL, "Button", 0x50010003, "Open Manual when done", { 129, 39, 92, 10 } },
};

std::string ClassOf(HWND h)
{
    char buf[64] = "";
    ::GetClassNameA(h, buf, sizeof buf);
    return buf;
}

std::string TextOf(HWND h)
{
    char buf[512] = "";
    ::GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

// The dialog's own children in tab order; the path field's edit box is a
// grandchild and does not appear here.
std::vector<HWND> Children(HWND dlg)
{
    std::vector<HWND> out;
    for (HWND h = ::GetWindow(dlg, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        out.push_back(h);
    return out;
}

class CurrentDirectory {
public:
    explicit CurrentDirectory(const char* path)
    {
        // Saved before the change below, since the destructor goes back to it.
        _getcwd(m_saved, sizeof m_saved);
        ::CreateDirectoryA(path, nullptr);
        _chdir(path);
    }
    ~CurrentDirectory() { _chdir(m_saved); }

private:
    char m_saved[MAX_PATH];
};

}  // namespace

TEST(UpdateDialog, ControlsMatchTheTemplate)
{
    CTestDlg dlg;
    std::vector<HWND> children;
    HWND hDlg = nullptr;
    dlg.onShown = [&](CTestDlg& d) {
        hDlg = d.m_hWnd;
        children = Children(hDlg);
        // A failed ASSERT returns from the lambda only: the loop cannot index past kControls, and
        // the dialog is still ended by the timer callback.
        ASSERT_EQ(std::size(kControls), children.size());
        for (size_t i = 0; i < children.size(); ++i) {
            const TemplateControl& c = kControls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " \"" + c.text + "\"");
            HWND h = children[i];
            EXPECT_EQ(c.id, ::GetDlgCtrlID(h));
            // ClassOf returns a std::string, so this compares the text and not two pointers.
            EXPECT_EQ(c.cls, ClassOf(h));
            EXPECT_EQ(c.style, static_cast<DWORD>(::GetWindowLongA(h, GWL_STYLE)));
            EXPECT_EQ(c.text, TextOf(h));
            // The dialog manager maps position and size separately.
            RECT expected = c.units;
            ::MapDialogRect(hDlg, &expected);
            expected.right += expected.left;
            // Until here right and bottom hold the mapped width and height. Adding after the
            // mapping matters for rounding: with a vertical base unit of 13, y 7 and height 10 map
            // to 11 and 16, so the bottom is 27, while mapping the edge 17 directly would give 28.
            expected.bottom += expected.top;
            // GetWindowRect answers in screen coordinates; the mapping then treats the RECT as two
            // points and makes them relative to the dialog's client area, as the template's are.
            RECT actual;
            ::GetWindowRect(h, &actual);
            ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&actual), 2);
            EXPECT_EQ(expected.left, actual.left);
            EXPECT_EQ(expected.top, actual.top);
            EXPECT_EQ(expected.right, actual.right);
            EXPECT_EQ(expected.bottom, actual.bottom);
        }
    };
    EXPECT_EQ(IDCANCEL, dlg.Run());
    // Shows that onShown ran; otherwise its checks would be skipped without a failure.
    EXPECT_NE(nullptr, hDlg);
}

TEST(UpdateDialog, FrameCaptionIconAndCentring)
{
    CTestDlg dlg;
    dlg.onShown = [](CTestDlg& d) {
        HWND h = d.m_hWnd;
        EXPECT_EQ("ScrivelInstaller", TextOf(h));
        DWORD style = static_cast<DWORD>(::GetWindowLongA(h, GWL_STYLE));
        EXPECT_EQ(0u, style & WS_SYSMENU) << "no system menu, no close box";
        EXPECT_EQ(static_cast<DWORD>(WS_POPUP | WS_CAPTION | DS_MODALFRAME), style & (WS_POPUP | WS_CAPTION | DS_MODALFRAME));
        EXPECT_TRUE(::GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_APPWINDOW);
        EXPECT_TRUE(::IsWindowVisible(h));

        // With left and top at 0, the mapped right and bottom are the client size itself.
        RECT dlgUnits = { 0, 0, 228, 98 };
        ::MapDialogRect(h, &dlgUnits);
        RECT client;
        ::GetClientRect(h, &client);
        EXPECT_EQ(dlgUnits.right, client.right);
        EXPECT_EQ(dlgUnits.bottom, client.bottom);

        MONITORINFO mi = { sizeof mi, {}, {}, 0 };
        ::GetMonitorInfoA(::MonitorFromWindow(h, MONITOR_DEFAULTTOPRIMARY), &mi);
        RECT wnd;
        ::GetWindowRect(h, &wnd);
        // Integer halving can move the centre by one pixel: in a work area from 0 to 1024, a
        // window 401 wide placed at 311 ends at 712, so its centre comes out as 511 and not 512.
        EXPECT_NEAR((mi.rcWork.left + mi.rcWork.right) / 2, (wnd.left + wnd.right) / 2, 1);
        EXPECT_NEAR((mi.rcWork.top + mi.rcWork.bottom) / 2, (wnd.top + wnd.bottom) / 2, 1);

        // Without this stop, a null icon would equal a zero answer to the messages below and the
        // checks would pass.
        ASSERT_NE(nullptr, d.Icon());
        EXPECT_EQ(reinterpret_cast<LRESULT>(d.Icon()), ::SendMessageA(h, WM_GETICON, ICON_BIG, 0));
        EXPECT_EQ(reinterpret_cast<LRESULT>(d.Icon()), ::SendMessageA(h, WM_GETICON, ICON_SMALL, 0));
        EXPECT_EQ(reinterpret_cast<LRESULT>(d.Icon()), ::SendMessageA(h, WM_QUERYDRAGICON, 0, 0));
    };
    dlg.Run();
}

TEST(UpdateDialog, OpensOnTheWorkingDirectoryWithEmptyStatusAndFocusOnUpgrade)
{
    char here[MAX_PATH];
    ::GetTempPathA(MAX_PATH, here);
    // GetTempPathA ends its result with a backslash, so none is added.
    std::string dir = std::string(here) + "scrivel-dlg-cwd";
    CurrentDirectory cwd(dir.c_str());
    char expected[MAX_PATH];
    // Read back from the system, so that its spelling of the path is expected and not the one
    // built in dir.
    _getcwd(expected, sizeof expected);

    CTestDlg dlg;
    dlg.onShown = [&](CTestDlg& d) {
        HWND h = d.m_hWnd;
        EXPECT_STREQ(expected, d.BrowseCtrl().GetPath());
        // GetDlgItem searches direct children only, so the edit box is reached through the path
        // field that holds it.
        HWND edit = ::GetDlgItem(::GetDlgItem(h, IDC_INSTALL_DIR), BROWSE_EDIT_ID);
        ASSERT_NE(nullptr, edit);
        EXPECT_EQ(expected, TextOf(edit));
        EXPECT_EQ(static_cast<DWORD>(PFO_GLYPH_FACE | PFO_GLYPH_1 | PFO_PICK_FOLDER), d.BrowseCtrl().GetOptions());
        EXPECT_EQ("", TextOf(::GetDlgItem(h, IDC_STATUS)));
        EXPECT_EQ(BST_UNCHECKED, ::SendMessageA(::GetDlgItem(h, IDC_OPEN_MANUAL), BM_GETCHECK, 0, 0));
        EXPECT_EQ(::GetDlgItem(h, IDOK), ::GetFocus());
        // The answer carries the default button's id in the low word and DC_HASDEFID in the high
        // word.
        EXPECT_EQ(MAKELRESULT(IDOK, DC_HASDEFID), ::SendMessageA(h, DM_GETDEFID, 0, 0));
        EXPECT_TRUE(::GetWindowLongA(::GetDlgItem(h, IDOK), GWL_STYLE) & BS_DEFPUSHBUTTON);
    };
    dlg.Run();
}

TEST(UpdateDialog, MainWindowPointerIsClearedWhenTheDialogGoes)
{
    CWinApp app;
    {
        CTestDlg dlg;
        app.m_pMainWnd = &dlg;
        dlg.Run();
        // Checked while dlg still exists, so the end of the window must have cleared the pointer,
        // not the destructor.
        EXPECT_EQ(nullptr, app.m_pMainWnd);
    }
    {
        // A dialog whose window never exists must not leave the pointer behind either.
        CTestDlg never;
        // Run is not called for this one, which leaves its destruction at the end of the block as
        // the moment to clear the pointer.
        app.m_pMainWnd = &never;
    }
    EXPECT_EQ(nullptr, app.m_pMainWnd);
}
