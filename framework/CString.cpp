/*
 * Formatting, multibyte comparison and raw buffer access for the string class. GetBuffer makes
 * room for a caller to write into, and ReleaseBuffer must follow to cut the string to its real
 * length.
 */
#include "framework/CString.h"

#include <mbstring.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

void CString::Format(LPCSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list probe;
    va_copy(probe, args);
    // Measuring uses up an argument list, so it runs on a copy and leaves args for the real pass.
    int n = std::vsnprintf(nullptr, 0, pszFormat, probe);
    va_end(probe);
    if (n < 0) {
        m_str.clear();
    } else {
        // One extra byte for the terminator: "ab" gives n = 2, a buffer of 3, then a cut to 2.
        m_str.assign(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(&m_str[0], m_str.size(), pszFormat, args);
        m_str.resize(static_cast<size_t>(n));
    }
    va_end(args);
}

int CString::CompareNoCase(LPCSTR psz) const
{
    return _mbsicmp(reinterpret_cast<const unsigned char*>(m_str.c_str()),
                    reinterpret_cast<const unsigned char*>(psz ? psz : ""));
}

LPSTR CString::GetBuffer(int nMinBufLength)
{
    size_t want = nMinBufLength > 0 ? static_cast<size_t>(nMinBufLength) : 0;
    if (m_str.size() < want)
        m_str.resize(want);
    return &m_str[0];
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (nNewLength < 0)
        m_str.resize(std::strlen(m_str.c_str()));
    else if (static_cast<size_t>(nNewLength) <= m_str.size())
        m_str.resize(static_cast<size_t>(nNewLength));
}
