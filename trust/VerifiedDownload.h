// The package of an upgrade, downloaded (or assembled from the kept one) with
// the signature's digest taken as its bytes reach the disk, then checked.
#pragma once

#include <string>

#include "framework/CString.h"

class CDownloadStop;
class CPackageFile;
class CWnd;

// DownloadPackageFile, then VerifySignedDigest over the bytes written. When
// the signature refuses a package assembled from the kept one (a kept
// package damaged or altered, or another encoder's bytes of the same size),
// or one resumed from bytes that an earlier run left (zeros where a power
// cut lost them), the log says so and the whole package is downloaded once
// more and checked again; never more than once. file stays open (the caller's hold) whatever
// the result.
bool DownloadVerifiedPackage(const CString& url, const CString& signatureUrl, const char* publicKeyBase64,
                             const CString& localPath, CWnd* progressWnd, CDownloadStop* pStop, CPackageFile& file,
                             std::string& acceptedSignature);
