#include "trust/VerifyPackage.h"

#include "ScrivelConfig.h"
#include "update/FetchSmallFile.h"
#include "trust/KeptSignature.h"
#include "trust/Minisign.h"
#include "trust/ReleaseOrder.h"
#include "update/UpdateLog.h"

bool VerifySignedFile(const CString& signatureUrl, const char* publicKeyBase64, const CString& localPath,
                      HANDLE hPackage, std::string& acceptedSignature, CDownloadStop* pStop)
{
    acceptedSignature.clear();
    std::string signatureText, comment;
    if (!FetchSmallFile(signatureUrl, MAX_SIGNATURE_SIZE, signatureText, pStop) ||
        !VerifyMinisign(publicKeyBase64, signatureText, hPackage, &comment))
        return false;
    std::string keptComment, why;
    const bool bKept = ReadKeptSignatureComment(localPath, publicKeyBase64, keptComment);
    if (!IsAcceptableRelease(comment, bKept ? &keptComment : nullptr, &why)) {
        UpdateLog("signature refused: %s", why.c_str());
        return false;
    }
    UpdateLog("signature accepted: %s", comment.c_str());
    acceptedSignature = signatureText;
    return true;
}

bool VerifyPackage(const CString& localPath, HANDLE hPackage, std::string& acceptedSignature, CDownloadStop* pStop)
{
    return VerifySignedFile(CString(SCRIVEL_PACKAGE_URL) + ".minisig", SCRIVEL_PUBLIC_KEY, localPath, hPackage,
                            acceptedSignature, pStop);
}
