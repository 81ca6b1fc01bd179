/*
 * Fetches a small signature text by URL and hands it, with the key and the local file, to the
 * minisign check; a failed fetch counts as a failed check.
 */
#include "update/VerifyPackage.h"

#include <string>

#include "ScrivelConfig.h"
#include "update/FetchSmallFile.h"
#include "update/Minisign.h"

bool VerifySignedFile(const CString& signatureUrl, const char* publicKeyBase64,
                      const CString& localPath)
{
    std::string signatureText;
    if (!FetchSmallFile(signatureUrl, MAX_SIGNATURE_SIZE, signatureText))
        return false;
    return VerifyMinisign(publicKeyBase64, signatureText, localPath);
}

bool VerifyPackage(const CString& localPath)
{
    return VerifySignedFile(CString(SCRIVEL_PACKAGE_URL) + ".minisig", SCRIVEL_PUBLIC_KEY, localPath);
}
