// The glyphs of the browse button, read back pixel by pixel from a live
// control and compared with their pixel maps.
#include <gtest/gtest.h>

#include <ostream>

#include "ExpectedButton.h"
#include "GlyphMaps.h"
#include "PaintProbe.h"

namespace {

const EDGE_PAIR kRaisedOuter = { COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW };
const EDGE_PAIR kRaisedInner = { COLOR_3DLIGHT, COLOR_BTNSHADOW };
const EDGE_PAIR kPressedOuter = { COLOR_3DDKSHADOW, COLOR_3DDKSHADOW };
const EDGE_PAIR kPressedInner = { COLOR_BTNSHADOW, COLOR_BTNSHADOW };

const DWORD kGlyph1 = PFO_GLYPH_FACE | PFO_GLYPH_1;
const DWORD kGlyph2 = PFO_GLYPH_FACE | PFO_GLYPH_2;
const DWORD kGlyph3 = PFO_GLYPH_FACE | PFO_GLYPH_3;

struct GlyphCase {
    const char* pszName;
    DWORD dwOptions;
    const GLYPH_MAP_ROW* pMap;
    bool bDisabled;
    int nScreenSlot;  // where on the screen this case shows its window, apart from the others
};
std::ostream& operator<<(std::ostream& os, const GlyphCase& c) { return os << c.pszName; }

constexpr GlyphCase kGlyphCases[] = {
    { "OpenFolder", kGlyph1, kOpenFolderMap, false, 0 },
    { "OpenFolderDisabled", kGlyph1, kOpenFolderMap, true, 1 },
    { "Folder", kGlyph2, kFolderMap, false, 2 },
    { "FolderDisabled", kGlyph2, kFolderMap, true, 3 },
    { "FolderSearch", kGlyph3, kFolderSearchMap, false, 4 },
    { "FolderSearchDisabled", kGlyph3, kFolderSearchMap, true, 5 },
};

class GlyphMap : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphMap, EveryPixelOfTheFaceMatchesTheMap)
{
    const GlyphCase& c = GetParam();
    CPaintProbe probe;
    ASSERT_TRUE(probe.Create(100, 20, c.dwOptions));
    probe.Enable(!c.bDisabled);
    probe.Redraw();

    CPicture button = probe.CaptureButton();
    button.SaveBmp(ScreenshotPath(c.pszName));
    const CRect face = probe.FaceInButton();
    ASSERT_EQ(16, face.Width());
    ASSERT_EQ(16, face.Height());
    EXPECT_TRUE(SamePicture(GlyphPicture(c.pMap, c.bDisabled), button.Crop(face)));
    // The frame stays the same when the control is disabled.
    const CPicture glyph = GlyphPicture(c.pMap, c.bDisabled);
    EXPECT_TRUE(SamePicture(ExpectedButton({ 27, 20, kRaisedOuter, kRaisedInner, face, &glyph }), button));

    // The screen shows the same pixels as the window's own DC. Tests run side
    // by side, and their windows would cover one another on the screen: this
    // case moves its window to a place of its own, below every other test's.
    probe.MoveTopWindow(40 + 130 * c.nScreenSlot, 880, 120, 40);
    RECT onScreen = probe.ButtonRect();
    probe.m_ctrl.ClientToScreen(&onScreen);
    for (int i = 0; i < 20 && !(CPicture::FromWindow(nullptr, onScreen) == button); ++i)
        ::Sleep(50);  // the X server shows the moved window a moment later
    EXPECT_TRUE(SamePicture(button, CPicture::FromWindow(nullptr, onScreen)));
}

