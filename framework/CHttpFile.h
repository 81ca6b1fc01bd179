// The stream of an http or https URL.
#pragma once

#include "framework/CInternetFile.h"

class CHttpFile : public CInternetFile {
public:
    using CInternetFile::CInternetFile;

    // Sends the request with extra header lines ("Name: value\r\n" each) and
    // waits for the answer's headers. Throws CInternetException*.
    void SendRequest(LPCSTR pstrHeaders = nullptr, DWORD dwHeadersLength = 0);
    // The answer's status code; FALSE before an answer came.
    BOOL QueryInfoStatusCode(DWORD& dwStatusCode) const;
    // A header of the answer (HTTP_QUERY_ETAG, ...); FALSE when it has none.
    BOOL QueryInfo(DWORD dwInfoLevel, CString& str) const;
    // True once every byte that Content-Length announced has been read from
    // WinInet; the next read then ends the body without waiting.
    bool IsBodyComplete() const { return m_bHasLength && m_nReceived >= m_nLength; }

protected:
    // An end of data before the announced Content-Length is a broken
    // connection (WinInet reports a reset as a normal end): it throws.
    UINT ReadFromWinInet(void* lpBuf, UINT nCount) override;

private:
    bool QueryContentLength(ULONGLONG& nLength) const;

    ULONGLONG m_nReceived = 0;
    bool m_bLengthQueried = false;
    bool m_bHasLength = false;
    ULONGLONG m_nLength = 0;
};
