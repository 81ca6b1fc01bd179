/*
 * Sends an HTTP request, queries the response headers and detects a body that was cut short.
 * ReadFromWinInet counts received bytes against the Content-Length header, so the request must be
 * sent before the first read. A failed send or a short body throws, while a failed header query
 * returns false.
 */
#include "framework/CHttpFile.h"

#include <wininet.h>

#include "framework/CInternetException.h"

void CHttpFile::SendRequest(LPCSTR pstrHeaders, DWORD dwHeadersLength)
{
    if (!::HttpSendRequestA(m_hFile.Get(), pstrHeaders, pstrHeaders ? dwHeadersLength : 0,
                            /*lpOptional=*/nullptr, /*dwOptionalLength=*/0))
        AfxThrowInternetException(m_dwContext);
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& dwStatusCode) const
{
    DWORD dwSize = sizeof dwStatusCode;
    return ::HttpQueryInfoA(m_hFile.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &dwStatusCode, &dwSize,
                            /*lpdwIndex=*/nullptr);
}

BOOL CHttpFile::QueryInfo(DWORD dwInfoLevel, CString& str) const
{
    // Emptied first, so str is also empty when the header is absent or does not fit the buffer.
    str.Empty();
    char text[1024] = "";
    DWORD dwSize = sizeof text;
    if (!::HttpQueryInfoA(m_hFile.Get(), dwInfoLevel, text, &dwSize, /*lpdwIndex=*/nullptr))
        return FALSE;
    str = CString(text, static_cast<int>(dwSize < sizeof text ? dwSize : sizeof text - 1));
    return TRUE;
}

UINT CHttpFile::ReadFromWinInet(void* lpBuf, UINT nCount)
{
    if (!m_bLengthQueried) {
        m_bLengthQueried = true;
        m_bHasLength = QueryContentLength(m_nLength);
    }
    UINT nRead = CInternetFile::ReadFromWinInet(lpBuf, nCount);
    m_nReceived += nRead;
    // A read of zero bytes means the end of the body. With a length of 1000 and 600 bytes received
    // it is reported as a lost connection; without a known length it passes as a normal end.
    if (nRead == 0 && nCount > 0 && m_bHasLength && m_nReceived < m_nLength)
        AfxThrowInternetException(m_dwContext, ERROR_INTERNET_CONNECTION_RESET);
    return nRead;
}

bool CHttpFile::QueryContentLength(ULONGLONG& nLength) const
{
    char text[32] = "";
    DWORD dwSize = sizeof text;
    if (!::HttpQueryInfoA(m_hFile.Get(), HTTP_QUERY_CONTENT_LENGTH, text, &dwSize, /*lpdwIndex=*/nullptr))
        return false;
    if (text[0] == '\0')
        return false;
    ULONGLONG n = 0;
    for (const char* p = text; *p; ++p) {
        // The bound is tested before multiplying, so n * 10 + 9 cannot overflow. Any character but
        // a digit makes the length unknown.
        if (*p < '0' || *p > '9' || n > (~0ull - 9) / 10)
            return false;
        n = n * 10 + static_cast<ULONGLONG>(*p - '0');
    }
    nLength = n;
    return true;
}
