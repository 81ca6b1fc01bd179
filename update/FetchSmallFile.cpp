#include "update/FetchSmallFile.h"

#include <memory>

#include "framework/CInternetException.h"
#include "framework/CInternetSession.h"
#include "update/DownloadRequest.h"
#include "update/DownloadSettings.h"
#include "update/DownloadStop.h"
#include "update/UpdateLog.h"

bool FetchSmallFile(const CString& url, size_t nMaxBytes, std::string& body, CDownloadStop* pStop)
{
    body.clear();
    try {
        auto pSession = std::make_shared<CInternetSession>();
        ConfigureDownloadSession(*pSession);
        CDownloadStop ownStop;
        CDownloadRequest request(pSession, pStop ? *pStop : ownStop);
        if (!request.Send(url, /*nRangeStart=*/0, /*validator=*/std::string(), GetDownloadTimeouts()))
            return false;
        const DWORD dwStatus = request.GetAnswer().dwStatus;
        if (dwStatus < 200 || dwStatus > 299) {
            UpdateLog("fetch failed: HTTP %lu", dwStatus);
            return false;
        }
        char piece[1024];
        for (;;) {
            UINT nRead = 0;
            if (!request.Read(piece, sizeof piece, nRead)) {
                UpdateLog("fetch stopped by the user");
                body.clear();
                return false;
            }
            if (nRead == 0)
                break;
            if (nRead > nMaxBytes - body.size()) {
                UpdateLog("fetch failed: the body is larger than %u bytes", static_cast<unsigned>(nMaxBytes));
                body.clear();
                return false;
            }
            body.append(piece, nRead);
        }
    } catch (CInternetException* e) {
        UpdateLog("fetch failed: WinInet error %lu: %s", e->m_dwError, InternetErrorText(e->m_dwError).c_str());
        e->Delete();
        body.clear();
        return false;
    }
    return true;
}
