#include "update/DownloadFile.h"

#include <memory>

#include "framework/CInternetSession.h"
#include "update/DownloadRequest.h"
#include "update/DownloadSettings.h"
#include "update/DownloadStop.h"
#include "update/PackageDownload.h"
#include "update/PackageFile.h"

bool DownloadFile(const CString& url, const CString& localPath, CWnd* progressWnd, CDownloadStop* pStop)
{
    CPackageFile file;
    return DownloadFile(url, localPath, progressWnd, pStop, file, /*pDigest=*/nullptr);
}

bool DownloadFile(const CString& url, const CString& localPath, CWnd* progressWnd, CDownloadStop* pStop,
                  CPackageFile& file, CWrittenBytesDigest* pDigest)
{
    // A failure here is left to the framework's error box. Shared: a read
    // that a stop left behind holds the session until it ends.
    auto pSession = std::make_shared<CInternetSession>();
    ConfigureDownloadSession(*pSession);
    CDownloadStop ownStop;
    CPackageDownload download(pSession, url, localPath, progressWnd, pStop ? *pStop : ownStop, file, pDigest);
    return download.Run();
}
