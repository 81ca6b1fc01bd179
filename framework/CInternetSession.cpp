/*
 * Opens a WinInet session and builds GET requests on it. A URL is split into parts, then a
 * connection and a request are made from them, each checked before the next step, and a CHttpFile
 * takes over both handles. OpenURL also sends the request, while OpenHttpRequest leaves that to
 * its caller. SetOption keeps the time-outs that ApplyTimeouts puts on later connections and
 * requests, so files already open do not see a change.
 */
#include "framework/CInternetSession.h"

#include <utility>

#include "framework/CHttpFile.h"
#include "framework/CInternetException.h"
#include "framework/InternetUrl.h"
#include "framework/CWinApp.h"

CString AfxGetModuleBaseName()
{
    char path[MAX_PATH] = "";
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that does not fit returns MAX_PATH, which as an index would lie one past the array.
    if (n >= MAX_PATH)
        n = MAX_PATH - 1;
    path[n] = '\0';
    LPCSTR name = path;
    LPCSTR dot = nullptr;
    // CharNextA steps over whole double-byte characters, whose second byte can have the value of a
    // backslash.
    for (LPCSTR p = path; *p; p = ::CharNextA(p)) {
        if (*p == '\\' || *p == '/' || *p == ':') {
            name = p + 1;
            // Dots in folder names do not count: "C:\a.b\tool" gives "tool", not an empty or cut
            // name.
            dot = nullptr;
        } else if (*p == '.') {
            dot = p;
        }
    }
    // A name that starts with its only dot is kept whole, since cutting there would leave nothing.
    if (dot && dot > name)
        return CString(name, static_cast<int>(dot - name));
    return CString(name);
}

CInternetSession::CInternetSession(LPCSTR pstrAgent, DWORD_PTR dwContext, DWORD dwAccessType,
                                   LPCSTR pstrProxyName, LPCSTR pstrProxyBypass, DWORD dwFlags)
    : m_dwContext(dwContext)
{
    // The agent is the caller's text, else the application's name, else the executable's base
    // name.
    if (pstrAgent)
        m_strAgent = pstrAgent;
    else if (AfxGetApp() && AfxGetApp()->m_pszAppName)
        m_strAgent = AfxGetApp()->m_pszAppName;
    else
        m_strAgent = AfxGetModuleBaseName();
    m_hSession = CInternetHandle(
        ::InternetOpenA(m_strAgent, dwAccessType, pstrProxyName, pstrProxyBypass, dwFlags));
    if (!m_hSession.IsValid())
        AfxThrowInternetException(m_dwContext);
}

CInternetSession::~CInternetSession() { Close(); }

void CInternetSession::Close() { m_hSession.Close(); }

BOOL CInternetSession::SetOption(DWORD dwOption, DWORD dwValue, DWORD dwFlags)
{
    // Refused before anything is stored, so a failed call of this kind leaves the kept time-outs
    // as they were.
    if (dwFlags != 0) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The value is kept whatever the call below returns; later requests get it even if the session
    // refuses it.
    switch (dwOption) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: m_dwConnectTimeout = dwValue; break;
    case INTERNET_OPTION_SEND_TIMEOUT: m_dwSendTimeout = dwValue; break;
    case INTERNET_OPTION_RECEIVE_TIMEOUT: m_dwReceiveTimeout = dwValue; break;
    default: break;
    }
    return ::InternetSetOptionA(m_hSession.Get(), dwOption, &dwValue, sizeof dwValue);
}

// A zero is skipped, which leaves WinInet's own default in force. Results are ignored: a time-out
// that cannot be set does not stop the request.
void CInternetSession::ApplyTimeouts(HINTERNET hInternet) const
{
    const struct {
        DWORD dwOption;
        DWORD dwValue;
    } timeouts[] = {
        { INTERNET_OPTION_CONNECT_TIMEOUT, m_dwConnectTimeout },
        { INTERNET_OPTION_SEND_TIMEOUT, m_dwSendTimeout },
        { INTERNET_OPTION_RECEIVE_TIMEOUT, m_dwReceiveTimeout },
    };
    for (const auto& t : timeouts) {
        DWORD dwValue = t.dwValue;
        if (dwValue != 0)
            ::InternetSetOptionA(hInternet, t.dwOption, &dwValue, sizeof dwValue);
    }
}

CInternetFile* CInternetSession::OpenURL(LPCSTR pstrURL, DWORD_PTR dwContext, DWORD dwFlags,
                                         LPCSTR pstrHeaders, DWORD dwHeadersLength)
{
    CHttpFile* pFile = OpenHttpRequest(pstrURL, dwContext, dwFlags);
    try {
        pFile->SendRequest(pstrHeaders, dwHeadersLength);
    } catch (...) {
        // The caller never receives the pointer when sending fails, so the file and its two
        // handles are released here before the same exception goes on.
        delete pFile;
        throw;
    }
    return pFile;
}

CHttpFile* CInternetSession::OpenHttpRequest(LPCSTR pstrURL, DWORD_PTR dwContext, DWORD dwFlags)
{
    // After Close the session handle is null, and opening a URL then throws instead of reaching
    // WinInet.
    if (!m_hSession.IsValid())
        AfxThrowInternetException(dwContext, ERROR_INTERNET_INCORRECT_HANDLE_STATE);

    CUrlParts parts;
    if (!CrackUrl(pstrURL, parts))
        AfxThrowInternetException(dwContext);
    // A URL can be well formed and still be of another kind, such as ftp, which the HTTP calls
    // below cannot serve.
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        AfxThrowInternetException(dwContext, ERROR_INTERNET_UNRECOGNIZED_SCHEME);

    // Connection and request made one by one (not InternetOpenUrl), so that
    // the time-outs are on the request before it is sent.
    CInternetHandle hConnect(::InternetConnectA(m_hSession.Get(), parts.strServer, parts.nPort, /*lpszUserName=*/nullptr,
                                                /*lpszPassword=*/nullptr, INTERNET_SERVICE_HTTP, 0, dwContext));
    if (!hConnect.IsValid())
        AfxThrowInternetException(dwContext);
    ApplyTimeouts(hConnect.Get());

    DWORD dwRequestFlags = dwFlags;
    // Encryption follows from the URL's scheme, so callers need not pass the flag for https.
    if (parts.nScheme == INTERNET_SCHEME_HTTPS)
        dwRequestFlags |= INTERNET_FLAG_SECURE;
    LPCSTR acceptTypes[] = { "*/*", nullptr };  // as InternetOpenUrl asks
    CInternetHandle hRequest(::HttpOpenRequestA(hConnect.Get(), "GET", parts.strObject, /*lpszVersion=*/nullptr,
                                                /*lpszReferrer=*/nullptr, acceptTypes,
                                                dwRequestFlags, dwContext));
    if (!hRequest.IsValid())
        AfxThrowInternetException(dwContext);
    ApplyTimeouts(hRequest.Get());
    // Until this point the local owners close both handles on a throw, the request before its
    // connection. From here the file owns them.
    return new CHttpFile(std::move(hConnect), std::move(hRequest), pstrURL, dwContext);
}
