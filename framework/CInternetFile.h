// The body stream of an opened URL. Reads are served from a read-ahead buffer,
// filled by InternetReadFile calls as large as what has arrived: WinInet's
// cost is per call, so many small reads straight from WinInet are slow, and a
// read larger than what has arrived would wait for the rest.
#pragma once

#include <windows.h>

#include <vector>

#include "framework/CInternetHandle.h"
#include "framework/CObject.h"
#include "framework/CString.h"

class CInternetFile : public CObject {
public:
    enum { DEFAULT_READ_BUFFER_SIZE = 64 * 1024 };

    // Owns the request hFile and the connection hConnect it was made on.
    CInternetFile(CInternetHandle hConnect, CInternetHandle hFile, LPCSTR pstrURL, DWORD_PTR dwContext);
    ~CInternetFile() override;

    // Up to nCount bytes of the body; 0 at its end. Throws CInternetException*.
    virtual UINT Read(void* lpBuf, UINT nCount);
    // Closes the request and its connection; reading afterwards throws.
    virtual void Close();
    // Forgets the request handle without closing it: another thread closed it
    // (to end a blocked read), and a handle is closed only once.
    void ForgetClosedHandle();

    // 0 reads straight from WinInet. Discards nothing: only allowed before the first read.
    BOOL SetReadBufferSize(UINT nReadSize);
    UINT GetReadBufferSize() const { return static_cast<UINT>(m_buffer.size()); }
    BOOL SetOption(DWORD dwOption, DWORD dwValue, DWORD dwFlags = 0);

    HINTERNET GetHandle() const { return m_hFile.Get(); }
    CString GetFileURL() const { return m_strURL; }

protected:
    // Up to nCount bytes of the body, no more than have arrived while it comes
    // in slowly; waits only while nothing has arrived. 0 at the end of the body.
    virtual UINT ReadFromWinInet(void* lpBuf, UINT nCount);

    CInternetHandle m_hConnect;
    CInternetHandle m_hFile;
    CString m_strURL;
    DWORD_PTR m_dwContext;

private:
    std::vector<BYTE> m_buffer;
    UINT m_nBufferPos = 0;
    UINT m_nBufferEnd = 0;
    bool m_bReadStarted = false;
    // The last large read was filled at once: the body streams in.
    bool m_bStreaming = false;
};
