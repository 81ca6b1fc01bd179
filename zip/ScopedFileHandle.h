// Owns a Win32 file handle and closes it once.
#pragma once

#include <windows.h>

class CScopedFileHandle {
public:
    CScopedFileHandle() = default;
    explicit CScopedFileHandle(HANDLE hFile) : m_hFile(hFile) {}
    ~CScopedFileHandle() { Close(); }
    CScopedFileHandle(const CScopedFileHandle&) = delete;
    CScopedFileHandle& operator=(const CScopedFileHandle&) = delete;

    HANDLE Get() const { return m_hFile; }
    bool IsValid() const { return m_hFile != INVALID_HANDLE_VALUE && m_hFile != nullptr; }
    void Reset(HANDLE hFile)
    {
        Close();
        m_hFile = hFile;
    }
    // Gives the handle up to the caller, who closes it.
    HANDLE Release()
    {
        const HANDLE h = m_hFile;
        m_hFile = INVALID_HANDLE_VALUE;
        return h;
    }
    // False when the handle was open and closing it failed.
    bool Close()
    {
        bool bClosed = !IsValid() || ::CloseHandle(m_hFile) != FALSE;
        m_hFile = INVALID_HANDLE_VALUE;
        return bClosed;
    }

private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
};
