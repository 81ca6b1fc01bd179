// A rectangle; right and bottom edges are exclusive.
#pragma once

#include <windows.h>

// Adds helpers to RECT but no data, so it can be passed wherever the API takes a RECT.
class CRect : public RECT {
public:
    CRect() { ::SetRectEmpty(this); }
    CRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
    CRect(const RECT& rc) { ::CopyRect(this, &rc); }

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsRectEmpty() const { return ::IsRectEmpty(this) != FALSE; }
    bool PtInRect(POINT pt) const { return ::PtInRect(this, pt) != FALSE; }
    void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
    // InflateRect grows a rectangle, hence the minus signs: (0, 0, 10, 10) deflated by 2 and 3
    // becomes (2, 3, 8, 7).
    void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
    friend bool operator==(const CRect& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }
};
