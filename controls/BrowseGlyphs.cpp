/*
 * Holds the three folder pictures of the browse button as constant tables of pens and strokes,
 * with no bitmap resource. Each picture has its own namespace with an enum of pen indices, a pen
 * table and a stroke list, which Glyph ties together into one of the exported objects at the end.
 * CBrowseCtrl::DrawGlyph makes the pens, then draws the strokes in list order into a buffer, so a
 * later stroke covers an earlier one. Coordinates run from 0 to 15, to fit the 16 x 16 face that
 * RecalcLayout gives a glyph button.
 */
#include "controls/BrowseGlyphs.h"

#include <initializer_list>
#include <iterator>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kOlive = RGB(128, 128, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kSilver = RGB(192, 192, 192);
constexpr COLORREF kCyan = RGB(0, 255, 255);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kNavy = RGB(0, 0, 128);

// A stroke from its pen and points; a stroke longer than GLYPH_MAX_POINTS
// does not compile.
constexpr BROWSE_GLYPH_STROKE Stroke(int nPen, std::initializer_list<POINT> points)
{
    // Zeroed, so nPoints starts at 0 and serves as both write index and count: after three points
    // it is 3, and DrawStroke stops there.
    BROWSE_GLYPH_STROKE stroke = {};
    stroke.nPen = nPen;
    for (const POINT& pt : points)
        stroke.points[stroke.nPoints++] = pt;
    return stroke;
}

// Takes the counts from the array types, so adding a stroke or pen needs no number changed. The
// result only points at the arrays, which must therefore have static storage. The pen limit
// matters because DrawGlyph keeps its pens in an array of GLYPH_MAX_PENS.
template <size_t nPens, size_t nStrokes>
constexpr BROWSE_GLYPH Glyph(const BROWSE_GLYPH_PEN (&pens)[nPens], const BROWSE_GLYPH_STROKE (&strokes)[nStrokes])
{
    static_assert(nPens <= GLYPH_MAX_PENS, "more pens than a glyph may have");
    return { pens, static_cast<int>(nPens), strokes, static_cast<int>(nStrokes) };
}

namespace OpenFolder {
// Indices into kPens below, so the names must stay in the order of its rows: OLIVE is 3 and
// selects the fourth row.
enum { BLACK, WHITE, YELLOW, OLIVE };

// Each row gives the enabled colour, then the disabled one. Disabled, yellow turns silver while
// white stays, so the checker remains visible in grey tones.
constexpr BROWSE_GLYPH_PEN kPens[] = {
    { kBlack, kGrey },
    { kWhite, kWhite },
    { kYellow, kSilver },
    { kOlive, kGrey },
};

// The checker is drawn as diagonals: where x + y is even the point is yellow, where odd it is
// white. The stroke from (2, 8) to (4, 6) thus colours (2, 8), (3, 7) and (4, 6), each with the
// sum 10. A stroke with one point is a single pixel.
constexpr BROWSE_GLYPH_STROKE kStrokes[] = {
    // Outline of the back panel and the front flap, then the arrow.
    Stroke(BLACK, { { 1, 13 }, { 11, 13 }, { 15, 9 }, { 15, 8 }, { 6, 8 }, { 1, 13 }, { 1, 5 }, { 2, 4 }, { 4, 4 }, { 5, 5 }, { 11, 5 }, { 11, 7 } }),
    Stroke(BLACK, { { 9, 2 }, { 10, 1 }, { 12, 1 }, { 14, 3 } }),
    Stroke(BLACK, { { 15, 2 }, { 15, 4 }, { 13, 4 } }),
    // Front flap.
    Stroke(OLIVE, { { 6, 9 }, { 14, 9 } }),
    Stroke(OLIVE, { { 5, 10 }, { 13, 10 } }),
    Stroke(OLIVE, { { 4, 11 }, { 12, 11 } }),
    Stroke(OLIVE, { { 3, 12 }, { 11, 12 } }),
    // Checker of the back panel.
    Stroke(YELLOW, { { 2, 6 }, { 3, 5 } }),
    Stroke(YELLOW, { { 2, 8 }, { 4, 6 } }),
    Stroke(YELLOW, { { 2, 10 }, { 6, 6 }, { 7, 7 }, { 8, 6 }, { 9, 7 }, { 10, 6 } }),
    Stroke(WHITE, { { 2, 5 } }),
    Stroke(WHITE, { { 2, 7 }, { 4, 5 } }),
    Stroke(WHITE, { { 2, 9 }, { 5, 6 } }),
    Stroke(WHITE, { { 2, 11 }, { 7, 6 }, { 8, 7 }, { 9, 6 }, { 10, 7 } }),
};
}  // namespace OpenFolder

