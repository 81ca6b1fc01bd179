// The caption of the browse button in text mode: centred in the face
// rectangle, in the control's font, embossed and cut when disabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "ExpectedButton.h"
#include "PaintProbe.h"

namespace {

const EDGE_PAIR kRaisedOuter = { COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW };
const EDGE_PAIR kRaisedInner = { COLOR_3DLIGHT, COLOR_BTNSHADOW };
const EDGE_PAIR kPressedOuter = { COLOR_3DDKSHADOW, COLOR_3DDKSHADOW };
const EDGE_PAIR kPressedInner = { COLOR_BTNSHADOW, COLOR_BTNSHADOW };

struct ScreenDc {
    HDC hDC = ::GetDC(nullptr);
    ~ScreenDc() { ::ReleaseDC(nullptr, hDC); }
};

SIZE TextSize(HFONT hFont, const std::string& text)
{
    ScreenDc screen;
    HGDIOBJ hOld = ::SelectObject(screen.hDC, hFont);
    SIZE size = {};
    ::GetTextExtentPoint32A(screen.hDC, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(screen.hDC, hOld);
    return size;
}

// The caption as the control should draw it, in a screen-format bitmap of
// cx x cy pixels filled with the face colour.
CPicture RenderCaption(HFONT hFont, const std::string& text, int cx, int cy, bool bDisabled)
{
    ScreenDc screen;
    std::unique_ptr<void, decltype(&::DeleteObject)> bitmap(::CreateCompatibleBitmap(screen.hDC, cx, cy), &::DeleteObject);
    HDC hDC = ::CreateCompatibleDC(screen.hDC);
    HGDIOBJ hOldBitmap = ::SelectObject(hDC, bitmap.get());
    HGDIOBJ hOldFont = ::SelectObject(hDC, hFont);
    RECT rc = { 0, 0, cx, cy };
    ::SetBkColor(hDC, ::GetSysColor(COLOR_BTNFACE));
    ::ExtTextOutA(hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    ::SetBkMode(hDC, TRANSPARENT);
    const int n = static_cast<int>(text.size());
    if (bDisabled) {
        ::SetTextColor(hDC, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        ::TextOutA(hDC, 1, 1, text.c_str(), n);
        ::SetTextColor(hDC, ::GetSysColor(COLOR_BTNSHADOW));
    } else {
        ::SetTextColor(hDC, ::GetSysColor(COLOR_BTNTEXT));
    }
    ::TextOutA(hDC, 0, 0, text.c_str(), n);
    ::SelectObject(hDC, hOldFont);
    ::SelectObject(hDC, hOldBitmap);
    ::DeleteDC(hDC);
    return CPicture::FromBitmap(static_cast<HBITMAP>(bitmap.get()), cx, cy);
}

struct CaptionCase {
    const char* pszName;
    const char* pszCaption;
    bool bDisabled;
    bool bPressed;
};
std::ostream& operator<<(std::ostream& os, const CaptionCase& c) { return os << c.pszName; }

constexpr CaptionCase kCaptionCases[] = {
    { "Enabled", "Browse", false, false },
    { "Disabled", "Browse", true, false },
    { "Pressed", "Browse", false, true },
    { "DisabledPressed", "Browse", true, true },
    { "DisabledCutAtRightAndBottom", "Browse_", true, false },
    { "AmpersandIsACharacter", "&Browse", false, false },
};

class Caption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(Caption, CentredInTheControlsFont)
{
    const CaptionCase& c = GetParam();
    const HFONT hFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    const int cx = 150, cy = 24;
    CPaintProbe probe;
    ASSERT_TRUE(probe.Subclass(cx, cy, 0, c.pszCaption, hFont));
    probe.Enable(!c.bDisabled);
    probe.SetState(c.bPressed, false);
    probe.Redraw();

    // The face rectangle: the text's extent, centred in the button less 2.
    const SIZE text = TextSize(hFont, c.pszCaption);
    const int bw = std::max<int>(text.cx, 16) + 11;
    ASSERT_EQ(CRect(cx - bw, 0, cx, cy), probe.ButtonRect());
    CRect face(2 + (bw - 4 - text.cx) / 2, 2 + (cy - 4 - text.cy) / 2, 0, 0);
    face.right = face.left + text.cx;
    face.bottom = face.top + text.cy;
    ASSERT_EQ(face, probe.FaceInButton());

    if (c.bPressed)
        face.OffsetRect(1, 1);
    const CPicture caption = RenderCaption(hFont, c.pszCaption, text.cx, text.cy, c.bDisabled);
    const CPicture expected = ExpectedButton({ bw, cy, c.bPressed ? kPressedOuter : kRaisedOuter,
                                               c.bPressed ? kPressedInner : kRaisedInner, face, &caption });
    const CPicture actual = probe.CaptureButton();
    EXPECT_TRUE(SamePicture(expected, actual));
    if (!c.bPressed)
        actual.SaveBmp(ScreenshotPath(std::string("Caption") + c.pszName));
}

INSTANTIATE_TEST_SUITE_P(Paint, Caption, ::testing::ValuesIn(kCaptionCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// The comparisons above can tell the fonts apart and see the cut.
TEST(CaptionReference, FontAndCutMakeADifference)
{
    const HFONT hGui = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    const HFONT hSystem = static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
    const SIZE text = TextSize(hGui, "Browse");
    EXPECT_FALSE(RenderCaption(hGui, "Browse", text.cx, text.cy, false) ==
                 RenderCaption(hSystem, "Browse", text.cx, text.cy, false));

    // Uncut, the highlight copy of "Browse_" reaches into the column and the
    // row beyond the face, which the control's face buffer cuts off.
    const SIZE line = TextSize(hGui, "Browse_");
    const CPicture uncut = RenderCaption(hGui, "Browse_", line.cx + 1, line.cy + 1, true);
    const CPicture face(line.cx + 1, line.cy + 1, ::GetSysColor(COLOR_BTNFACE));
    const CRect column(line.cx, 0, line.cx + 1, line.cy + 1);
    const CRect row(0, line.cy, line.cx + 1, line.cy + 1);
    EXPECT_FALSE(uncut.Crop(column) == face.Crop(column));
    EXPECT_FALSE(uncut.Crop(row) == face.Crop(row));
}

// Text mode without a caption: the frame and the face colour only.
TEST(CaptionEmpty, FrameOnly)
{
    CPaintProbe probe;
    ASSERT_TRUE(probe.Create(100, 24, 0));
    probe.Redraw();
    const CRect button = probe.ButtonRect();
    EXPECT_TRUE(SamePicture(ExpectedButton({ button.Width(), button.Height(), kRaisedOuter, kRaisedInner, CRect(), nullptr }),
                            probe.CaptureButton()));
}

// Without a font of its own the control measures and draws with the default one.
TEST(CaptionDefaultFont, CreatedControlUsesTheDefaultFont)
{
    CPaintProbe probe;
    ASSERT_TRUE(probe.Create(100, 24, 0, "Browse"));
    probe.Redraw();
    const HFONT hSystem = static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
    const CRect face = probe.FaceInButton();
    const CPicture caption = RenderCaption(hSystem, "Browse", face.Width(), face.Height(), false);
    const CRect button = probe.ButtonRect();
    EXPECT_TRUE(SamePicture(ExpectedButton({ button.Width(), button.Height(), kRaisedOuter, kRaisedInner, face, &caption }),
                            probe.CaptureButton()));
}

}  // namespace
