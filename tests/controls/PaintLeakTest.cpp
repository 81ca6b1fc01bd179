// Every GDI object that a paint makes is gone when the paint returns, counted
// by the framework (GetGuiResources reports nothing under Wine).
#include <gtest/gtest.h>

#include <ostream>

#include "PaintProbe.h"
#include "framework/GdiObjectCount.h"

namespace {

struct PaintObjectsCase {
    const char* pszName;
    DWORD dwOptions;
    const char* pszCaption;
    bool bDisabled;
    // One number serves for both the objects created and the rise of the peak, so a paint that
    // deleted one object before making the next would fail the peak check.
    long nObjects;  // made, and alive at once, in one paint
};
std::ostream& operator<<(std::ostream& os, const PaintObjectsCase& c) { return os << c.pszName; }

// A memory DC and a bitmap for any content, plus one pen per colour of a glyph.
constexpr PaintObjectsCase kPaintObjectsCases[] = {
    { "OpenFolder", PFO_GLYPH_FACE | PFO_GLYPH_1, nullptr, false, 2 + 4 },
    { "Folder", PFO_GLYPH_FACE | PFO_GLYPH_2, nullptr, false, 2 + 5 },
    { "FolderSearch", PFO_GLYPH_FACE | PFO_GLYPH_3, nullptr, false, 2 + 9 },
    { "FolderSearchDisabled", PFO_GLYPH_FACE | PFO_GLYPH_3, nullptr, true, 2 + 9 },
    { "Caption", 0, "Browse", false, 2 },
    { "CaptionDisabled", 0, "Browse", true, 2 },
    { "EmptyCaption", 0, nullptr, false, 0 },
    { "NoGlyphBit", PFO_GLYPH_FACE, nullptr, false, 0 },
};

class PaintObjects : public ::testing::TestWithParam<PaintObjectsCase> {};

TEST_P(PaintObjects, MadeAndReleasedWithinThePaint)
{
    const PaintObjectsCase& c = GetParam();
    CPaintProbe probe;
    ASSERT_TRUE(probe.Create(100, 24, c.dwOptions, c.pszCaption));
    probe.Enable(!c.bDisabled);
    // The starting counts are read after the control is created and enabled, so objects made by
    // those steps do not enter the result.
    const long nLive = CGdiObjectCount::GetLive();
    const long nCreated = CGdiObjectCount::GetCreated();
    const long nFailed = CGdiObjectCount::GetFailedDeletes();
    // The peak has to start again here, or a higher one from earlier work could hide what this
    // paint holds.
    CGdiObjectCount::ResetPeak();

    probe.Redraw();
    // For FolderSearch the created count and the peak each rise by 2 + 9 = 11, while the live
    // count ends where it began.
    EXPECT_EQ(nCreated + c.nObjects, CGdiObjectCount::GetCreated());
    EXPECT_EQ(nLive + c.nObjects, CGdiObjectCount::GetPeak());
    EXPECT_EQ(nLive, CGdiObjectCount::GetLive());
    EXPECT_EQ(nFailed, CGdiObjectCount::GetFailedDeletes()) << "every deletion succeeded";
}

INSTANTIATE_TEST_SUITE_P(Paint, PaintObjects, ::testing::ValuesIn(kPaintObjectsCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST(PaintLeak, TenThousandPaintsLeaveTheCountWhereItWas)
{
    CPaintProbe probe;
    // This glyph needs the most objects per paint of the cases above, 11.
    ASSERT_TRUE(probe.Create(100, 24, PFO_GLYPH_FACE | PFO_GLYPH_3));
    const long nLive = CGdiObjectCount::GetLive();
    const long nCreated = CGdiObjectCount::GetCreated();
    const long nFailed = CGdiObjectCount::GetFailedDeletes();

    const int nPaints = 10000;
    for (int i = 0; i < nPaints; ++i) {
        // The two low bits of i run through all four states: 0 is idle, 1 pressed, 2 hover, 3
        // both. Each state is painted 2500 times.
        probe.SetState((i & 1) != 0, (i & 2) != 0);
        probe.Redraw();
    }
    EXPECT_EQ(nLive, CGdiObjectCount::GetLive());
    // The total must be exactly 110000, so pressing and hover may not change the number of objects
    // per paint. It also proves that the loop really painted, which an unchanged live count alone
    // would not.
    EXPECT_EQ(nCreated + nPaints * 11L, CGdiObjectCount::GetCreated());
    EXPECT_EQ(nFailed, CGdiObjectCount::GetFailedDeletes()) << "every deletion succeeded";
}

}  // namespace
