// An installed file compared with an item's data as it is inflated, piece by
// piece: the file is opened sharing reading only, so that no other program
// writes it while it is compared.
#pragma once

#include <windows.h>

#include <memory>

#include "zip/ScopedFileHandle.h"

class CInstalledFileComparison {
public:
    // False when the file at pszPath cannot be read, or its size is not nSize.
    bool Open(LPCSTR pszPath, ULONGLONG nSize);
    // True while the file's next bytes are exactly these; false at the first
    // difference, at a read that fails, or beyond the file's end.
    bool Matches(const BYTE* pData, DWORD nBytes);
    // Every byte of the file matched.
    bool AllMatched() const { return m_nMatched == m_nSize; }
    // Lets the file go: others may write it again.
    void Close() { m_file.Close(); }

private:
    CScopedFileHandle m_file;
    ULONGLONG m_nSize = 0;
    ULONGLONG m_nMatched = 0;
    std::unique_ptr<BYTE[]> m_buffer;
    DWORD m_nBuffer = 0;
};
