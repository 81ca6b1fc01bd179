// The three built-in 16 x 16 glyphs of the browse button, as data: each
// glyph's pens (one colour for the enabled and one for the disabled control)
// and its strokes in drawing order. Coordinates are pixels of the face buffer,
// (0, 0) at its top-left.
#pragma once

#include <windows.h>

const int GLYPH_MAX_PENS = 9;     // the most pens of one glyph
const int GLYPH_MAX_POINTS = 12;  // the longest stroke of the three glyphs

struct BROWSE_GLYPH_PEN {
    COLORREF clrEnabled;
    COLORREF clrDisabled;
};

// A polyline drawn with one pen; every listed point is painted, the last one
// included. A stroke of one point paints that pixel alone.
struct BROWSE_GLYPH_STROKE {
    int nPen;  // index into the glyph's pen table
    int nPoints;
    POINT points[GLYPH_MAX_POINTS];
};

struct BROWSE_GLYPH {
    const BROWSE_GLYPH_PEN* pPens;
    int nPens;
    const BROWSE_GLYPH_STROKE* pStrokes;
    int nStrokes;
};

extern const BROWSE_GLYPH g_glyphOpenFolder;    // PFO_GLYPH_1: open folder with a curved arrow
extern const BROWSE_GLYPH g_glyphFolder;        // PFO_GLYPH_2: closed folder
extern const BROWSE_GLYPH g_glyphFolderSearch;  // PFO_GLYPH_3: folder with a magnifying glass
