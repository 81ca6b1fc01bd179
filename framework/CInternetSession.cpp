#include "framework/CInternetSession.h"

#include "framework/CHttpFile.h"
#include "framework/CInternetException.h"
#include "framework/CWinApp.h"

CString AfxGetModuleBaseName()
{
    char path[MAX_PATH] = "";
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n >= MAX_PATH)
        n = MAX_PATH - 1;
    path[n] = '\0';
    LPCSTR name = path;
    LPCSTR dot = nullptr;
    for (LPCSTR p = path; *p; p = ::CharNextA(p)) {
        if (*p == '\\' || *p == '/' || *p == ':') {
            name = p + 1;
            dot = nullptr;
        } else if (*p == '.') {
            dot = p;
        }
    }
    if (dot && dot > name)
        return CString(name, static_cast<int>(dot - name));
    return CString(name);
}

CInternetSession::CInternetSession(LPCSTR pstrAgent, DWORD_PTR dwContext, DWORD dwAccessType,
                                   LPCSTR pstrProxyName, LPCSTR pstrProxyBypass, DWORD dwFlags)
    : m_dwContext(dwContext)
{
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
    if (dwFlags != 0) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ::InternetSetOptionA(m_hSession.Get(), dwOption, &dwValue, sizeof dwValue);
}

CInternetFile* CInternetSession::OpenURL(LPCSTR pstrURL, DWORD_PTR dwContext, DWORD dwFlags,
                                         LPCSTR pstrHeaders, DWORD dwHeadersLength)
{
    if (!m_hSession.IsValid())
        AfxThrowInternetException(dwContext, ERROR_INTERNET_INCORRECT_HANDLE_STATE);

    char scheme[16] = "";
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = sizeof scheme;
    if (!::InternetCrackUrlA(pstrURL, 0, 0, &parts))
        AfxThrowInternetException(dwContext);
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        AfxThrowInternetException(dwContext, ERROR_INTERNET_UNRECOGNIZED_SCHEME);

    CInternetHandle hFile(::InternetOpenUrlA(m_hSession.Get(), pstrURL, pstrHeaders,
                                             pstrHeaders ? dwHeadersLength : 0, dwFlags, dwContext));
    if (!hFile.IsValid())
        AfxThrowInternetException(dwContext);
    CInternetFile* pFile = new CHttpFile(hFile.Get(), pstrURL, dwContext);
    hFile.Detach();
    return pFile;
}
