#include "update/FetchSmallFile.h"

#include <memory>

#include "framework/CInternetException.h"
#include "framework/CInternetFile.h"
#include "framework/CInternetSession.h"
#include "update/DownloadSettings.h"

bool FetchSmallFile(const CString& url, size_t nMaxBytes, std::string& body)
{
    body.clear();
    try {
        CInternetSession session;
        ConfigureDownloadSession(session);
        std::unique_ptr<CInternetFile> stream(session.OpenURL(
            url, /*dwContext=*/1, DOWNLOAD_OPEN_FLAGS, /*pstrHeaders=*/nullptr, /*dwHeadersLength=*/0));
        char piece[1024];
        for (;;) {
            UINT nRead = stream->Read(piece, sizeof piece);
            if (nRead == 0)
                break;
            if (nRead > nMaxBytes - body.size()) {
                body.clear();
                return false;
            }
            body.append(piece, nRead);
        }
        stream->Close();
    } catch (CInternetException* e) {
        e->Delete();
        body.clear();
        return false;
    }
    return true;
}
