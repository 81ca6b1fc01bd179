// The division of the browse control into button, face and edit box, and what
// follows a resize or a change of the enabled state.
#include <gtest/gtest.h>

#include <algorithm>

#include "controls/HostWnd.h"
#include "controls/TestBrowseCtrl.h"

namespace {

// Creates browse controls on a plain host window and compares the rectangles they compute with
// expected ones, as text made by Str so that a failure shows the coordinates. Controls come into
// being in two ways, through Create or by subclassing a button made by MakeButton as a dialog
// template would. Rectangles are in the control's client coordinates, and EditOnControl converts
// the real edit window to the same system, so the stored layout and the actual placement can be
// compared. The later tests change the size or the enabled state and check what the edit box does.
std::string Str(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

#define EXPECT_RECT(expected, actual) EXPECT_EQ(Str(expected), Str(actual)) << #actual

// GetWindowRect gives screen coordinates; mapping both corners into the control makes the result
// comparable with m_rcEdit.
RECT EditOnControl(const CTestBrowseCtrl& ctrl)
{
    RECT rc;
    ::GetWindowRect(ctrl.m_edit, &rc);
    ::MapWindowPoints(nullptr, ctrl, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

struct CLayoutCase {
    const char* name;
    DWORD options;
    int cx, cy;
    RECT button, face, edit;
};

std::ostream& operator<<(std::ostream& os, const CLayoutCase& c) { return os << c.name; }

// With a glyph the button is 27 wide: 16 for the glyph plus 11. At 100x20 it starts at 100 - 27 =
// 73; inside a 2-pixel border 23 pixels remain, so the glyph starts at 73 + 2 + (23 - 16) / 2 =
// 78. A control of 27 or less is all button and the edit box gets width 0. At a height of 12 just
// 8 rows remain inside the border, so the face is cut to 2..10.
constexpr CLayoutCase kLayoutCases[] = {
    { "GlyphTrailing100x20", 0x0A, 100, 20, { 73, 0, 100, 20 }, { 78, 2, 94, 18 }, { 0, 0, 73, 20 } },
    { "GlyphLeading100x20", 0x0B, 100, 20, { 0, 0, 27, 20 }, { 5, 2, 21, 18 }, { 27, 0, 100, 20 } },
    { "GlyphExactly27Wide", 0x0A, 27, 20, { 0, 0, 27, 20 }, { 5, 2, 21, 18 }, { 0, 0, 0, 20 } },
    { "GlyphNarrowAndLow", 0x0A, 20, 12, { 0, 0, 20, 12 }, { 2, 2, 18, 10 }, { 0, 0, 0, 12 } },
    { "GlyphTall", 0x0A, 60, 40, { 33, 0, 60, 40 }, { 38, 12, 54, 28 }, { 0, 0, 33, 40 } },
};

class BrowseCtrlLayout : public ::testing::TestWithParam<CLayoutCase> {};

TEST_P(BrowseCtrlLayout, RectanglesAndEditBoxPlacement)
{
    const CLayoutCase& c = GetParam();
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    CTestBrowseCtrl ctrl;
    const RECT rc = { 10, 10, 10 + c.cx, 10 + c.cy };
    ASSERT_TRUE(ctrl.Create(rc, &host, 5, c.options, 0));
    EXPECT_RECT(c.button, ctrl.m_rcButton);
    EXPECT_RECT(c.face, ctrl.m_rcFace);
    EXPECT_RECT(c.edit, ctrl.m_rcEdit);
    // m_rcEdit alone would not show whether the edit window was really moved there.
    EXPECT_RECT(c.edit, EditOnControl(ctrl));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowseCtrlLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A push button as a dialog template makes it: caption text and a font.
HWND MakeButton(HWND hParent, const char* caption, DWORD style, const RECT& rc, HFONT font)
{
    // For a child window the menu argument carries the control ID, here 9.
    HWND h = ::CreateWindowExA(0, "BUTTON", caption, style, rc.left, rc.top, rc.right - rc.left,
                               rc.bottom - rc.top, hParent, reinterpret_cast<HMENU>(9), nullptr, nullptr);
    ::SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return h;
}

TEST(BrowseCtrlLayoutCaption, ButtonFitsTheTemplateCaption)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop(400, 120));
    HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    const RECT rc = { 10, 10, 310, 32 };
    HWND h = MakeButton(host, "Browse", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rc, font);
    CTestBrowseCtrl ctrl;
    // Set before the window is attached, when the value is just stored, so that the layout made on
    // subclassing already goes by the caption.
    ctrl.SetOptions(0);  // caption mode
    ASSERT_TRUE(ctrl.SubclassWindow(h));

    // Measures the caption independently of the control, with the same font. The old font is
    // selected back before the DC is released.
    HDC dc = ::GetDC(h);
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE text;
    ::GetTextExtentPoint32A(dc, "Browse", 6, &text);
    ::SelectObject(dc, old);
    ::ReleaseDC(h, dc);

    EXPECT_STREQ("Browse", ctrl.m_strCaption);
    // The control takes the caption over into m_strCaption and empties the window text.
    EXPECT_STREQ("", ctrl.GetWindowText());
    // A text 40 wide gives a button of 40 + 11 = 51, from 249 to 300; a text narrower than 16 is
    // counted as 16.
    const int bw = std::max<int>(text.cx, 16) + 11;
    const RECT button = { 300 - bw, 0, 300, 22 };
    EXPECT_RECT(button, ctrl.m_rcButton);
    EXPECT_EQ(text.cx, ctrl.m_rcFace.right - ctrl.m_rcFace.left);
    EXPECT_EQ(text.cy, ctrl.m_rcFace.bottom - ctrl.m_rcFace.top);
    // 2 pixels of border on either side. For the 40-wide text 47 remain, and the face starts at
    // 249 + 2 + (47 - 40) / 2 = 254, rounded down as integer division does.
    const int innerW = bw - 4;
    EXPECT_EQ(button.left + 2 + (innerW - text.cx) / 2, ctrl.m_rcFace.left) << "centred across";
    const RECT edit = { 0, 0, 300 - bw, 22 };
    EXPECT_RECT(edit, ctrl.m_rcEdit);
}

TEST(BrowseCtrlResize, EditBoxFollowsButTheToolStays)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop(400, 120));
    CTestBrowseCtrl ctrl;
    ASSERT_TRUE(ctrl.Create({ 10, 10, 110, 30 }, &host, 5, 0x0A, 0));
    // Copied before the move, because the layout that follows overwrites m_rcButton.
    const RECT before = ctrl.m_rcButton;

    // The new size is 200 by 26, so the button moves to 200 - 27 = 173 and keeps its width.
    ctrl.MoveWindow({ 20, 15, 220, 41 });

    const RECT button = { 173, 0, 200, 26 };
    const RECT edit = { 0, 0, 173, 26 };
    EXPECT_RECT(button, ctrl.m_rcButton);
    EXPECT_RECT(edit, ctrl.m_rcEdit);
    EXPECT_RECT(edit, EditOnControl(ctrl));

    char text[64] = "";
    TOOLINFOA ti = {};
    // This is the structure's size without its last, later added member, which older versions of
    // the common controls also accept. The window and the ID below are what identify the tool.
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.hwnd = ctrl;
    ti.uId = BROWSE_TOOL_ID;
    ti.lpszText = text;
    ASSERT_TRUE(ctrl.m_tooltip.SendMessage(TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&ti)));
    // The tooltip keeps the button's first rectangle: a resize does not move the tool.
    EXPECT_RECT(before, ti.rect);
    EXPECT_STREQ("Browse", text);
}

