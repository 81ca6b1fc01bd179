// An owned kernel handle (event, thread) whose "none" is null, closed once.
#pragma once

#include <windows.h>

class CKernelHandle {
public:
    CKernelHandle() = default;
    explicit CKernelHandle(HANDLE h) : m_h(h) {}
    ~CKernelHandle() { Close(); }
    CKernelHandle(const CKernelHandle&) = delete;
    CKernelHandle& operator=(const CKernelHandle&) = delete;

    HANDLE Get() const { return m_h; }
    // Takes ownership of h, closing what was held.
    void Attach(HANDLE h)
    {
        Close();
        m_h = h;
    }
    bool IsValid() const { return m_h != nullptr; }
    void Close()
    {
        if (m_h)
            ::CloseHandle(m_h);
        m_h = nullptr;
    }

private:
    HANDLE m_h = nullptr;
};
