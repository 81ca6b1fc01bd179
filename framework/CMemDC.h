// An owned memory device context. It remembers the objects that it held when
// it was made and selects them back before it is deleted, so the pens,
// bitmaps and fonts selected into it in between can be deleted afterwards.
// Declare those objects before the CMemDC that uses them.
#pragma once

#include "framework/CDC.h"

class CMemDC : public CDC {
public:
    CMemDC() = default;
    ~CMemDC() override { DeleteDC(); }
    CMemDC(CMemDC&& other) noexcept;
    CMemDC& operator=(CMemDC&& other) noexcept;

    BOOL CreateCompatibleDC(HDC hDC);
    BOOL DeleteDC();

private:
    HGDIOBJ m_hOldPen = nullptr;
    HGDIOBJ m_hOldBrush = nullptr;
    HGDIOBJ m_hOldFont = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
};
