// One GET of the download (package or signature): fetched afresh past any
// cache, optionally for the rest of a body only, its request handle
// registered with the stop for as long as it is open, and what was asked and
// answered written to the update log.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "framework/CString.h"

class CDownloadStop;
class CHttpFile;
class CInternetFile;
class CInternetSession;

struct CDownloadAnswer {
    DWORD dwStatus = 0;
    bool bHasLength = false;
    ULONGLONG nLength = 0;          // Content-Length: of this answer's body
    std::string strValidator;       // ETag, or else Last-Modified; empty when neither
    std::string strContentRange;    // as sent; empty when none
    bool bHasRetryAfter = false;    // Retry-After in seconds (a date is not kept)
    ULONGLONG nRetryAfterS = 0;
};

// The WinInet (or system) text of an error code, for the log.
std::string InternetErrorText(DWORD dwError);

class CDownloadRequest {
public:
    CDownloadRequest(CInternetSession& session, CDownloadStop& stop);
    ~CDownloadRequest();
    CDownloadRequest(const CDownloadRequest&) = delete;
    CDownloadRequest& operator=(const CDownloadRequest&) = delete;

    // Sends the request and reads the answer's headers. nRangeStart > 0 asks
    // for the body from that byte on, if validator still names it. dwTimeoutMs:
    // the connect, send and receive time-outs of this request. False when no
    // answer came (GetError()) or a stop was requested.
    bool Send(const CString& url, ULONGLONG nRangeStart, const std::string& validator, DWORD dwTimeoutMs);

    DWORD GetError() const { return m_dwError; }
    const CDownloadAnswer& GetAnswer() const { return m_answer; }
    // The body; only after Send succeeded.
    CInternetFile& GetStream();
    // Ends the request; a handle the stop closed is not closed again.
    void Close();

private:
    CInternetSession& m_session;
    CDownloadStop& m_stop;
    std::unique_ptr<CHttpFile> m_pFile;
    bool m_bRegistered = false;
    DWORD m_dwError = 0;
    CDownloadAnswer m_answer;
};
