/*
 * Creates, moves and deletes a memory device context together with the four objects it started
 * with. Creating or move-assigning first deletes the context already held, and CGdiObjectCount is
 * told of each creation and deletion.
 */
#include "framework/CMemDC.h"

#include <utility>

#include "framework/GdiObjectCount.h"

CMemDC::CMemDC(CMemDC&& other) noexcept { *this = std::move(other); }

CMemDC& CMemDC::operator=(CMemDC&& other) noexcept
{
    if (this != &other) {
        DeleteDC();
        // The source keeps a null m_hDC, so its destructor deletes nothing.
        m_hDC = std::exchange(other.m_hDC, nullptr);
        m_hOldPen = std::exchange(other.m_hOldPen, nullptr);
        m_hOldBrush = std::exchange(other.m_hOldBrush, nullptr);
        m_hOldFont = std::exchange(other.m_hOldFont, nullptr);
        m_hOldBitmap = std::exchange(other.m_hOldBitmap, nullptr);
    }
    return *this;
}

BOOL CMemDC::CreateCompatibleDC(HDC hDC)
{
    DeleteDC();
    m_hDC = ::CreateCompatibleDC(hDC);
    if (!m_hDC)
        return FALSE;
    CGdiObjectCount::OnCreated();
    // Must be read before the caller selects anything: these are the defaults that DeleteDC puts
    // back.
    m_hOldPen = ::GetCurrentObject(m_hDC, OBJ_PEN);
    m_hOldBrush = ::GetCurrentObject(m_hDC, OBJ_BRUSH);
    m_hOldFont = ::GetCurrentObject(m_hDC, OBJ_FONT);
    m_hOldBitmap = ::GetCurrentObject(m_hDC, OBJ_BITMAP);
    return TRUE;
}

BOOL CMemDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    // Cleared first, so a second call returns FALSE without touching the context again, even if
    // this deletion fails.
    HDC hDC = std::exchange(m_hDC, nullptr);
    ::SelectObject(hDC, m_hOldPen);
    ::SelectObject(hDC, m_hOldBrush);
    ::SelectObject(hDC, m_hOldFont);
    ::SelectObject(hDC, m_hOldBitmap);
    BOOL ok = ::DeleteDC(hDC);
    if (ok)
        CGdiObjectCount::OnDeleted();
    else
        CGdiObjectCount::OnDeleteFailed();
    return ok;
}
