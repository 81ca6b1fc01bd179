// Input repaints the browse button by itself: real pointer and keyboard input
// (and enabling) change the state, and the pixels on the window are read back
// without any redraw forced by the test.
#include <gtest/gtest.h>

#include "ExpectedButton.h"
#include "controls/BrowseTestDlg.h"
#include "controls/BrowseTestIds.h"
#include "controls/UiDriver.h"

namespace {

const EDGE_PAIR kNone = { NO_EDGE, NO_EDGE };
const EDGE_PAIR kFlatHover = { COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW };
const EDGE_PAIR kFlatPressed = { COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT };

// A flat button shows every state change: no frame at rest, a raised edge
// under the pointer, a sunken edge and moved content while pressed.
void PrepareFlatControl(CBrowseTestDlg& dlg)
{
    CTestBrowseCtrl& b = dlg.m_browse;
    b.SetOptions(PFO_GLYPH_FACE | PFO_GLYPH_1 | PFO_FLAT_FRAME | PFO_PICK_FOLDER);
    char windows[MAX_PATH] = "";
    ::GetWindowsDirectoryA(windows, MAX_PATH);
    b.SetPath(windows);
}

class CButtonLooks {
public:
    CButtonLooks(const CUiDriver& d, CTestBrowseCtrl& b) : m_d(d), m_b(b)
    {
        d.OnUi([&] {
            m_rcButton = b.m_rcButton;
            m_rcFace = b.m_rcFace;
        });
        ::OffsetRect(&m_rcFace, -m_rcButton.left, -m_rcButton.top);
        m_enabled = GlyphPicture(kOpenFolderMap, false);
        m_disabled = GlyphPicture(kOpenFolderMap, true);
    }

