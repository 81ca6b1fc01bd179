// A WinInet session (InternetOpen) and the URLs opened through it.
#pragma once

#include <windows.h>
#include <wininet.h>

#include "framework/CInternetHandle.h"
#include "framework/CObject.h"
#include "framework/CString.h"

class CHttpFile;
class CInternetFile;

class CInternetSession : public CObject {
public:
    // No agent: the application's name. Throws CInternetException* when
    // WinInet cannot make the session.
    explicit CInternetSession(LPCSTR pstrAgent = nullptr, DWORD_PTR dwContext = 1,
                              DWORD dwAccessType = INTERNET_OPEN_TYPE_PRECONFIG,
                              LPCSTR pstrProxyName = nullptr, LPCSTR pstrProxyBypass = nullptr,
                              DWORD dwFlags = 0);
    ~CInternetSession() override;

    // The time-outs among the options are also kept and set on every request
    // before it is sent: WinInet under Wine does not hand the session's on.
    BOOL SetOption(DWORD dwOption, DWORD dwValue, DWORD dwFlags = 0);

    // Sends a GET request for an http or https URL; the caller deletes the
    // stream. The response status is not looked at. Throws CInternetException*.
    CInternetFile* OpenURL(LPCSTR pstrURL, DWORD_PTR dwContext = 1,
                           DWORD dwFlags = INTERNET_FLAG_TRANSFER_ASCII,
                           LPCSTR pstrHeaders = nullptr, DWORD dwHeadersLength = 0);

    // A GET request for an http or https URL, made but not yet sent
    // (CHttpFile::SendRequest), so that its handle can be handed to whoever
    // may have to close it while it waits. The caller deletes it. Throws
    // CInternetException*.
    CHttpFile* OpenHttpRequest(LPCSTR pstrURL, DWORD_PTR dwContext = 1,
                               DWORD dwFlags = INTERNET_FLAG_TRANSFER_ASCII);

    virtual void Close();

    HINTERNET GetHandle() const { return m_hSession.Get(); }
    DWORD_PTR GetContext() const { return m_dwContext; }
    CString GetAgent() const { return m_strAgent; }

private:
    void ApplyTimeouts(HINTERNET hInternet) const;

    CInternetHandle m_hSession;
    DWORD m_dwConnectTimeout = 0;  // 0: not set, WinInet's default
    DWORD m_dwSendTimeout = 0;
    DWORD m_dwReceiveTimeout = 0;
    DWORD_PTR m_dwContext;
    CString m_strAgent;
};

// The executable's file name without its extension.
CString AfxGetModuleBaseName();
