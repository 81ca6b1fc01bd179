/*
 * Decides after a failed try whether the download goes on, and waits out the delay itself. The
 * retry count and the stall budget live in the object and span its tries. TryTimeout() fits a
 * request's time-outs into what is left of the budget; AfterFailedTry() answers with a retry, a
 * stop or giving up.
 */
#include "update/DownloadTries.h"

#include "update/DownloadRetry.h"
#include "update/DownloadSettings.h"
#include "update/DownloadStop.h"
#include "update/UpdateLog.h"

CDownloadTries::CDownloadTries(CDownloadStop& stop, LPCSTR pszWhat)
    : m_stop(stop), m_pszWhat(pszWhat), m_dwLastByte(::GetTickCount())
{
}

void CDownloadTries::MarkProgress() { m_dwLastByte = ::GetTickCount(); }

DWORD CDownloadTries::RemainingBudget() const
{
    const DWORD dwBudget = GetDownloadStallBudget();
    // Unsigned subtraction stays right when the tick count wraps.
    const DWORD dwWaited = m_dwWaitedMs + (::GetTickCount() - m_dwLastByte);
    return dwWaited >= dwBudget ? 0 : dwBudget - dwWaited;
}

DWORD CDownloadTries::TryTimeout() const
{
    // With a time-out of 30000 ms and 15000 ms of budget left, the try gets 15000; with nothing
    // left it gets 1, not 0.
    const DWORD dwTimeout = GetDownloadTimeouts();
    const DWORD dwRemaining = RemainingBudget();
    if (dwRemaining >= dwTimeout)
        return dwTimeout;
    return dwRemaining > 0 ? dwRemaining : 1;
}

CDownloadTries::Next CDownloadTries::AfterFailedTry(const CDownloadTryResult& r)
{
    if (m_nRetries >= DOWNLOAD_MAX_RETRIES) {
        UpdateLog("%s failed after %d tries: %s", m_pszWhat, m_nRetries + 1, r.reason.c_str());
        return Next::GiveUp;
    }
    DWORD dwWait = 0;  // a restart follows at once
    if (r.end == DownloadTryEnd::Transient) {
        dwWait = DownloadRetryDelayMs(m_nRetries + 1);
        if (r.bHasRetryAfter) {
            if (r.nRetryAfterS > DOWNLOAD_MAX_RETRY_AFTER_S) {
                UpdateLog("%s failed: %s, and the server asks to wait %llu s, longer than %lu s", m_pszWhat,
                          r.reason.c_str(), r.nRetryAfterS, DOWNLOAD_MAX_RETRY_AFTER_S);
                return Next::GiveUp;
            }
            // At most 30000 after the check above; it replaces the computed delay even when
            // shorter.
            dwWait = static_cast<DWORD>(r.nRetryAfterS) * 1000;
        }
    }
    const DWORD dwRemaining = RemainingBudget();
    const DWORD dwNow = ::GetTickCount();
    m_dwWaitedMs += dwNow - m_dwLastByte;
    m_dwLastByte = dwNow;
    // A wait of 4000 ms with 3000 left gives up now instead of after the wait; a restart, which
    // waits 0, gives up here only when nothing is left.
    if (dwWait >= dwRemaining) {
        UpdateLog("%s failed: %s, and %lu ms have been spent waiting in vain", m_pszWhat, r.reason.c_str(),
                  m_dwWaitedMs);
        return Next::GiveUp;
    }
    m_dwWaitedMs += dwWait;
    ++m_nRetries;
    if (r.end == DownloadTryEnd::Restart)
        return Next::Retry;
    UpdateLog("retry %d of %d in %lu ms: %s", m_nRetries, DOWNLOAD_MAX_RETRIES, dwWait, r.reason.c_str());
    return m_stop.Wait(dwWait) ? Next::Stopped : Next::Retry;
}
