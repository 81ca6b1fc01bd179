// minisign's key and signature formats, and the check of a file against them.
#pragma once

#include <string>

#include "framework/CString.h"

// True when signatureText (the four lines of a .minisig file) is a signature
// by publicKeyBase64 (the key line of a minisign .pub file) of the exact bytes
// of the file at filePath, with a valid global signature over its trusted
// comment. Both the prehashed ("ED") and the legacy ("Ed") kinds are accepted.
bool VerifyMinisign(const char* publicKeyBase64, const std::string& signatureText,
                    const CString& filePath);
