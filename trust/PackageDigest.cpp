#include "trust/PackageDigest.h"

#include <cstring>

bool CPackageDigest::Restart()
{
    if (m_hash.IsOpen()) {
        m_hash.Reset();
        return true;
    }
    return InitGcrypt() && m_hash.Open(GCRY_MD_BLAKE2B_512);
}

void CPackageDigest::Add(const void* pData, size_t nBytes)
{
    if (m_hash.IsOpen())
        m_hash.Write(pData, nBytes);
}

bool CPackageDigest::Finish(unsigned char* digest)
{
    const unsigned char* result = m_hash.IsOpen() ? m_hash.Read(GCRY_MD_BLAKE2B_512) : nullptr;
    if (!result)
        return false;
    std::memcpy(digest, result, BLAKE2B_512_SIZE);
    return true;
}
