// One GET of the download (package or signature): fetched afresh past any
// cache, optionally for the rest of a body only, its blocking calls left at
// once when the stop is raised, and what was asked and answered written to
// the update log.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "framework/CString.h"

class CDownloadStop;
class CInternetSession;
class CRequestWorker;

struct CDownloadAnswer {
    DWORD dwStatus = 0;
    bool bHasLength = false;
    ULONGLONG nLength = 0;          // Content-Length: of this answer's body
    std::string strValidator;       // ETag, or else Last-Modified; empty when neither
    std::string strContentRange;    // as sent; empty when none
    std::string strContentType;     // as sent; empty when none
    bool bHasRetryAfter = false;    // Retry-After in seconds (a date is not kept)
    ULONGLONG nRetryAfterS = 0;
};

// The WinInet (or system) text of an error code, for the log.
std::string InternetErrorText(DWORD dwError);

class CDownloadRequest {
public:
    CDownloadRequest(std::shared_ptr<CInternetSession> session, CDownloadStop& stop);
    ~CDownloadRequest();
    CDownloadRequest(const CDownloadRequest&) = delete;
    CDownloadRequest& operator=(const CDownloadRequest&) = delete;

    // Sends the request and reads the answer's headers. nRangeStart > 0 asks
    // for the body from that byte on, if validator still names it. dwTimeoutMs:
    // the connect, send and receive time-outs of this request. False when no
    // answer came (GetError()) or a stop was requested.
    bool Send(const CString& url, ULONGLONG nRangeStart, const std::string& validator, DWORD dwTimeoutMs);
    // The same for the byte ranges of ranges (a Range header's value after
    // "bytes=", "-N" for the last N bytes); with If-Range when validator is
    // not empty.
    bool SendRanges(const CString& url, const std::string& ranges, const std::string& validator,
                    DWORD dwTimeoutMs);

    DWORD GetError() const { return m_dwError; }
    const CDownloadAnswer& GetAnswer() const { return m_answer; }

    // Up to nCount bytes of the body, as many as have arrived; 0 at its end.
    // False when a stop was requested. Throws CInternetException* when the
    // body cannot be read (a cut connection, a time-out).
    bool Read(void* pBuffer, UINT nCount, UINT& nRead);
    // Ends the request.
    void Close();

private:
    bool SendWithHeaders(const CString& url, const std::string& headers, DWORD dwTimeoutMs);

    std::shared_ptr<CInternetSession> m_pSession;
    CDownloadStop& m_stop;
    std::unique_ptr<CRequestWorker> m_pWorker;
    DWORD m_dwError = 0;
    CDownloadAnswer m_answer;
};
