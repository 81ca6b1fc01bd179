#include "framework/CInternetFile.h"

#include <wininet.h>

#include <cstring>
#include <utility>

#include "framework/CInternetException.h"

namespace {
// What WinInet holds of a body ahead of the reader when it keeps up no more
// (Wine's read buffer; Windows reports at least as much then).
const DWORD WININET_FULL_BUFFER = 8192;
// A large read filled within this time means the body arrives faster than
// the slowest link that progress has to follow closely (over 1 MB/s).
const DWORD STREAMING_READ_MS = 50;
}

CInternetFile::CInternetFile(CInternetHandle hConnect, CInternetHandle hFile, LPCSTR pstrURL,
                             DWORD_PTR dwContext)
    : m_hConnect(std::move(hConnect)),
      m_hFile(std::move(hFile)), m_strURL(pstrURL), m_dwContext(dwContext), m_buffer(DEFAULT_READ_BUFFER_SIZE)
{
}

CInternetFile::~CInternetFile() { Close(); }

void CInternetFile::Close()
{
    m_hFile.Close();
    m_hConnect.Close();
    m_nBufferPos = m_nBufferEnd = 0;
}

void CInternetFile::ForgetClosedHandle()
{
    m_hFile.Detach();
}

BOOL CInternetFile::SetReadBufferSize(UINT nReadSize)
{
    if (m_bReadStarted)
        return FALSE;
    m_buffer.assign(nReadSize, 0);
    m_buffer.shrink_to_fit();
    return TRUE;
}

BOOL CInternetFile::SetOption(DWORD dwOption, DWORD dwValue, DWORD dwFlags)
{
    if (dwFlags != 0) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ::InternetSetOptionA(m_hFile.Get(), dwOption, &dwValue, sizeof dwValue);
}

UINT CInternetFile::Read(void* lpBuf, UINT nCount)
{
    m_bReadStarted = true;
    if (nCount == 0)
        return 0;
    if (m_nBufferPos == m_nBufferEnd) {
        // Reads as large as the buffer gain nothing from it.
        if (nCount >= m_buffer.size())
            return ReadFromWinInet(lpBuf, nCount);
        m_nBufferPos = m_nBufferEnd = 0;
        m_nBufferEnd = ReadFromWinInet(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
        if (m_nBufferEnd == 0)
            return 0;
    }
    UINT n = m_nBufferEnd - m_nBufferPos;
    if (n > nCount)
        n = nCount;
    std::memcpy(lpBuf, m_buffer.data() + m_nBufferPos, n);
    m_nBufferPos += n;
    return n;
}

UINT CInternetFile::ReadFromWinInet(void* lpBuf, UINT nCount)
{
    if (!m_hFile.IsValid())
        AfxThrowInternetException(m_dwContext, ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // A synchronous InternetReadFile waits until the whole request is filled,
    // so on a slow link a large read would hold back bytes that have already
    // arrived. Wait for the first bytes, then ask for no more than have
    // arrived, unless WinInet's own buffer is full: then the body comes in
    // faster than it is read, and a full read costs far fewer calls.
    // While large reads keep being filled at once, the question is skipped:
    // it costs as much as a read, and its answer would be "full" again.
    if (!m_bStreaming) {
        DWORD dwAvailable = 0;
        if (!::InternetQueryDataAvailable(m_hFile.Get(), &dwAvailable, /*dwFlags=*/0, /*dwContext=*/0))
            AfxThrowInternetException(m_dwContext);
        if (dwAvailable > 0 && dwAvailable < WININET_FULL_BUFFER && dwAvailable < nCount)
            nCount = dwAvailable;
    }
    const DWORD dwStart = ::GetTickCount();
    DWORD dwRead = 0;
    m_bStreaming = false;
    if (!::InternetReadFile(m_hFile.Get(), lpBuf, nCount, &dwRead))
        AfxThrowInternetException(m_dwContext);
    m_bStreaming = nCount >= WININET_FULL_BUFFER && dwRead == nCount
                   && ::GetTickCount() - dwStart <= STREAMING_READ_MS;
    return dwRead;
}
