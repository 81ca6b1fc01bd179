// The authenticity check of a downloaded package: a minisign signature
// published beside it on the server, checked over the held package and
// against the signature kept from the last upgrade.
#pragma once

#include <windows.h>

#include <string>

#include "framework/CString.h"

class CDownloadStop;

// Fetches the signature from signatureUrl and accepts it when it is a
// prehashed signature by publicKeyBase64 (the key line of a minisign .pub
// file) of the bytes read through hPackage, its trusted comment names no
// other file than the package, and its timestamp is not older than that of a
// valid signature kept beside localPath. On success acceptedSignature holds
// the signature's text, which the extraction keeps as its last step.
// pStop (may be NULL) ends the signature's fetch, as it ends DownloadFile.
bool VerifySignedFile(const CString& signatureUrl, const char* publicKeyBase64, const CString& localPath,
                      HANDLE hPackage, std::string& acceptedSignature, CDownloadStop* pStop = nullptr);

// The same check for a package whose BLAKE2b-512 (BLAKE2B_512_SIZE bytes,
// CPackageDigest) was taken as the download wrote it: the file is not read
// again.
bool VerifySignedDigest(const CString& signatureUrl, const char* publicKeyBase64, const CString& localPath,
                        const unsigned char* digest, std::string& acceptedSignature, CDownloadStop* pStop = nullptr);

// The built-in check: the package URL + ".minisig", the built-in public key.
// hPackage is the package at localPath, held open (CPackageHold) by the
// caller until the extraction has ended. The file stays in place whatever
// the result.
bool VerifyPackage(const CString& localPath, HANDLE hPackage, std::string& acceptedSignature,
                   CDownloadStop* pStop = nullptr);

// The built-in check over the digest taken as the package was written; the
// package is held (CPackageHold) from its first written byte.
bool VerifyPackageDigest(const CString& localPath, const unsigned char* digest, std::string& acceptedSignature,
                         CDownloadStop* pStop = nullptr);
