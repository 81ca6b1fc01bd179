#include "update/DownloadRequest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CDownloadRequest::CDownloadRequest(const unsigned char* pBody, size_t nBody, const CServing& serving)
    : m_pBody(pBody), m_nBody(nBody), m_serving(serving)
{
    if (m_serving.nRepeat > m_nBody)
        m_serving.nRepeat = m_nBody;
}

bool CDownloadRequest::Read(void* pBuffer, UINT nCount, UINT& nRead)
{
    nRead = 0;
    ++m_nReads;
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
        if (m_nAt == m_nBody) {
            if (m_serving.nRepeat == 0)
                break;
            m_nAt = m_nBody - m_serving.nRepeat;
        }
        const size_t n = std::min(nPiece - nRead, m_nBody - m_nAt);
        std::memcpy(pOut + nRead, m_pBody + m_nAt, n);
        m_nAt += n;
        nRead += static_cast<UINT>(n);
    }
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
    m_nAllowedUpTo = m_nServed + std::min(nBytes, ~0ULL - m_nServed);
    m_pszAllowedFor = pszWhat;
}