    CPicture Expected(const EDGE_PAIR& outer, bool bPressed, bool bDisabled) const
    {
        RECT face = m_rcFace;
        if (bPressed)
            ::OffsetRect(&face, 1, 1);
        return ExpectedButton({ m_rcButton.right - m_rcButton.left, m_rcButton.bottom - m_rcButton.top, outer, kNone,
                                face, bDisabled ? &m_disabled : &m_enabled });
    }
    // What the window shows now, read on the dialog's thread between messages.
    CPicture Shown() const
    {
        return m_d.Get([&] { return CPicture::FromWindow(m_b, m_rcButton); });
    }
    // Waits (a few hover ticks at most) until the window shows the picture.
    ::testing::AssertionResult Shows(const CPicture& expected) const
    {
        for (int i = 0; i < 50; ++i) {
            if (Shown() == expected)
                return ::testing::AssertionSuccess();
            ::Sleep(10);
        }
        return SamePicture(expected, Shown());
    }

private:
    const CUiDriver& m_d;
    CTestBrowseCtrl& m_b;
    RECT m_rcButton = {};
    RECT m_rcFace = {};
    CPicture m_enabled;
    CPicture m_disabled;
};

TEST(PaintOnInput, PointerHoverAndPress)
{
    CBrowseTestDlg dlg;
    dlg.m_onInit = PrepareFlatControl;
    CTestBrowseCtrl& b = dlg.m_browse;
    RunWithDriver(dlg, [&](CUiDriver& d) {
        const CButtonLooks looks(d, b);
        const CPicture idle = looks.Expected(kNone, false, false);
        const CPicture hover = looks.Expected(kFlatHover, false, false);
        const CPicture pressed = looks.Expected(kFlatPressed, true, false);
        ASSERT_FALSE(idle == hover);
        ASSERT_FALSE(hover == pressed);

        const POINT inside = CenterOf(d.Get([&] { return b.ButtonOnScreen(); }));
        RECT whole;
        ::GetWindowRect(b, &whole);
        const POINT away = { whole.left + 20, whole.bottom + 20 };

        ASSERT_TRUE(d.MoveTo(away));
        EXPECT_TRUE(looks.Shows(idle)) << "at rest";
        ASSERT_TRUE(d.MoveTo(inside));
        ASSERT_TRUE(d.WaitFor([&] { return b.m_bHover != FALSE; }));
        EXPECT_TRUE(looks.Shows(hover)) << "hover start";
        ASSERT_TRUE(d.MoveTo(away));
        ASSERT_TRUE(d.WaitFor([&] { return b.m_bHover == FALSE; }));
        EXPECT_TRUE(looks.Shows(idle)) << "hover end";

        ASSERT_TRUE(d.MoveTo(inside));
        ASSERT_TRUE(d.WaitFor([&] { return b.m_bHover != FALSE; }));
        d.LeftDown();
        ASSERT_TRUE(d.WaitFor([&] { return b.m_bPressed != FALSE; }));
        EXPECT_TRUE(looks.Shows(pressed)) << "press";
        ASSERT_TRUE(d.MoveTo(away));
        ASSERT_TRUE(d.WaitFor([&] { return b.m_bPressed == FALSE; }));
        EXPECT_TRUE(looks.Shows(idle)) << "dragged out of the button";
        d.LeftUp();  // outside: no dialog
        ASSERT_TRUE(d.WaitFor([&] { return !b.HasCapture(); }));
        EXPECT_TRUE(looks.Shows(idle));
    });
}

TEST(PaintOnInput, SpacePressAndRelease)
{
    CBrowseTestDlg dlg;
    dlg.m_onInit = PrepareFlatControl;
    CTestBrowseCtrl& b = dlg.m_browse;
    RunWithDriver(dlg, [&](CUiDriver& d) {
        const CButtonLooks looks(d, b);
        RECT whole;
        ::GetWindowRect(b, &whole);
        ASSERT_TRUE(d.MoveTo({ whole.left + 20, whole.bottom + 20 }));  // no hover
        d.OnUi([&] {
            b.m_edit.SetFocus();
            b.SetFocus();  // from the edit box: the control keeps the focus
        });
        ASSERT_TRUE(d.WaitFor([&] { return ::GetFocus() == b.m_hWnd; }));
        EXPECT_TRUE(looks.Shows(looks.Expected(kNone, false, false)));

        d.KeyDown(VK_SPACE);
        ASSERT_TRUE(d.WaitFor([&] { return b.m_bPressed != FALSE; }));
        EXPECT_TRUE(looks.Shows(looks.Expected(kFlatPressed, true, false))) << "Space down";

        d.KeyUp(VK_SPACE);
        HWND folder = d.WaitForBrowseDialog();
        ASSERT_NE(nullptr, folder);
        // Drawn released before the dialog opened; the button does not change while it runs.
        EXPECT_TRUE(looks.Shows(looks.Expected(kNone, false, false))) << "Space up";
        CUiDriver::PressButton(folder, IDCANCEL);
        ASSERT_TRUE(d.WaitGone(folder));
    });
}

TEST(PaintOnInput, DisableAndEnable)
{
    CBrowseTestDlg dlg;
    dlg.m_onInit = PrepareFlatControl;
    CTestBrowseCtrl& b = dlg.m_browse;
    RunWithDriver(dlg, [&](CUiDriver& d) {
        const CButtonLooks looks(d, b);
        RECT whole;
        ::GetWindowRect(b, &whole);
        ASSERT_TRUE(d.MoveTo({ whole.left + 20, whole.bottom + 20 }));
        EXPECT_TRUE(looks.Shows(looks.Expected(kNone, false, false)));
        d.OnUi([&] { b.EnableWindow(FALSE); });
        EXPECT_TRUE(looks.Shows(looks.Expected(kNone, false, true))) << "disabled";
        d.OnUi([&] { b.EnableWindow(TRUE); });
        EXPECT_TRUE(looks.Shows(looks.Expected(kNone, false, false))) << "enabled again";
    });
}

}  // namespace
