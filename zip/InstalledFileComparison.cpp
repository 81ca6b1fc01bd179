/*
 * Compares a file with data that arrives in pieces, reading as many file bytes as each piece holds
 * and comparing them in memory. Open has to succeed first; the file position and m_nMatched then
 * advance together from one Matches call to the next.
 */
#include "zip/InstalledFileComparison.h"

#include <cstring>

bool CInstalledFileComparison::Open(LPCSTR pszPath, ULONGLONG nSize)
{
    m_file.Reset(::CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, /*lpSecurityAttributes=*/nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, /*hTemplateFile=*/nullptr));
    LARGE_INTEGER size;
    if (!m_file.IsValid() || !::GetFileSizeEx(m_file.Get(), &size) || static_cast<ULONGLONG>(size.QuadPart) != nSize)
        return false;
    m_nSize = nSize;
    m_nMatched = 0;
    return true;
}

bool CInstalledFileComparison::Matches(const BYTE* pData, DWORD nBytes)
{
    if (nBytes == 0)
        return true;
    // Bytes beyond the file's end cannot match; m_nMatched never passes m_nSize, so the
    // subtraction cannot wrap.
    if (nBytes > m_nSize - m_nMatched)
        return false;
    if (m_nBuffer < nBytes) {
        m_buffer.reset(new BYTE[nBytes]);
        m_nBuffer = nBytes;
    }
    for (DWORD nHave = 0; nHave < nBytes;) {
        DWORD nRead = 0;
        if (!::ReadFile(m_file.Get(), m_buffer.get() + nHave, nBytes - nHave, &nRead, nullptr) || nRead == 0)
            return false;
        nHave += nRead;
    }
    if (std::memcmp(pData, m_buffer.get(), nBytes) != 0)
        return false;
    m_nMatched += nBytes;
    return true;
}
