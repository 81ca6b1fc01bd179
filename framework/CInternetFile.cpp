#include "framework/CInternetFile.h"

#include <wininet.h>

#include <cstring>
#include <utility>

#include "framework/CInternetException.h"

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
    DWORD dwRead = 0;
    if (!::InternetReadFile(m_hFile.Get(), lpBuf, nCount, &dwRead))
        AfxThrowInternetException(m_dwContext);
    return dwRead;
}
