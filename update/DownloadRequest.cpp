/*
 * Sends one GET at a time through a CRequestWorker and keeps what came back. Send() and
 * SendRanges() build the header lines, and SendWithHeaders() opens the request, sends it and fills
 * m_answer from the status and headers. After a true result the worker stays open and Read() takes
 * the body from it; a failed send, Close() or the next send ends it. A stop and a network failure
 * both return false, so a caller needs the stop's flag and GetError() to tell them apart.
 */
#include "update/DownloadRequest.h"

#include <cstdio>
#include <utility>

#include "framework/CHttpFile.h"
#include "framework/CInternetException.h"
#include "framework/CInternetSession.h"
#include "update/DownloadSettings.h"
#include "update/DownloadStop.h"
#include "update/HttpHeaderValues.h"
#include "update/RequestWorker.h"
#include "update/UpdateLog.h"

namespace {
// A header that is absent and one that is empty both come back as an empty string.
std::string Header(const CHttpFile& file, DWORD dwInfoLevel)
{
    CString value;
    return file.QueryInfo(dwInfoLevel, value) ? std::string(value) : std::string();
}

LPCSTR OrNone(const std::string& s) { return s.empty() ? "none" : s.c_str(); }
}  // namespace

// A temporary exception object serves as the formatter; the buffer starts empty.
std::string InternetErrorText(DWORD dwError)
{
    char text[512] = "";
    CInternetException(dwError).GetErrorMessage(text, sizeof text);
    return text;
}

CDownloadRequest::CDownloadRequest(std::shared_ptr<CInternetSession> session, CDownloadStop& stop)
    : m_pSession(std::move(session)), m_stop(stop)
{
}

CDownloadRequest::~CDownloadRequest() { Close(); }

// May be called repeatedly; afterwards Read() returns false with nRead 0 until a send succeeds.
void CDownloadRequest::Close() { m_pWorker.reset(); }

bool CDownloadRequest::Read(void* pBuffer, UINT nCount, UINT& nRead)
{
    nRead = 0;
    return m_pWorker && m_pWorker->Read(pBuffer, nCount, nRead);
}

bool CDownloadRequest::Send(const CString& url, ULONGLONG nRangeStart, const std::string& validator,
                            DWORD dwTimeoutMs)
{
    Close();
    m_dwError = 0;
    m_answer = CDownloadAnswer();
    // No copy from a cache or a proxy: every answer comes from the server.
    std::string headers = "Cache-Control: no-cache\r\n";
    // A start of 5000 gives "Range: bytes=5000-". If-Range makes a server whose body has changed
    // answer with the whole new body instead of a part that would not fit the bytes already kept.
    if (nRangeStart > 0) {
        char range[64];
        std::snprintf(range, sizeof range, "Range: bytes=%llu-\r\n", nRangeStart);
        headers += range;
        headers += "If-Range: " + validator + "\r\n";
        UpdateLog("GET %s, asking for bytes %llu- if still %s", static_cast<LPCSTR>(url), nRangeStart,
                  validator.c_str());
    } else {
        UpdateLog("GET %s", static_cast<LPCSTR>(url));
    }
    return SendWithHeaders(url, headers, dwTimeoutMs);
}

bool CDownloadRequest::SendRanges(const CString& url, const std::string& ranges, const std::string& validator,
                                  DWORD dwTimeoutMs)
{
    std::string headers = "Cache-Control: no-cache\r\nRange: bytes=" + ranges + "\r\n";
    if (!validator.empty())
        headers += "If-Range: " + validator + "\r\n";
    // A long list of ranges is cut short in the log.
    const std::string shown = ranges.size() > 120 ? ranges.substr(0, 117) + "..." : ranges;
    UpdateLog("GET %s, asking for bytes %s%s%s", static_cast<LPCSTR>(url), shown.c_str(),
              validator.empty() ? "" : " if still ", validator.c_str());
    return SendWithHeaders(url, headers, dwTimeoutMs);
}

bool CDownloadRequest::SendWithHeaders(const CString& url, const std::string& headers, DWORD dwTimeoutMs)
{
    // SendRanges() relies on this reset, so that neither an old error nor an old answer outlives
    // the new request.
    Close();
    m_dwError = 0;
    m_answer = CDownloadAnswer();
    try {
        std::unique_ptr<CHttpFile> pFile(m_pSession->OpenHttpRequest(url, /*dwContext=*/1, DOWNLOAD_OPEN_FLAGS));
        // Set on the request before it is sent, these replace the session's time-outs for this
        // request.
        pFile->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, dwTimeoutMs);
        pFile->SetOption(INTERNET_OPTION_SEND_TIMEOUT, dwTimeoutMs);
        pFile->SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, dwTimeoutMs);
        // The worker takes over the file and shares the session, which therefore lives as long as
        // the worker needs it.
        m_pWorker.reset(new CRequestWorker(m_pSession, std::move(pFile), m_stop));
        if (!m_pWorker->Send(headers.c_str(), static_cast<DWORD>(headers.size()))) {
            UpdateLog("request ended: the download was stopped");
            Close();
            return false;
        }
    } catch (CInternetException* e) {
        // Copied first, as Delete() frees the exception.
        m_dwError = e->m_dwError;
        e->Delete();
        // A stop can make the blocked call fail with a WinInet error, so the flag decides which
        // cause is logged.
        if (m_stop.IsRequested())
            UpdateLog("request ended: the download was stopped");
        else
            UpdateLog("no answer: WinInet error %lu: %s", m_dwError, InternetErrorText(m_dwError).c_str());
        Close();
        return false;
    }
    CHttpFile& file = m_pWorker->GetFile();
    if (!file.QueryInfoStatusCode(m_answer.dwStatus)) {
        // Read before the log call, which could change the last error.
        m_dwError = ::GetLastError();
        UpdateLog("no status in the answer: WinInet error %lu", m_dwError);
        Close();
        return false;
    }
    const std::string length = Header(file, HTTP_QUERY_CONTENT_LENGTH);
    m_answer.bHasLength = ParseDecimal(length, m_answer.nLength);
    // A weak ETag is no validator for a range: Last-Modified, or none, instead.
    const std::string etag = Header(file, HTTP_QUERY_ETAG);
    const bool bWeakETag = IsWeakETag(etag);
    if (!bWeakETag)
        m_answer.strValidator = etag;
    if (m_answer.strValidator.empty())
        m_answer.strValidator = Header(file, HTTP_QUERY_LAST_MODIFIED);
    m_answer.strContentRange = Header(file, HTTP_QUERY_CONTENT_RANGE);
    m_answer.strContentType = Header(file, HTTP_QUERY_CONTENT_TYPE);
    const std::string retryAfter = Header(file, HTTP_QUERY_RETRY_AFTER);
    m_answer.bHasRetryAfter = ParseDecimal(retryAfter, m_answer.nRetryAfterS);
    UpdateLog("HTTP %lu, Content-Length %s, validator %s, Content-Range %s%s%s%s%s", m_answer.dwStatus,
              OrNone(length), OrNone(m_answer.strValidator), OrNone(m_answer.strContentRange),
              retryAfter.empty() ? "" : ", Retry-After ", retryAfter.c_str(),
              bWeakETag ? ", weak ETag not used: " : "", bWeakETag ? etag.c_str() : "");
    return true;
}
