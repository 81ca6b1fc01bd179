// The BLAKE2b-512 that a prehashed minisign signature signs, taken over the
// package's bytes as the download writes them (CWrittenBytesDigest), so that
// after the last byte only the signatures are left to verify.
#pragma once

#include "trust/Ed25519.h"
#include "trust/GcryptHandles.h"
#include "update/WrittenBytesDigest.h"

class CPackageDigest : public CWrittenBytesDigest {
public:
    bool Restart() override;
    void Add(const void* pData, size_t nBytes) override;
    // The digest of every byte added since the last Restart into digest
    // (BLAKE2B_512_SIZE bytes). False when it was never started.
    bool Finish(unsigned char* digest);

private:
    CGcryHash m_hash;
};
