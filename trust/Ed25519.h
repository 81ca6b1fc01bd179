// Ed25519 signature checks and BLAKE2b-512 file digests, over libgcrypt.
#pragma once

#include <windows.h>

#include <cstddef>

#include "trust/GcryptHandles.h"

const size_t ED25519_PUBLIC_KEY_SIZE = 32;
const size_t ED25519_SIGNATURE_SIZE = 64;
const size_t BLAKE2B_512_SIZE = 64;

// Checks one Ed25519 signature (R || S) over a message given in pieces of any
// size: [S]B = R + [k]A with k = SHA-512(R || A || message) mod L, compared on
// the encoding of R. libgcrypt's own EdDSA check cannot take a message above
// 64 KiB, and takes an S of L or more; both are handled here.
class CEd25519Verifier {
public:
    // False when S is not below L or the public key is no curve point.
    bool Begin(const unsigned char* publicKey, const unsigned char* signature);
    void Update(const void* pData, size_t nBytes) { m_hash.Write(pData, nBytes); }
    bool Finish();

private:
    unsigned char m_publicKey[ED25519_PUBLIC_KEY_SIZE] = {};
    unsigned char m_signature[ED25519_SIGNATURE_SIZE] = {};
    CGcryHash m_hash;
    bool m_bStarted = false;
};

bool VerifyEd25519(const unsigned char* publicKey, const unsigned char* signature,
                   const void* message, size_t nMessage);

// Unkeyed BLAKE2b-512 of a file's bytes, read through hFile from its start
// in fixed pieces; the handle is left at the end of the file.
bool HashFileBlake2b512(HANDLE hFile, unsigned char* digest);
