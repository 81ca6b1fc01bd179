/*
 * Serves a body from memory in pieces of chosen sizes, with an optional stop and an optional tail
 * that repeats without end. Read hands out the body first, then cycles through m_repeat, and
 * counts what it served against the limit last set by Allow. Going over that limit aborts the run.
 */
#include "update/DownloadRequest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// The repeated bytes are served from a block of at least this size, so that
// a body without end is handed out in few copies.
const size_t REPEAT_BLOCK = 4096;
}  // namespace

CDownloadRequest::CDownloadRequest(const unsigned char* pBody, size_t nBody, const CServing& serving)
    : m_pBody(pBody), m_nBody(nBody), m_serving(serving)
{
    const size_t nRepeat = std::min(m_serving.nRepeat, m_nBody);
    // Only whole copies are added, so wrapping at the block's end keeps the sequence intact: a
    // 3-byte tail gives 1366 copies, 4098 bytes.
    while (nRepeat != 0 && m_repeat.size() < REPEAT_BLOCK)
        m_repeat.insert(m_repeat.end(), m_pBody + (m_nBody - nRepeat), m_pBody + m_nBody);
}

bool CDownloadRequest::Read(void* pBuffer, UINT nCount, UINT& nRead)
{
    nRead = 0;
    ++m_nReads;
    // With >=, every read after the stop fails too.
    if (m_serving.nStopAtRead != 0 && m_nReads >= m_serving.nStopAtRead) {
        m_bStopped = true;
        return false;
    }
    size_t nPiece = nCount;
    if (!m_serving.pieceSizes.empty()) {
        const size_t nSize = m_serving.pieceSizes[(m_nReads - 1) % m_serving.pieceSizes.size()];
        if (nSize != 0)
            nPiece = std::min(nPiece, nSize);
    }
    unsigned char* pOut = static_cast<unsigned char*>(pBuffer);
    while (nRead < nPiece) {
        size_t n = 0;
        if (m_nAt < m_nBody) {
            n = std::min(nPiece - nRead, m_nBody - m_nAt);
            std::memcpy(pOut + nRead, m_pBody + m_nAt, n);
            m_nAt += n;
        } else if (!m_repeat.empty()) {
            n = std::min(nPiece - nRead, m_repeat.size() - m_nRepeatAt);
            std::memcpy(pOut + nRead, m_repeat.data() + m_nRepeatAt, n);
            m_nRepeatAt = (m_nRepeatAt + n) % m_repeat.size();
        } else {
            break;
        }
        nRead += static_cast<UINT>(n);
    }
    // A read of zero bytes asked for says nothing about the end.
    m_bAtEnd = nRead == 0 && nCount != 0;
    m_nServed += nRead;
    if (m_nServed > m_nAllowedUpTo) {
        std::fprintf(stderr, "fuzz: %s read more than it may of a body without end (%llu bytes so far)\n",
                     m_pszAllowedFor, m_nServed);
        std::abort();
    }
    return true;
}

void CDownloadRequest::Allow(ULONGLONG nBytes, const char* pszWhat)
{
    // The sum is capped at the largest value instead of wrapping, so Allow(~0ULL, "") lifts the
    // limit.
    m_nAllowedUpTo = m_nServed + std::min(nBytes, ~0ULL - m_nServed);
    m_pszAllowedFor = pszWhat;
}
