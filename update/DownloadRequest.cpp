#include "update/DownloadRequest.h"

#include <cstdio>

#include "framework/CHttpFile.h"
#include "framework/CInternetException.h"
#include "framework/CInternetSession.h"
#include "update/DownloadSettings.h"
#include "update/DownloadStop.h"
#include "update/HttpHeaderValues.h"
#include "update/UpdateLog.h"

namespace {
std::string Header(const CHttpFile& file, DWORD dwInfoLevel)
{
    CString value;
    return file.QueryInfo(dwInfoLevel, value) ? std::string(value) : std::string();
}

LPCSTR OrNone(const std::string& s) { return s.empty() ? "none" : s.c_str(); }
}  // namespace

std::string InternetErrorText(DWORD dwError)
{
    char text[512] = "";
    CInternetException(dwError).GetErrorMessage(text, sizeof text);
    return text;
}

CDownloadRequest::CDownloadRequest(CInternetSession& session, CDownloadStop& stop)
    : m_session(session), m_stop(stop)
{
}

CDownloadRequest::~CDownloadRequest() { Close(); }

CInternetFile& CDownloadRequest::GetStream() { return *m_pFile; }

void CDownloadRequest::Close()
{
    if (!m_pFile)
        return;
    if (m_bRegistered && m_stop.UnregisterRequest())
        m_pFile->ForgetClosedHandle();
    m_bRegistered = false;
    m_pFile->Close();
    m_pFile.reset();
}

bool CDownloadRequest::Send(const CString& url, ULONGLONG nRangeStart, const std::string& validator,
                            DWORD dwTimeoutMs)
{
    Close();
    m_dwError = 0;
    m_answer = CDownloadAnswer();
    // No copy from a cache or a proxy: every answer comes from the server.
    std::string headers = "Cache-Control: no-cache\r\n";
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
    try {
        m_pFile.reset(m_session.OpenHttpRequest(url, /*dwContext=*/1, DOWNLOAD_OPEN_FLAGS));
        if (!m_stop.RegisterRequest(m_pFile->GetHandle())) {
            UpdateLog("not sent: the download was stopped");
            return false;
        }
        m_bRegistered = true;
        m_pFile->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, dwTimeoutMs);
        m_pFile->SetOption(INTERNET_OPTION_SEND_TIMEOUT, dwTimeoutMs);
        m_pFile->SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, dwTimeoutMs);
        m_pFile->SendRequest(headers.c_str(), static_cast<DWORD>(headers.size()));
    } catch (CInternetException* e) {
        m_dwError = e->m_dwError;
        e->Delete();
        if (m_stop.IsRequested())
            UpdateLog("request ended: the download was stopped");
        else
            UpdateLog("no answer: WinInet error %lu: %s", m_dwError, InternetErrorText(m_dwError).c_str());
        Close();
        return false;
    }
    if (!m_pFile->QueryInfoStatusCode(m_answer.dwStatus)) {
        m_dwError = ::GetLastError();
        UpdateLog("no status in the answer: WinInet error %lu", m_dwError);
        Close();
        return false;
    }
    const std::string length = Header(*m_pFile, HTTP_QUERY_CONTENT_LENGTH);
    m_answer.bHasLength = ParseDecimal(length, m_answer.nLength);
    m_answer.strValidator = Header(*m_pFile, HTTP_QUERY_ETAG);
    if (m_answer.strValidator.empty())
        m_answer.strValidator = Header(*m_pFile, HTTP_QUERY_LAST_MODIFIED);
    m_answer.strContentRange = Header(*m_pFile, HTTP_QUERY_CONTENT_RANGE);
    const std::string retryAfter = Header(*m_pFile, HTTP_QUERY_RETRY_AFTER);
    m_answer.bHasRetryAfter = ParseDecimal(retryAfter, m_answer.nRetryAfterS);
    UpdateLog("HTTP %lu, Content-Length %s, validator %s, Content-Range %s%s%s", m_answer.dwStatus,
              OrNone(length), OrNone(m_answer.strValidator), OrNone(m_answer.strContentRange),
              retryAfter.empty() ? "" : ", Retry-After ", retryAfter.c_str());
    return true;
}
