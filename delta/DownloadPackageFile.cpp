#include "delta/DownloadPackageFile.h"

#include <memory>

#include "delta/PackageDelta.h"
#include "framework/CInternetSession.h"
#include "update/DownloadRequest.h"
#include "update/DownloadSettings.h"
#include "update/DownloadStop.h"
#include "update/PackageDownload.h"

bool DownloadPackageFile(const CString& url, const CString& localPath, CWnd* progressWnd, CDownloadStop* pStop,
                         CPackageFile& file, CWrittenBytesDigest* pDigest, PackageOrigin& origin)
{
    origin = PackageOrigin::Downloaded;
    auto pSession = std::make_shared<CInternetSession>();
    ConfigureDownloadSession(*pSession);
    CDownloadStop ownStop;
    CDownloadStop& stop = pStop ? *pStop : ownStop;
    CPackageDelta delta(pSession, url, localPath, progressWnd, stop, file, pDigest);
    switch (delta.Run()) {
    case DeltaEnd::Assembled:
        origin = PackageOrigin::Assembled;
        return true;
    case DeltaEnd::Stopped:
    case DeltaEnd::Failed:
        return false;
    case DeltaEnd::NotPossible:
        break;
    }
    CPackageDownload download(pSession, url, localPath, progressWnd, stop, file, pDigest);
    download.TakeAnswer(delta.TakeWholeAnswer());
    const bool bStored = download.Run();
    if (download.KeptEarlierBytes())
        origin = PackageOrigin::Resumed;
    return bStored;
}
