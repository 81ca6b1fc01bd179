/*
 * Composes the reference pictures that painted buttons are compared with. ExpectedButton layers
 * them in painting order: face colour, outer edges, inner edges one pixel further in, then the
 * content. GlyphPicture turns a letter map into a picture that can serve as such content.
 */
#include "ExpectedButton.h"

#include <cstring>

namespace {

// Any character without a case, not just the dash, gives the face colour.
COLORREF LetterColour(char c)
{
    switch (c) {
    case 'K': return RGB(0, 0, 0);
    case 'W': return RGB(255, 255, 255);
    case 'Y': return RGB(255, 255, 0);
    case 'O': return RGB(128, 128, 0);
    case 'G': return RGB(128, 128, 128);
    case 'S': return RGB(192, 192, 192);
    case 'C': return RGB(0, 255, 255);
    case 'B': return RGB(0, 0, 255);
    case 'N': return RGB(0, 0, 128);
    default: return ::GetSysColor(COLOR_BTNFACE);
    }
}

// Top row (left .. right - 2) and left column (top .. bottom - 2) in the first
// colour; right column and bottom row, whole, in the second.
void DrawEdges(CPicture& picture, const RECT& rc, const EDGE_PAIR& pair)
{
    // Only the first index is tested, so NO_EDGE there drops the whole pair.
    if (pair.nTopLeft == NO_EDGE)
        return;
    const COLORREF first = ::GetSysColor(pair.nTopLeft);
    const COLORREF second = ::GetSysColor(pair.nBottomRight);
    // The right and bottom of rc are exclusive. For a 100 x 24 button the top row covers x 0 to 98
    // and the left column y 0 to 22, so the corners (99, 0) and (0, 23) take the second colour.
    for (int x = rc.left; x <= rc.right - 2; ++x)
        picture.Set(x, rc.top, first);
    for (int y = rc.top; y <= rc.bottom - 2; ++y)
        picture.Set(rc.left, y, first);
    for (int y = rc.top; y <= rc.bottom - 1; ++y)
        picture.Set(rc.right - 1, y, second);
    for (int x = rc.left; x <= rc.right - 1; ++x)
        picture.Set(x, rc.bottom - 1, second);
}

}  // namespace

CPicture ExpectedButton(const EXPECTED_BUTTON& look)
{
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    CPicture picture(look.cx, look.cy, face);
    DrawEdges(picture, RECT{ 0, 0, look.cx, look.cy }, look.outer);
    DrawEdges(picture, RECT{ 1, 1, look.cx - 1, look.cy - 1 }, look.inner);
    // The face buffer covers the edges where it overlaps them.
    if (look.pContent) {
        picture.Fill(look.rcFace, face);
        picture.Paste(*look.pContent, look.rcFace);
    }
    return picture;
}

CPicture GlyphPicture(const GLYPH_MAP_ROW* pMap, bool bDisabled)
{
    CPicture picture(16, 16, 0);
    for (int y = 0; y < 16; ++y) {
        const char* row = bDisabled ? pMap[y].pszDisabled : pMap[y].pszEnabled;
        // Stops at the terminator, so a row shorter than 16 keeps the initial colour 0, black, in
        // its remaining pixels.
        for (int x = 0; x < 16 && row[x]; ++x)
            picture.Set(x, y, LetterColour(row[x]));
    }
    return picture;
}
