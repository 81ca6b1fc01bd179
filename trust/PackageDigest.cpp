#include "trust/PackageDigest.h"

#include <cstring>
#include <system_error>

CPackageDigest::CPackageDigest()
{
    if (InitGcrypt() && m_hash.Open(GCRY_MD_BLAKE2B_512))
        StartWorker();
}

CPackageDigest::~CPackageDigest()
{
    if (!m_worker.joinable())
        return;
    {
        CSingleLock lock(m_cs);
        m_bQuit = true;
        m_queued.WakeAll();
    }
    m_worker.join();
}

void CPackageDigest::StartWorker()
{
    try {
        m_worker = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // Hashed in Add instead: slower, never wrong.
    }
}

void CPackageDigest::Work()
{
    CSingleLock lock(m_cs);
    for (;;) {
        while (!m_bQuit && m_queue.empty())
            m_queued.Wait(m_cs);
        if (m_bQuit)
            return;  // the digest is going: what is queued is of no use
        std::vector<char> block = std::move(m_queue.front());
        m_queue.pop_front();
        m_bHashing = true;
        m_cs.Unlock();
        m_hash.Write(block.data(), block.size());
        m_cs.Lock();
        m_bHashing = false;
        m_nQueuedBytes -= block.size();
        m_spare.push_back(std::move(block));
        if (m_nQueuedBytes <= MAX_QUEUED_BYTES / 2)
            m_hashed.WakeAll();
    }
}

void CPackageDigest::Drain()
{
    if (!m_worker.joinable())
        return;
    CSingleLock lock(m_cs);
    while (!m_queue.empty() || m_bHashing)
        m_hashed.Wait(m_cs);
}

bool CPackageDigest::Restart()
{
    if (!m_hash.IsOpen())
        return false;
    if (m_bStarted) {
        Drain();
        m_hash.Reset();
    }
    m_bStarted = true;
    return true;
}

void CPackageDigest::Add(const void* pData, size_t nBytes)
{
    if (!m_bStarted || nBytes == 0)
        return;
    if (!m_worker.joinable()) {
        m_hash.Write(pData, nBytes);
        return;
    }
    std::vector<char> block;
    {
        CSingleLock lock(m_cs);
        // A full queue takes more once half of it has been hashed: the hash
        // thread wakes this one once per half, not per block.
        if (m_nQueuedBytes >= MAX_QUEUED_BYTES) {
            while (m_nQueuedBytes > MAX_QUEUED_BYTES / 2)
                m_hashed.Wait(m_cs);
        }
        if (!m_spare.empty()) {
            block = std::move(m_spare.back());
            m_spare.pop_back();
        }
        m_nQueuedBytes += nBytes;  // room taken before the copy, which needs no lock
    }
    block.assign(static_cast<const char*>(pData), static_cast<const char*>(pData) + nBytes);
    CSingleLock lock(m_cs);
    m_queue.push_back(std::move(block));
    m_queued.WakeOne();
}

bool CPackageDigest::Finish(unsigned char* digest)
{
    Drain();
    const unsigned char* result = m_bStarted ? m_hash.Read(GCRY_MD_BLAKE2B_512) : nullptr;
    if (!result)
        return false;
    std::memcpy(digest, result, BLAKE2B_512_SIZE);
    return true;
}
