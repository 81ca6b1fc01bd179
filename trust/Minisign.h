// minisign's key and signature formats, and the check of a file against them.
#pragma once

#include <windows.h>

#include <string>

#include "trust/Ed25519.h"

const size_t MINISIGN_KEY_ID_SIZE = 8;

// Largest .minisig file accepted; minisign's own lines stay well below it.
const size_t MAX_SIGNATURE_SIZE = 16 * 1024;

struct CMinisignKey {
    unsigned char keyId[MINISIGN_KEY_ID_SIZE];
    unsigned char key[ED25519_PUBLIC_KEY_SIZE];
};

// A prehashed ("ED") signature: Ed25519 over the BLAKE2b-512 of the file, and
// the global signature over that signature and the trusted comment.
struct CMinisignSignature {
    unsigned char keyId[MINISIGN_KEY_ID_SIZE];
    unsigned char signature[ED25519_SIGNATURE_SIZE];
    std::string trustedComment;
    unsigned char globalSignature[ED25519_SIGNATURE_SIZE];
};

// The key line (second line) of a minisign .pub file.
bool ParseMinisignKey(const char* publicKeyBase64, CMinisignKey& key);

// The four lines of a .minisig file. Legacy ("Ed", minisign -l) signatures
// are refused: their global signature does not cover the algorithm, so a
// prehashed signature relabelled as legacy would pass for one over a 64-byte
// file holding the real package's hash.
// When it fails, *ppszWhy (if given) says which line could not be read.
bool ParseMinisignSignature(const std::string& signatureText, CMinisignSignature& sig,
                            const char** ppszWhy = nullptr);

// True when the signature is the key's and its global signature holds: the
// trusted comment is then the signer's, whichever file the signature is for.
bool VerifyMinisignComment(const CMinisignKey& key, const CMinisignSignature& sig);

// True when signatureText is a prehashed signature by publicKeyBase64 of the
// exact bytes readable through hFile (read from its start), with a valid
// global signature over its trusted comment, which then goes to
// pTrustedComment when given. A refusal goes to the update log with its rule.
bool VerifyMinisign(const char* publicKeyBase64, const std::string& signatureText, HANDLE hFile,
                    std::string* pTrustedComment = nullptr);

// The same check for a file whose BLAKE2b-512 (BLAKE2B_512_SIZE bytes) was
// taken as it was written: only the signatures are verified.
bool VerifyMinisignDigest(const char* publicKeyBase64, const std::string& signatureText,
                          const unsigned char* digest, std::string* pTrustedComment = nullptr);
