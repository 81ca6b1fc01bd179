/*
 * Downloads a whole small body into a string, with repeated tries over one session. FetchSmallFile
 * sets up the session and loops; FetchOnce makes one request and reports how it ended, and
 * CDownloadTries decides after a transient end whether another try follows. Each try asks from
 * byte 0 again, so no bytes are carried over between tries. Whenever the result is false, the body
 * is left empty.
 */
#include "update/FetchSmallFile.h"

#include <memory>

#include "framework/CInternetException.h"
#include "framework/CInternetSession.h"
#include "update/DownloadRequest.h"
#include "update/DownloadSettings.h"
#include "update/DownloadStop.h"
#include "update/DownloadTries.h"
#include "update/UpdateLog.h"

namespace {
// One GET of the body into memory.
CDownloadTryResult FetchOnce(const std::shared_ptr<CInternetSession>& pSession, const CString& url,
                             size_t nMaxBytes, std::string& body, CDownloadStop& stop, CDownloadTries& tries)
{
    body.clear();
    CDownloadRequest request(pSession, stop);
    if (!request.Send(url, /*nRangeStart=*/0, /*validator=*/std::string(), tries.TryTimeout()))
        return UnansweredTry(request, stop);
    const DWORD dwStatus = request.GetAnswer().dwStatus;
    if (dwStatus < 200 || dwStatus > 299)
        return RefusedTry(request.GetAnswer());
    char piece[1024];
    try {
        for (;;) {
            UINT nRead = 0;
            // Zero bytes mean the end of the body, unless a stop is raised: then the body may be
            // cut short and must not count as done.
            if (!request.Read(piece, sizeof piece, nRead) || (nRead == 0 && stop.IsRequested()))
                return TryResult(DownloadTryEnd::Stopped, "stopped");
            if (nRead == 0)
                return TryResult(DownloadTryEnd::Done, "done");
            // The body never grows past nMaxBytes, so the subtraction cannot wrap. With a cap of
            // 4096 and 4000 bytes held, a read of 96 fits and one of 97 fails.
            if (nRead > nMaxBytes - body.size())
                return TryResult(DownloadTryEnd::Failed, "the body is larger than %u bytes",
                                 static_cast<unsigned>(nMaxBytes));
            body.append(piece, nRead);
            tries.MarkProgress();
        }
    } catch (CInternetException* e) {
        // The code is copied first, because e must not be used after Delete.
        const DWORD dwError = e->m_dwError;
        e->Delete();
        if (stop.IsRequested())
            return TryResult(DownloadTryEnd::Stopped, "stopped");
        return TryResult(DownloadTryEnd::Transient, "reading the body failed after %u bytes: WinInet error %lu: %s",
                         static_cast<unsigned>(body.size()), dwError, InternetErrorText(dwError).c_str());
    }
}
}  // namespace

bool FetchSmallFile(const CString& url, size_t nMaxBytes, std::string& body, CDownloadStop* pStop)
{
    body.clear();
    std::shared_ptr<CInternetSession> pSession;
    try {
        pSession = std::make_shared<CInternetSession>();
        ConfigureDownloadSession(*pSession);
    } catch (CInternetException* e) {
        UpdateLog("fetch failed: WinInet error %lu: %s", e->m_dwError, InternetErrorText(e->m_dwError).c_str());
        e->Delete();
        return false;
    }
    CDownloadStop ownStop;
    // Without a caller's stop a local one stands in, so the code below needs no null checks.
    CDownloadStop& stop = pStop ? *pStop : ownStop;
    CDownloadTries tries(stop, "fetch");
    for (;;) {
        // Starts the clock of this try; otherwise the time since the previous try's last byte
        // would count against it as well.
        tries.MarkProgress();
        const CDownloadTryResult r = FetchOnce(pSession, url, nMaxBytes, body, stop, tries);
        switch (r.end) {
        case DownloadTryEnd::Done:
            return true;
        case DownloadTryEnd::Stopped:
            UpdateLog("fetch stopped by the user");
            body.clear();
            return false;
        case DownloadTryEnd::Failed:
            UpdateLog("fetch failed: %s", r.reason.c_str());
            body.clear();
            return false;
        // FetchOnce asks for no range and never returns Restart; the case merely shares the way of
        // a transient end.
        case DownloadTryEnd::Restart:
        case DownloadTryEnd::Transient:
            break;
        }
        body.clear();
        switch (tries.AfterFailedTry(r)) {
        case CDownloadTries::Next::Retry:
            break;
        case CDownloadTries::Next::GiveUp:
            return false;
        case CDownloadTries::Next::Stopped:
            UpdateLog("fetch stopped by the user while waiting to retry");
            return false;
        }
    }
}
