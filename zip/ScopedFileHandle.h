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
    void Close()
    {
        if (IsValid())
            ::CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
};