TEST(BrowseCtrlEnable, DisablingTheControlDisablesTheEditBox)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    CTestBrowseCtrl ctrl;
    ASSERT_TRUE(ctrl.Create({ 10, 10, 210, 30 }, &host, 5, 0x4A, 0));
    ASSERT_TRUE(ctrl.m_edit.IsWindowEnabled());
    ctrl.EnableWindow(FALSE);
    EXPECT_FALSE(ctrl.m_edit.IsWindowEnabled());
    ctrl.EnableWindow(TRUE);
    EXPECT_TRUE(ctrl.m_edit.IsWindowEnabled());
}

TEST(BrowseCtrlEnable, ControlMadeDisabledGetsADisabledEditBox)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    // WS_DISABLED is there from the start, so no change of state happens after subclassing that
    // could tell the control; it has to look at its own state when it makes the edit box.
    HWND h = MakeButton(host, "Browse", WS_CHILD | WS_VISIBLE | WS_DISABLED, { 10, 10, 210, 30 },
                        static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
    CTestBrowseCtrl ctrl;
    ASSERT_TRUE(ctrl.SubclassWindow(h));
    ASSERT_NE(nullptr, ctrl.m_edit.m_hWnd);
    EXPECT_FALSE(ctrl.m_edit.IsWindowEnabled());
    // Made again by SetOptions, it is still disabled.
    ctrl.SetOptions(0x4A);
    EXPECT_FALSE(ctrl.m_edit.IsWindowEnabled());
    // Disabled and read-only are separate: 0x4A makes the field editable, yet it stays disabled
    // along with its control.
    EXPECT_FALSE(ctrl.m_edit.GetStyle() & ES_READONLY);
}

}  // namespace
