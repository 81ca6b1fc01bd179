// The signature of the last installed release, kept beside the package in the
// install directory (package path + ".minisig"), so that the next upgrade can
// refuse an older release.
#pragma once

#include <string>

#include "framework/CString.h"

// The trusted comment of the kept signature when that file can be read and
// is a signature by publicKeyBase64 with a valid global signature; false
// otherwise (missing, unreadable, too large, forged), which the caller takes
// as "no earlier release".
bool ReadKeptSignatureComment(const CString& packagePath, const char* publicKeyBase64, std::string& comment);

// The kept signature's path: packagePath + ".minisig".
CString KeptSignaturePath(const CString& packagePath);
// Writes signatureText to keptPath in place, and flushes it to the disk. The
// caller has recorded the step (the upgrade journal), which makes it whole or
// undoes it.
bool WriteKeptSignature(const CString& keptPath, const std::string& signatureText);
