/*
 * Downloads a package and lets it through only when the signature accepts the digest taken while
 * its bytes were written. A package that was assembled or resumed gets a second attempt as a full
 * download; one downloaded whole does not. Both attempts use the same file handle and digest
 * object, and PlaceAcceptedPackage is reached only after an accepted signature.
 */
#include "trust/VerifiedDownload.h"

#include "delta/DownloadPackageFile.h"
#include "trust/PackageDigest.h"
#include "trust/VerifyPackage.h"
#include "update/DownloadFile.h"
#include "update/DownloadStop.h"
#include "update/UpdateLog.h"

bool DownloadVerifiedPackage(const CString& url, const CString& signatureUrl, const char* publicKeyBase64,
                             const CString& localPath, CWnd* progressWnd, CDownloadStop* pStop, CPackageFile& file,
                             std::string& acceptedSignature)
{
    CPackageDigest digest;
    unsigned char packageDigest[BLAKE2B_512_SIZE];
    PackageOrigin origin = PackageOrigin::Downloaded;
    CString storedPath;
    // Finish comes after the download because it waits until the queued bytes are hashed.
    if (!DownloadPackageFile(url, localPath, progressWnd, pStop, file, &digest, origin, storedPath) ||
        !digest.Finish(packageDigest))
        return false;
    if (VerifySignedDigest(signatureUrl, publicKeyBase64, localPath, packageDigest, acceptedSignature, pStop))
        return PlaceAcceptedPackage(file, storedPath, localPath, origin);
    // A requested stop also ends here, since it may have cut off the signature's fetch and so says
    // nothing about the package.
    if (origin == PackageOrigin::Downloaded || (pStop && pStop->IsRequested()))
        return false;
    if (origin == PackageOrigin::Assembled)
        UpdateLog("the signature refuses the package assembled from the kept one: the whole package is downloaded "
                  "once");
    else
        UpdateLog("the signature refuses the package resumed from bytes an earlier download left: the whole "
                  "package is downloaded once");
    // Into the same file, through the handle that holds it.
    if (!DownloadFile(url, storedPath, progressWnd, pStop, file, &digest) || !digest.Finish(packageDigest))
        return false;
    if (!VerifySignedDigest(signatureUrl, publicKeyBase64, localPath, packageDigest, acceptedSignature, pStop))
        return false;
    return PlaceAcceptedPackage(file, storedPath, localPath, PackageOrigin::Downloaded);
}
