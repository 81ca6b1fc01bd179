// The browse button as it should look, built from its parts: the face colour,
// up to two edge pairs and the content in the face rectangle.
#pragma once

#include "GlyphMaps.h"
#include "Picture.h"

// An edge pair by system colour indexes; NO_EDGE where a style has none.
const int NO_EDGE = -1;
struct EDGE_PAIR {
    int nTopLeft;
    int nBottomRight;
};

struct EXPECTED_BUTTON {
    int cx;
    int cy;
    EDGE_PAIR outer;
    EDGE_PAIR inner;
    RECT rcFace;                // in button coordinates, moved when pressed
    const CPicture* pContent;   // cut at the face rectangle; none: face colour only
};

// The current system colours are used.
CPicture ExpectedButton(const EXPECTED_BUTTON& look);

// A glyph's pixel map in its enabled or disabled colours; a dash is the
// current button-face colour.
CPicture GlyphPicture(const GLYPH_MAP_ROW* pMap, bool bDisabled);
