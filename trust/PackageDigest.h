// The BLAKE2b-512 that a prehashed minisign signature signs, taken over the
// package's bytes as the download writes them (CWrittenBytesDigest), so that
// after the last byte only the signatures are left to verify.
//
// The hashing runs on a thread of its own: Add copies the bytes into a queue
// and returns, so the download goes on reading and writing while the bytes
// before are hashed. Add waits only when the queue already holds
// MAX_QUEUED_BYTES, until half of them are hashed; Restart and Finish wait
// until the queue is empty. Where no thread can be started the bytes are
// hashed in Add itself. The threads wait on condition variables, which cost
// no call into the Wine server (the hash is the slower side, so the
// download waits for it all along).
#pragma once

#include <cstddef>
#include <deque>
#include <thread>
#include <vector>

#include "framework/CConditionVariable.h"
#include "framework/CCriticalSection.h"
#include "trust/Ed25519.h"
#include "trust/GcryptHandles.h"
#include "update/WrittenBytesDigest.h"

class CPackageDigest : public CWrittenBytesDigest {
public:
    static const size_t MAX_QUEUED_BYTES = 1024 * 1024;

    // Opens the hash and starts its thread at once: under Wine a thread
    // takes a few hundredths of a second to start, which thus passes while
    // the request is made, not before the first bytes can be hashed.
    CPackageDigest();
    ~CPackageDigest() override;
    CPackageDigest(const CPackageDigest&) = delete;
    CPackageDigest& operator=(const CPackageDigest&) = delete;

    bool Restart() override;
    void Add(const void* pData, size_t nBytes) override;
    // The digest of every byte added since the last Restart into digest
    // (BLAKE2B_512_SIZE bytes). False when it was never started.
    bool Finish(unsigned char* digest);

private:
    void StartWorker();
    void Work();
    // Waits until the worker has hashed everything queued; the hash is the
    // caller's again afterwards.
    void Drain();

    CGcryHash m_hash;
    CCriticalSection m_cs;
    CConditionVariable m_queued;   // a block came, or the digest is going
    CConditionVariable m_hashed;   // a block was hashed
    std::deque<std::vector<char>> m_queue;
    std::vector<std::vector<char>> m_spare;
    size_t m_nQueuedBytes = 0;
    bool m_bHashing = false;
    bool m_bQuit = false;
    bool m_bStarted = false;  // Restart was called: bytes are taken
    std::thread m_worker;
};
