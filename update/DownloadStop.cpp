#include "update/DownloadStop.h"

CDownloadStop::CDownloadStop()
    : m_hEvent(::CreateEventA(/*lpEventAttributes=*/nullptr, /*bManualReset=*/TRUE, /*bInitialState=*/FALSE,
                              /*lpName=*/nullptr))
{
}

void CDownloadStop::Request()
{
    CSingleLock lock(m_cs);
    m_bRequested = true;
    if (m_hEvent.IsValid())
        ::SetEvent(m_hEvent.Get());
    if (m_hRequest && !m_bClosed) {
        // Under the lock: the download cannot unregister (and close) it meanwhile.
        ::InternetCloseHandle(m_hRequest);
        m_bClosed = true;
    }
}

bool CDownloadStop::IsRequested() const
{
    CSingleLock lock(m_cs);
    return m_bRequested;
}

void CDownloadStop::Reset()
{
    CSingleLock lock(m_cs);
    m_bRequested = false;
    if (m_hEvent.IsValid())
        ::ResetEvent(m_hEvent.Get());
}

bool CDownloadStop::Wait(DWORD dwMilliseconds) const
{
    if (!m_hEvent.IsValid()) {  // no event: a plain sleep, still ended by a look at the flag
        ::Sleep(dwMilliseconds);
        return IsRequested();
    }
    return ::WaitForSingleObject(m_hEvent.Get(), dwMilliseconds) == WAIT_OBJECT_0 || IsRequested();
}

bool CDownloadStop::RegisterRequest(HINTERNET hRequest)
{
    CSingleLock lock(m_cs);
    if (m_bRequested)
        return false;
    m_hRequest = hRequest;
    m_bClosed = false;
    return true;
}

bool CDownloadStop::UnregisterRequest()
{
    CSingleLock lock(m_cs);
    const bool bClosed = m_bClosed;
    m_hRequest = nullptr;
    m_bClosed = false;
    return bClosed;
}
