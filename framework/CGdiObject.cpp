#include "framework/CGdiObject.h"

#include <utility>

#include "framework/GdiObjectCount.h"

CGdiObject::CGdiObject(CGdiObject&& other) noexcept : m_hObject(std::exchange(other.m_hObject, nullptr)) {}

CGdiObject& CGdiObject::operator=(CGdiObject&& other) noexcept
{
    if (this != &other) {
        DeleteObject();
        m_hObject = std::exchange(other.m_hObject, nullptr);
    }
    return *this;
}

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    DeleteObject();
    if (!hObject)
        return FALSE;
    m_hObject = hObject;
    CGdiObjectCount::OnCreated();
    return TRUE;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    BOOL ok = ::DeleteObject(std::exchange(m_hObject, nullptr));
    // A deletion that failed (the object still selected into a DC, say) left
    // the object alive: that is the leak the count is there to show.
    if (ok)
        CGdiObjectCount::OnDeleted();
    else
        CGdiObjectCount::OnDeleteFailed();
    return ok;
}
