// The tries of one download (the package, or the signature beside it): how
// many may follow the first, the waits between them, and the time spent
// waiting in vain. That is the time each failed try waited after its last
// byte (or from its start, when none came), and the waits between tries;
// once it reaches the stall budget the download gives up, and each try may
// wait no longer than what is left of it. A server that stalls, or keeps
// failing, cannot hold the user much longer than one time-out did before
// tries were repeated; a download that goes on bringing bytes is not cut
// short.
#pragma once

#include <windows.h>

#include "update/DownloadTryResult.h"

class CDownloadStop;

class CDownloadTries {
public:
    // pszWhat names the download in the log ("download", "fetch").
    CDownloadTries(CDownloadStop& stop, LPCSTR pszWhat);
    CDownloadTries(const CDownloadTries&) = delete;
    CDownloadTries& operator=(const CDownloadTries&) = delete;

    // A try starts, or a byte of its body arrived: waiting in vain counts from now.
    void MarkProgress();
    // The WinInet time-outs of the next try: no longer than what is left of the budget.
    DWORD TryTimeout() const;

    enum class Next { Retry, GiveUp, Stopped };
    // After a try that ended Transient or Restart: counts it as a try, then
    // waits before a transient one (1, 2, 4 s, or the server's Retry-After
    // up to DOWNLOAD_MAX_RETRY_AFTER_S); a restart follows at once. GiveUp
    // when the tries or the budget are spent, with the reason in the log;
    // Stopped when a stop ended the wait.
    Next AfterFailedTry(const CDownloadTryResult& r);

private:
    // What is left of the stall budget, counting the wait since the last byte of the try under way.
    DWORD RemainingBudget() const;

    CDownloadStop& m_stop;
    LPCSTR m_pszWhat;
    int m_nRetries = 0;
    DWORD m_dwWaitedMs = 0;  // in failed tries after their last byte, and between tries
    DWORD m_dwLastByte;      // of the try under way, or its start
};
