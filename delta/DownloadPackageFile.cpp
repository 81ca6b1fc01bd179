#include "delta/DownloadPackageFile.h"

#include <memory>

#include "delta/PackageDelta.h"
#include "framework/CInternetSession.h"
#include "update/DownloadRequest.h"
#include "update/DownloadSettings.h"
#include "update/DownloadStop.h"
#include "update/PackageDownload.h"
#include "update/PackageFile.h"
#include "update/PartialDownload.h"
#include "update/UpdateLog.h"

namespace {
// A complete earlier package: there, and no partial download.
bool KeepsPackage(const CString& localPath)
{
    const DWORD dwAttributes = ::GetFileAttributesA(localPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           ::GetFileAttributesA(PartialDownloadPath(localPath)) == INVALID_FILE_ATTRIBUTES;
}
}  // namespace

bool DownloadPackageFile(const CString& url, const CString& localPath, CWnd* progressWnd, CDownloadStop* pStop,
                         CPackageFile& file, CWrittenBytesDigest* pDigest, PackageOrigin& origin,
                         CString& storedPath)
{
    origin = PackageOrigin::Downloaded;
    const bool bKept = KeepsPackage(localPath);
    storedPath = bKept ? AssembledPackagePath(localPath) : localPath;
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
    // Beside the kept package, through a handle that may give it its place later.
    if (bKept && !file.IsOpen() && !file.OpenForRename(storedPath)) {
        UpdateLogError("the new package cannot be made beside the kept one", ::GetLastError());
        return false;
    }
    CPackageDownload download(pSession, url, storedPath, progressWnd, stop, file, pDigest);
    download.TakeAnswer(delta.TakeWholeAnswer());
    const bool bStored = download.Run();
    if (download.KeptEarlierBytes())
        origin = PackageOrigin::Resumed;
    return bStored;
}

bool PlaceAcceptedPackage(CPackageFile& file, const CString& storedPath, const CString& localPath,
                          PackageOrigin origin)
{
    if (storedPath == localPath)
        return true;
    // The bytes reach the disk before the name does: a power cut after the
    // rename must not leave a package of zeros, or nothing, in place of the
    // kept one, for the next update to build on.
    if (!file.Flush()) {
        UpdateLogError("the new package cannot be forced to the disk", ::GetLastError());
        return false;
    }
    if (!file.RenameTo(localPath)) {
        UpdateLogError("the new package cannot replace the kept one", ::GetLastError());
        return false;
    }
    RemovePartialDownload(storedPath);
    UpdateLog("the %s package replaces the kept one",
              origin == PackageOrigin::Assembled ? "assembled" : "downloaded");
    return true;
}