namespace Folder {
enum { BLACK, WHITE, YELLOW, GREY, SILVER };

// Yellow and silver share one disabled colour, so the checker becomes a plain silver surface when
// the control is disabled.
constexpr BROWSE_GLYPH_PEN kPens[] = {
    { kBlack, kGrey },
    { kWhite, kWhite },
    { kYellow, kSilver },
    { kGrey, kGrey },
    { kSilver, kSilver },
};

// Here the checker has silver where x + y is even and yellow where it is odd, on both panels. The
// front diagonals run down to the right, so x - y stays constant: (2, 8) to (5, 11) keeps -6.
constexpr BROWSE_GLYPH_STROKE kStrokes[] = {
    // Shadow, then the front panel: highlight, outline, checker.
    Stroke(BLACK, { { 15, 4 }, { 15, 13 }, { 3, 13 } }),
    Stroke(BLACK, { { 14, 12 }, { 12, 7 } }),
    Stroke(WHITE, { { 3, 12 }, { 1, 7 }, { 10, 7 } }),
    Stroke(GREY, { { 13, 11 }, { 13, 12 }, { 2, 12 }, { 0, 7 }, { 0, 6 }, { 12, 6 }, { 11, 7 } }),
    Stroke(GREY, { { 13, 8 }, { 12, 9 } }),
    Stroke(SILVER, { { 2, 8 }, { 5, 11 } }),
    Stroke(SILVER, { { 4, 8 }, { 7, 11 } }),
    Stroke(SILVER, { { 6, 8 }, { 9, 11 } }),
    Stroke(SILVER, { { 8, 8 }, { 11, 11 } }),
    Stroke(SILVER, { { 10, 8 }, { 12, 10 } }),
    Stroke(YELLOW, { { 3, 10 }, { 4, 11 } }),
    Stroke(YELLOW, { { 3, 8 }, { 6, 11 } }),
    Stroke(YELLOW, { { 5, 8 }, { 8, 11 } }),
    Stroke(YELLOW, { { 7, 8 }, { 10, 11 } }),
    Stroke(YELLOW, { { 9, 8 }, { 12, 11 } }),
    Stroke(YELLOW, { { 11, 8 } }),
    // Back panel with its tab: outline, highlight, checker.
    Stroke(GREY, { { 1, 5 }, { 1, 3 }, { 3, 1 }, { 7, 1 }, { 9, 3 }, { 14, 3 }, { 14, 10 } }),
    Stroke(WHITE, { { 2, 5 }, { 2, 3 }, { 3, 2 }, { 7, 2 }, { 9, 4 }, { 13, 4 } }),
    Stroke(SILVER, { { 3, 5 } }),
    Stroke(SILVER, { { 3, 3 }, { 5, 5 } }),
    Stroke(SILVER, { { 5, 3 }, { 7, 5 } }),
    Stroke(SILVER, { { 7, 3 }, { 9, 5 } }),
    Stroke(SILVER, { { 11, 5 } }),
    Stroke(SILVER, { { 13, 5 } }),
    Stroke(SILVER, { { 13, 7 } }),
    Stroke(YELLOW, { { 4, 5 }, { 3, 4 } }),
    Stroke(YELLOW, { { 6, 5 }, { 4, 3 } }),
    Stroke(YELLOW, { { 8, 5 }, { 6, 3 } }),
    Stroke(YELLOW, { { 10, 5 } }),
    Stroke(YELLOW, { { 12, 5 }, { 13, 6 } }),
};
}  // namespace Folder

