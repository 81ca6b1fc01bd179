// The frame of the browse button for each style and state, every pixel of the
// button compared, and the content moved by (1, 1) while pressed.
#include <gtest/gtest.h>

#include <ostream>

#include "ExpectedButton.h"
#include "PaintProbe.h"

namespace {

const EDGE_PAIR kNone = { NO_EDGE, NO_EDGE };

// A case names its two edge pairs by system colour index, not by colour, so they are looked up
// when the test runs. NO_EDGE as the first index marks a pair that is not drawn.
struct FrameCase {
    const char* pszName;
    DWORD dwStyle;  // 0 or PFO_FLAT_FRAME
    bool bPressed;
    bool bHover;
    EDGE_PAIR outer;
    EDGE_PAIR inner;
};
// gtest prints a failing case through this operator; without it the message would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const FrameCase& c) { return os << c.pszName; }

// A raised frame has two pairs, a flat one at most the outer pair. Pressing outweighs hover: both
// pressed rows of a style hold the same colours.
constexpr FrameCase kFrameCases[] = {
    { "RaisedIdle", 0, false, false, { COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW }, { COLOR_3DLIGHT, COLOR_BTNSHADOW } },
    { "RaisedHover", 0, false, true, { COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW }, { COLOR_3DLIGHT, COLOR_BTNSHADOW } },
    { "RaisedPressed", 0, true, false, { COLOR_3DDKSHADOW, COLOR_3DDKSHADOW }, { COLOR_BTNSHADOW, COLOR_BTNSHADOW } },
    { "RaisedPressedHover", 0, true, true, { COLOR_3DDKSHADOW, COLOR_3DDKSHADOW }, { COLOR_BTNSHADOW, COLOR_BTNSHADOW } },
    { "FlatIdle", PFO_FLAT_FRAME, false, false, kNone, kNone },
    { "FlatHover", PFO_FLAT_FRAME, false, true, { COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW }, kNone },
    { "FlatPressed", PFO_FLAT_FRAME, true, false, { COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT }, kNone },
    { "FlatPressedHover", PFO_FLAT_FRAME, true, true, { COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT }, kNone },
};

class Frame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Frame, EdgesCornersAndContentPosition)
{
    const FrameCase& c = GetParam();
    CPaintProbe probe;
    ASSERT_TRUE(probe.Create(100, 24, PFO_GLYPH_FACE | PFO_GLYPH_2 | c.dwStyle));
    probe.SetState(c.bPressed, c.bHover);
    // SetState only writes the two fields, so the capture below would show the old state without
    // this redraw.
    probe.Redraw();

    // The control's face rectangle does not include the pressed offset, so the test moves its own
    // copy.
    CRect face = probe.FaceInButton();
    if (c.bPressed)
        face.OffsetRect(1, 1);
    const CPicture glyph = GlyphPicture(kFolderMap, false);
    const CPicture expected = ExpectedButton({ 27, 24, c.outer, c.inner, face, &glyph });
    const CPicture actual = probe.CaptureButton();
    EXPECT_TRUE(SamePicture(expected, actual));

    // The corners spelled out: top-right and bottom-left take the second colour.
    if (c.outer.nTopLeft != NO_EDGE) {
        // The button is 27 x 24, so its last column is 26 and its last row 23. In RaisedIdle, (0,
        // 0) is COLOR_BTNHIGHLIGHT and the other three corners are COLOR_3DDKSHADOW.
        EXPECT_EQ(::GetSysColor(c.outer.nTopLeft), actual.At(0, 0));
        EXPECT_EQ(::GetSysColor(c.outer.nBottomRight), actual.At(26, 0));
        EXPECT_EQ(::GetSysColor(c.outer.nBottomRight), actual.At(0, 23));
        EXPECT_EQ(::GetSysColor(c.outer.nBottomRight), actual.At(26, 23));
    }
    // The inner pair lies one pixel further in, from (1, 1) to (25, 22). All flat cases skip this
    // block.
    if (c.inner.nTopLeft != NO_EDGE) {
        EXPECT_EQ(::GetSysColor(c.inner.nTopLeft), actual.At(1, 1));
        EXPECT_EQ(::GetSysColor(c.inner.nBottomRight), actual.At(25, 1));
        EXPECT_EQ(::GetSysColor(c.inner.nBottomRight), actual.At(1, 22));
        EXPECT_EQ(::GetSysColor(c.inner.nBottomRight), actual.At(25, 22));
    }
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Paint, Frame, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// The glyph's first column (x 0) and row (y 1) land one pixel further right and
// down while pressed: the folder's left edge and its tab's top edge.
TEST(PaintPressed, ContentMovesOnePixelRightAndDown)
{
    CPaintProbe probe;
    ASSERT_TRUE(probe.Create(100, 24, PFO_GLYPH_FACE | PFO_GLYPH_2));
    const CRect face = probe.FaceInButton();
    const COLORREF grey = RGB(128, 128, 128);

    probe.Redraw();
    CPicture idle = probe.CaptureButton();
    EXPECT_EQ(grey, idle.At(face.left, face.top + 6));
    EXPECT_EQ(grey, idle.At(face.left + 3, face.top + 1));

    probe.SetState(true, false);
    probe.Redraw();
    CPicture pressed = probe.CaptureButton();
    // The column that the glyph has left must show the face colour again. The two grey pixels move
    // from (0, 6) to (1, 7) and from (3, 1) to (4, 2) within the face.
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), pressed.At(face.left, face.top + 6));
    EXPECT_EQ(grey, pressed.At(face.left + 1, face.top + 7));
    EXPECT_EQ(grey, pressed.At(face.left + 4, face.top + 2));
    // Both crops have the same size, as left, top, right and bottom all grow by one; SamePicture
    // fails on unequal sizes.
    EXPECT_TRUE(SamePicture(idle.Crop(face), pressed.Crop(CRect(face.left + 1, face.top + 1, face.right + 1, face.bottom + 1))));
}

}  // namespace
