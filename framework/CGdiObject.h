// Owns one GDI object (pen, bitmap, ...) and deletes it when it goes. Copying
// is not allowed; moving hands the handle over. Select the object out of every
// DC before it is deleted (CSelectObject, CMemDC).
#pragma once

#include <windows.h>

class CGdiObject {
public:
    CGdiObject() = default;
    ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    CGdiObject(CGdiObject&& other) noexcept;
    CGdiObject& operator=(CGdiObject&& other) noexcept;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL DeleteObject();

protected:
    // Takes ownership of a newly made object; FALSE when there is none.
    BOOL Attach(HGDIOBJ hObject);

    HGDIOBJ m_hObject = nullptr;
};