namespace FolderSearch {
// The same rule as above: a new pen needs its name and its row at the same position.
enum { BLACK, WHITE, YELLOW, GREY, SILVER, OLIVE, CYAN, BLUE, NAVY };

// Unlike in the other two glyphs, olive turns silver when disabled, not grey, and cyan turns
// white, so the lens still stands out from its rim.
constexpr BROWSE_GLYPH_PEN kPens[] = {
    { kBlack, kGrey },
    { kWhite, kWhite },
    { kYellow, kSilver },
    { kGrey, kGrey },
    { kSilver, kSilver },
    { kOlive, kSilver },
    { kCyan, kWhite },
    { kBlue, kGrey },
    { kNavy, kGrey },
};

// Overlaps rely on the order. The yellow stroke from (2, 4) to (2, 2) crosses (2, 3), which the
// later white highlight along y = 3 takes over. The handle comes last for the same reason: its
// navy stroke starts at (8, 11), a point the olive shadow has already painted.
constexpr BROWSE_GLYPH_STROKE kStrokes[] = {
    // Folder outline and lens rim.
    Stroke(GREY, { { 0, 11 }, { 0, 2 }, { 2, 0 }, { 6, 0 }, { 8, 2 }, { 13, 2 } }),
    Stroke(GREY, { { 8, 9 }, { 7, 10 }, { 4, 10 }, { 2, 8 }, { 2, 6 }, { 4, 4 }, { 7, 4 }, { 9, 6 } }),
    Stroke(BLACK, { { 14, 3 }, { 14, 11 }, { 13, 12 }, { 14, 13 }, { 14, 14 }, { 13, 15 }, { 12, 15 } }),
    Stroke(BLACK, { { 8, 12 }, { 1, 12 } }),
    Stroke(BLACK, { { 5, 10 }, { 6, 10 }, { 8, 8 }, { 8, 6 }, { 6, 4 } }),
    // Folder fill, highlight and inner shadow.
    Stroke(YELLOW, { { 2, 10 } }),
    Stroke(YELLOW, { { 2, 4 }, { 2, 2 }, { 3, 1 }, { 4, 2 }, { 5, 1 }, { 12, 8 } }),
    Stroke(YELLOW, { { 10, 8 }, { 12, 10 } }),
    Stroke(YELLOW, { { 12, 6 }, { 10, 4 } }),
    Stroke(YELLOW, { { 12, 4 } }),
    Stroke(SILVER, { { 1, 2 }, { 2, 1 }, { 3, 2 }, { 4, 1 }, { 5, 2 }, { 6, 1 }, { 13, 8 } }),
    Stroke(SILVER, { { 13, 6 }, { 12, 5 } }),
    Stroke(SILVER, { { 11, 8 }, { 13, 10 } }),
    Stroke(SILVER, { { 9, 11 } }),
    Stroke(SILVER, { { 7, 10 }, { 8, 9 } }),
    Stroke(SILVER, { { 8, 7 }, { 4, 11 }, { 3, 10 } }),
    Stroke(WHITE, { { 1, 10 }, { 1, 3 }, { 12, 3 } }),
    Stroke(WHITE, { { 3, 6 }, { 4, 5 } }),
    Stroke(WHITE, { { 6, 5 }, { 3, 8 } }),
    Stroke(OLIVE, { { 13, 3 }, { 13, 11 }, { 12, 11 }, { 10, 9 }, { 9, 9 }, { 9, 7 } }),
    Stroke(OLIVE, { { 8, 11 }, { 2, 11 } }),
    // Glass of the lens, then the handle.
    Stroke(CYAN, { { 5, 5 }, { 3, 7 }, { 5, 9 }, { 7, 7 }, { 6, 6 }, { 5, 7 } }),
    Stroke(CYAN, { { 9, 11 }, { 12, 14 } }),
    Stroke(NAVY, { { 8, 11 }, { 11, 14 } }),
    Stroke(BLUE, { { 9, 10 }, { 13, 14 }, { 13, 13 }, { 10, 10 } }),
};
}  // namespace FolderSearch

}  // namespace

// DrawOpenFolderGlyph, DrawFolderGlyph and DrawFolderSearchGlyph each pass one of these to
// DrawGlyph. A const object at namespace scope is local to its source file unless declared extern
// first, so the header must be included here.
const BROWSE_GLYPH g_glyphOpenFolder = Glyph(OpenFolder::kPens, OpenFolder::kStrokes);
const BROWSE_GLYPH g_glyphFolder = Glyph(Folder::kPens, Folder::kStrokes);
const BROWSE_GLYPH g_glyphFolderSearch = Glyph(FolderSearch::kPens, FolderSearch::kStrokes);
