// Painting of the browse button: the frame straight on the paint DC, the
// caption or glyph composed in a buffer the size of the face rectangle and
// copied to the screen in one block transfer, so the content never flickers.
#include "controls/CBrowseCtrl.h"

#include "framework/CPen.h"

namespace {

// Fills without making a brush: an opaque text output of no characters.
void FillSolidRect(HDC hDC, int x, int y, int cx, int cy, COLORREF clr)
{
    if (cx <= 0 || cy <= 0)
        return;
    RECT rc = { x, y, x + cx, y + cy };
    ::SetBkColor(hDC, clr);
    ::ExtTextOutA(hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

// The top row and the left column in the first colour, then the right column
// and the bottom row in the second, which so takes the top-right and the
// bottom-left corner.
void DrawEdgePair(HDC hDC, const CRect& rc, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    FillSolidRect(hDC, rc.left, rc.top, rc.Width() - 1, 1, clrTopLeft);
    FillSolidRect(hDC, rc.left, rc.top, 1, rc.Height() - 1, clrTopLeft);
    FillSolidRect(hDC, rc.right - 1, rc.top, 1, rc.Height(), clrBottomRight);
    FillSolidRect(hDC, rc.left, rc.bottom - 1, rc.Width(), 1, clrBottomRight);
}

void CopyFaceBuffer(HDC hDC, const CRect& rcFace, HDC hMemDC)
{
    ::BitBlt(hDC, rcFace.left, rcFace.top, rcFace.Width(), rcFace.Height(), hMemDC, 0, 0, SRCCOPY);
}

// Every listed point is painted: LineTo leaves out its end point, so each one
// is set afterwards in the colour of the pen that drew the line.
void DrawStroke(HDC hDC, const BROWSE_GLYPH_STROKE& stroke)
{
    LOGPEN pen = {};
    ::GetObjectA(::GetCurrentObject(hDC, OBJ_PEN), sizeof(pen), &pen);
    const POINT* pts = stroke.points;
    ::MoveToEx(hDC, pts[0].x, pts[0].y, nullptr);
    if (stroke.nPoints == 1)
        ::SetPixel(hDC, pts[0].x, pts[0].y, pen.lopnColor);
    for (int i = 1; i < stroke.nPoints; ++i) {
        ::LineTo(hDC, pts[i].x, pts[i].y);
        ::SetPixel(hDC, pts[i].x, pts[i].y, pen.lopnColor);
    }
}

}  // namespace

void CBrowseCtrl::OnPaint()
{
    CPaintDC dc(this);
    // One value for every fill of this paint.
    const COLORREF clrFace = ::GetSysColor(COLOR_BTNFACE);
    DrawFrame(dc, clrFace);

    CRect rcFace = m_rcFace;
    if (m_bPressed)
        rcFace.OffsetRect(1, 1);
    if (!(m_dwOptions & PFO_GLYPH_FACE))
        DrawCaption(dc, rcFace, clrFace);
    else if (m_dwOptions & PFO_GLYPH_1)
        DrawOpenFolderGlyph(dc, rcFace, clrFace);
    else if (m_dwOptions & PFO_GLYPH_2)
        DrawFolderGlyph(dc, rcFace, clrFace);
    else if (m_dwOptions & PFO_GLYPH_3)
        DrawFolderSearchGlyph(dc, rcFace, clrFace);
}

void CBrowseCtrl::DrawFrame(CDC& dc, COLORREF clrFace)
{
    const CRect rcOuter = m_rcButton;
    CRect rcInner = rcOuter;
    rcInner.DeflateRect(1, 1);
    FillSolidRect(dc, rcOuter.left, rcOuter.top, rcOuter.Width(), rcOuter.Height(), clrFace);

    if (!(m_dwOptions & PFO_FLAT_FRAME)) {
        // Raised: hovering changes nothing.
        if (m_bPressed) {
            DrawEdgePair(dc, rcOuter, ::GetSysColor(COLOR_3DDKSHADOW), ::GetSysColor(COLOR_3DDKSHADOW));
            DrawEdgePair(dc, rcInner, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNSHADOW));
        } else {
            DrawEdgePair(dc, rcOuter, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_3DDKSHADOW));
            DrawEdgePair(dc, rcInner, ::GetSysColor(COLOR_3DLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
        }
    } else if (m_bPressed) {
        DrawEdgePair(dc, rcOuter, ::GetSysColor(COLOR_3DDKSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    } else if (m_bHover) {
        DrawEdgePair(dc, rcOuter, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    }
}

void CBrowseCtrl::PrepareFaceBuffer(CDC& dc, const CRect& rcFace, COLORREF clrFace, CMemDC& memDC, CBitmap& bitmap)
{
    memDC.CreateCompatibleDC(dc);
    // Compatible with the paint DC, not with the memory DC, whose own bitmap
    // has one bit per pixel.
    bitmap.CreateCompatibleBitmap(dc, rcFace.Width(), rcFace.Height());
    // The memory DC selects its first bitmap back before it is deleted.
    ::SelectObject(memDC, bitmap);
    FillSolidRect(memDC, 0, 0, rcFace.Width(), rcFace.Height(), clrFace);
}

void CBrowseCtrl::DrawCaption(CDC& dc, const CRect& rcFace, COLORREF clrFace)
{
    if (m_strCaption.IsEmpty() || rcFace.IsRectEmpty())
        return;
    CBitmap bitmap;
    CMemDC memDC;
    PrepareFaceBuffer(dc, rcFace, clrFace, memDC, bitmap);
    // The control's font, when it has one; it is the control's to delete.
    CSelectObject font(memDC, GetFont());
    ::SetBkMode(memDC, TRANSPARENT);

    const int nLength = m_strCaption.GetLength();
    if (GetStyle() & WS_DISABLED) {
        ::SetTextColor(memDC, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        ::TextOutA(memDC, 1, 1, m_strCaption, nLength);
        ::SetTextColor(memDC, ::GetSysColor(COLOR_BTNSHADOW));
        ::TextOutA(memDC, 0, 0, m_strCaption, nLength);
    } else {
        ::SetTextColor(memDC, ::GetSysColor(COLOR_BTNTEXT));
        ::TextOutA(memDC, 0, 0, m_strCaption, nLength);
    }
    CopyFaceBuffer(dc, rcFace, memDC);
}

void CBrowseCtrl::DrawOpenFolderGlyph(CDC& dc, const CRect& rcFace, COLORREF clrFace)
{
    DrawGlyph(dc, rcFace, clrFace, g_glyphOpenFolder);
}

void CBrowseCtrl::DrawFolderGlyph(CDC& dc, const CRect& rcFace, COLORREF clrFace)
{
    DrawGlyph(dc, rcFace, clrFace, g_glyphFolder);
}

void CBrowseCtrl::DrawFolderSearchGlyph(CDC& dc, const CRect& rcFace, COLORREF clrFace)
{
    DrawGlyph(dc, rcFace, clrFace, g_glyphFolderSearch);
}

void CBrowseCtrl::DrawGlyph(CDC& dc, const CRect& rcFace, COLORREF clrFace, const BROWSE_GLYPH& glyph)
{
    // A face rectangle with no area shows no glyph; a bitmap of that size
    // cannot be made.
    if (rcFace.IsRectEmpty())
        return;
    // Released in reverse: the memory DC with its first pen and bitmap
    // selected back, then the pens, then the bitmap.
    CBitmap bitmap;
    CPen pens[GLYPH_MAX_PENS];
    CMemDC memDC;
    PrepareFaceBuffer(dc, rcFace, clrFace, memDC, bitmap);

    const bool bDisabled = (GetStyle() & WS_DISABLED) != 0;
    for (int i = 0; i < glyph.nPens; ++i)
        pens[i].CreatePen(PS_SOLID, 1, bDisabled ? glyph.pPens[i].clrDisabled : glyph.pPens[i].clrEnabled);
    for (int i = 0; i < glyph.nStrokes; ++i) {
        const BROWSE_GLYPH_STROKE& stroke = glyph.pStrokes[i];
        ::SelectObject(memDC, pens[stroke.nPen]);
        DrawStroke(memDC, stroke);
    }
    CopyFaceBuffer(dc, rcFace, memDC);
}
