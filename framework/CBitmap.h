// An owned bitmap.
#pragma once

#include "framework/CGdiObject.h"

class CBitmap : public CGdiObject {
public:
    // A bitmap in the colour format of hDC (a screen DC gives a colour
    // bitmap; a fresh memory DC would give a one-bit one).
    BOOL CreateCompatibleBitmap(HDC hDC, int nWidth, int nHeight)
    {
        return Attach(::CreateCompatibleBitmap(hDC, nWidth, nHeight));
    }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};