INSTANTIATE_TEST_SUITE_P(Paint, GlyphMap, ::testing::ValuesIn(kGlyphCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Which content the options choose; no map: the face colour only.
struct ChoiceCase {
    const char* pszName;
    DWORD dwOptions;
    const GLYPH_MAP_ROW* pMap;
};
std::ostream& operator<<(std::ostream& os, const ChoiceCase& c) { return os << c.pszName; }

constexpr ChoiceCase kChoiceCases[] = {
    { "DefaultOptions", PFO_GLYPH_FACE | PFO_GLYPH_1, kOpenFolderMap },
    { "AllThreeBits", PFO_GLYPH_FACE | PFO_GLYPH_1 | PFO_GLYPH_2 | PFO_GLYPH_3, kOpenFolderMap },
    { "FirstOverThird", PFO_GLYPH_FACE | PFO_GLYPH_1 | PFO_GLYPH_3, kOpenFolderMap },
    { "SecondOverThird", PFO_GLYPH_FACE | PFO_GLYPH_2 | PFO_GLYPH_3, kFolderMap },
    { "NoGlyphBit", PFO_GLYPH_FACE, nullptr },
    { "NoGlyphBitWithOtherOptions", PFO_GLYPH_FACE | PFO_EDITABLE | PFO_PICK_FOLDER, nullptr },
};

class GlyphChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(GlyphChoice, FirstGlyphBitInOrderWins)
{
    const ChoiceCase& c = GetParam();
    CPaintProbe probe;
    ASSERT_TRUE(probe.Create(100, 20, c.dwOptions));
    probe.Redraw();

    const CPicture glyph = c.pMap ? GlyphPicture(c.pMap, false) : CPicture();
    const EXPECTED_BUTTON look = { 27, 20, kRaisedOuter, kRaisedInner, probe.FaceInButton(), c.pMap ? &glyph : nullptr };
    EXPECT_TRUE(SamePicture(ExpectedButton(look), probe.CaptureButton()));
}

INSTANTIATE_TEST_SUITE_P(Paint, GlyphChoice, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Controls too small for the glyph: its upper left part, cut at the face
// rectangle's right and bottom edges.
struct CutCase {
    const char* pszName;
    int cx;
    int cy;
    bool bPressed;
    RECT rcFace;  // in the button, before the pressed offset
};
std::ostream& operator<<(std::ostream& os, const CutCase& c) { return os << c.pszName; }

constexpr CutCase kCutCases[] = {
    { "Narrow", 18, 30, false, { 2, 7, 16, 23 } },
    { "Low", 60, 15, false, { 5, 2, 21, 13 } },
    { "NarrowAndLow", 12, 12, false, { 2, 2, 10, 10 } },
    // No room inside the edges: an empty face rectangle, no glyph at all.
    { "NoRoom", 3, 3, false, { 2, 2, 1, 1 } },
    { "NoRoomPressed", 3, 3, true, { 2, 2, 1, 1 } },
    // The moved content covers the inner edge pair's right column and bottom row.
    { "PressedFillingTheInnerArea", 18, 18, true, { 2, 2, 16, 16 } },
};

class GlyphCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(GlyphCut, ShowsTheUpperLeftPartOfTheGlyph)
{
    const CutCase& c = GetParam();
    CPaintProbe probe;
    ASSERT_TRUE(probe.Create(c.cx, c.cy, kGlyph1));
    probe.SetState(c.bPressed, false);
    probe.Redraw();

    CRect face = probe.FaceInButton();
    ASSERT_EQ(CRect(c.rcFace), face);
    if (c.bPressed)
        face.OffsetRect(1, 1);
    const CPicture glyph = GlyphPicture(kOpenFolderMap, false);
    const CRect button = probe.ButtonRect();
    const EXPECTED_BUTTON look = { button.Width(), button.Height(), c.bPressed ? kPressedOuter : kRaisedOuter,
                                   c.bPressed ? kPressedInner : kRaisedInner, face, &glyph };
    EXPECT_TRUE(SamePicture(ExpectedButton(look), probe.CaptureButton()));
}

INSTANTIATE_TEST_SUITE_P(Paint, GlyphCut, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

}  // namespace
