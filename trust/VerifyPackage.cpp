/*
 * Checks a package against its published signature: fetches the signature's text, has it verified
 * over the file or a ready digest, then weighs its trusted comment against that of the signature
 * kept from the last upgrade. The entry points differ only in where the URL and key come from and
 * in whether the file is still to be read; they all end in VerifyFetchedSignature.
 */
#include "trust/VerifyPackage.h"

#include "ScrivelConfig.h"
#include "update/FetchSmallFile.h"
#include "trust/KeptSignature.h"
#include "trust/Minisign.h"
#include "trust/ReleaseOrder.h"
#include "update/UpdateLog.h"

namespace {
// verify checks the fetched signature's text and gives its trusted comment.
template <typename Verify>
bool VerifyFetchedSignature(const CString& signatureUrl, const char* publicKeyBase64, const CString& localPath,
                            Verify verify, std::string& acceptedSignature, CDownloadStop* pStop)
{
    // Cleared first, so that after a failure the caller does not find the text of an earlier
    // check.
    acceptedSignature.clear();
    std::string signatureText, comment;
    // The order matters: comment counts as the signer's only once verify has passed, so nothing
    // below may run before it.
    if (!FetchSmallFile(signatureUrl, MAX_SIGNATURE_SIZE, signatureText, pStop) || !verify(signatureText, comment))
        return false;
    std::string keptComment, why;
    // Without a kept comment, null is passed on: the timestamps are then not compared, but the
    // file name still is.
    const bool bKept = ReadKeptSignatureComment(localPath, publicKeyBase64, keptComment);
    if (!IsAcceptableRelease(comment, bKept ? &keptComment : nullptr, &why)) {
        UpdateLog("signature refused: %s", why.c_str());
        return false;
    }
    UpdateLog("signature accepted: %s", comment.c_str());
    acceptedSignature = signatureText;
    return true;
}
}  // namespace

bool VerifySignedFile(const CString& signatureUrl, const char* publicKeyBase64, const CString& localPath,
                      HANDLE hPackage, std::string& acceptedSignature, CDownloadStop* pStop)
{
    // The lambda may capture by reference, as it is called only before this function returns.
    return VerifyFetchedSignature(
        signatureUrl, publicKeyBase64, localPath,
        [&](const std::string& text, std::string& comment) {
            return VerifyMinisign(publicKeyBase64, text, hPackage, &comment);
        },
        acceptedSignature, pStop);
}

bool VerifySignedDigest(const CString& signatureUrl, const char* publicKeyBase64, const CString& localPath,
                        const unsigned char* digest, std::string& acceptedSignature, CDownloadStop* pStop)
{
    return VerifyFetchedSignature(
        signatureUrl, publicKeyBase64, localPath,
        [&](const std::string& text, std::string& comment) {
            return VerifyMinisignDigest(publicKeyBase64, text, digest, &comment);
        },
        acceptedSignature, pStop);
}

bool VerifyPackage(const CString& localPath, HANDLE hPackage, std::string& acceptedSignature, CDownloadStop* pStop)
{
    return VerifySignedFile(CString(SCRIVEL_PACKAGE_URL) + ".minisig", SCRIVEL_PUBLIC_KEY, localPath, hPackage,
                            acceptedSignature, pStop);
}

bool VerifyPackageDigest(const CString& localPath, const unsigned char* digest, std::string& acceptedSignature,
                         CDownloadStop* pStop)
{
    return VerifySignedDigest(CString(SCRIVEL_PACKAGE_URL) + ".minisig", SCRIVEL_PUBLIC_KEY, localPath, digest,
                              acceptedSignature, pStop);
}
