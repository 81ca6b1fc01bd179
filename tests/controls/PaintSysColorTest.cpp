// After a change of the system colours the browse button's frame, face and
// caption follow at the next paint; the glyph colours stay as they are.
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>

#include "ExpectedButton.h"
#include "PaintProbe.h"

namespace {

const int kIndexes[] = { COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNTEXT, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT };
// Entry i replaces the colour of kIndexes[i], so both arrays must keep the same order:
// COLOR_BTNSHADOW becomes RGB(90, 30, 30). The tests below repeat some of these values as
// literals, which must change along with them.
const COLORREF kChanged[] = { RGB(200, 220, 240), RGB(90, 30, 30), RGB(20, 120, 20),
                              RGB(250, 240, 200), RGB(10, 10, 80), RGB(230, 200, 250) };
const int kCount = static_cast<int>(std::size(kIndexes));

// Wine keeps system colours in the prefix's registry: put them back whatever happens.
class CSysColorsChange {
public:
    CSysColorsChange()
    {
        // The old colours must be saved before SetSysColors, or the destructor would put the
        // changed ones back.
        for (int i = 0; i < kCount; ++i)
            m_saved[i] = ::GetSysColor(kIndexes[i]);
        m_bChanged = ::SetSysColors(kCount, kIndexes, kChanged) != FALSE;
    }
    // Runs also when a failed ASSERT leaves the test early.
    ~CSysColorsChange() { ::SetSysColors(kCount, kIndexes, m_saved); }
    // A copy would restore the colours a second time when it is destroyed, perhaps in the middle
    // of another change.
    CSysColorsChange(const CSysColorsChange&) = delete;
    CSysColorsChange& operator=(const CSysColorsChange&) = delete;
    bool Changed() const { return m_bChanged; }

private:
    COLORREF m_saved[std::size(kIndexes)] = {};
    bool m_bChanged = false;
};

const EDGE_PAIR kRaisedOuter = { COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW };
const EDGE_PAIR kRaisedInner = { COLOR_3DLIGHT, COLOR_BTNSHADOW };
const EDGE_PAIR kPressedOuter = { COLOR_3DDKSHADOW, COLOR_3DDKSHADOW };
const EDGE_PAIR kPressedInner = { COLOR_BTNSHADOW, COLOR_BTNSHADOW };

struct SysColorCase {
    const char* pszName;
    bool bPressed;
    bool bDisabled;
};
std::ostream& operator<<(std::ostream& os, const SysColorCase& c) { return os << c.pszName; }

constexpr SysColorCase kSysColorCases[] = {
    { "Raised", false, false },
    { "Pressed", true, false },
    { "Disabled", false, true },
};

class SysColors : public ::testing::TestWithParam<SysColorCase> {};

TEST_P(SysColors, FrameAndFaceFollowGlyphStays)
{
    const SysColorCase& c = GetParam();
    CPaintProbe probe;
    ASSERT_TRUE(probe.Create(100, 24, PFO_GLYPH_FACE | PFO_GLYPH_3));
    probe.SetState(c.bPressed, false);
    probe.Enable(!c.bDisabled);
    // The first paint uses the old colours, so a control that kept them from one paint to the next
    // would fail the comparison below.
    probe.Redraw();

    // Declared after the probe and so destroyed before it: the colours are back while the control
    // still exists.
    CSysColorsChange change;
    ASSERT_TRUE(change.Changed());
    probe.Redraw();

    // The expected picture has to be built after the change, because the edge pairs hold colour
    // indexes and not colours.
    CRect face = probe.FaceInButton();
    if (c.bPressed)
        face.OffsetRect(1, 1);
    const CPicture glyph = GlyphPicture(kFolderSearchMap, c.bDisabled);
    const CPicture expected = ExpectedButton({ 27, 24, c.bPressed ? kPressedOuter : kRaisedOuter,
                                               c.bPressed ? kPressedInner : kRaisedInner, face, &glyph });
    // Pixel (3, 12) lies inside the two edge columns 0 and 1, on plain face. The check stops the
    // test if the expected picture itself still has the old face colour.
    ASSERT_EQ(RGB(200, 220, 240), expected.At(3, 12));  // built with the new colours
    EXPECT_TRUE(SamePicture(expected, probe.CaptureButton()));
}

INSTANTIATE_TEST_SUITE_P(Paint, SysColors, ::testing::ValuesIn(kSysColorCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// The caption's colours are system colours too.
TEST(SysColorsCaption, CaptionFollows)
{
    const HFONT hFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // Each pass has its own probe and colour change. The change ends with the pass, so the second
    // pass again starts from the original colours.
    for (bool bDisabled : { false, true }) {
        SCOPED_TRACE(bDisabled ? "disabled" : "enabled");
        CPaintProbe probe;
        ASSERT_TRUE(probe.Subclass(150, 24, 0, "Browse", hFont));
        probe.Enable(!bDisabled);
        probe.Redraw();
        // Both must be read before the change; afterwards GetSysColor returns the new values, and
        // the last two checks would contradict the ones before them.
        const COLORREF oldFace = ::GetSysColor(COLOR_BTNFACE);
        const COLORREF oldInk = ::GetSysColor(bDisabled ? COLOR_BTNSHADOW : COLOR_BTNTEXT);

        CSysColorsChange change;
        ASSERT_TRUE(change.Changed());
        probe.Redraw();
        // The frame is cropped away because it uses the shadow and highlight colours too, and
        // would satisfy the disabled checks even with no caption drawn.
        const CPicture face = probe.CaptureButton().Crop(probe.FaceInButton());
        if (bDisabled) {
            EXPECT_TRUE(face.Contains(RGB(90, 30, 30)));     // shadow
            EXPECT_TRUE(face.Contains(RGB(250, 240, 200)));  // highlight copy
        } else {
            EXPECT_TRUE(face.Contains(RGB(20, 120, 20)));  // text
        }
        EXPECT_TRUE(face.Contains(RGB(200, 220, 240)));  // face
        // Finding the new colours is not enough: a single face pixel left in an old colour fails
        // here.
        EXPECT_FALSE(face.Contains(oldFace));
        EXPECT_FALSE(face.Contains(oldInk));
    }
}

}  // namespace
