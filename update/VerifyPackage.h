// The authenticity check of a downloaded package: a minisign signature
// published beside it on the server.
#pragma once

#include <cstddef>

#include "framework/CString.h"

// Largest .minisig body accepted; minisign's own lines stay well below it.
const size_t MAX_SIGNATURE_SIZE = 16 * 1024;

// Fetches the signature from signatureUrl and checks the file at localPath
// against it with publicKeyBase64 (the key line of a minisign .pub file).
bool VerifySignedFile(const CString& signatureUrl, const char* publicKeyBase64,
                      const CString& localPath);

// The built-in check: the package URL + ".minisig", the built-in public key.
// The file stays in place whatever the result.
bool VerifyPackage(const CString& localPath);
