// The request that the multipart reader reads through, for the fuzz build:
// its body is bytes in memory, handed out in pieces of changing size as a
// connection would, with a stop raised at a chosen read and, when asked, a
// body without end (its last bytes again and again).
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

class CDownloadRequest {
public:
    struct CServing {
        // The sizes of the pieces, in turn; 0: all that is asked.
        std::vector<size_t> pieceSizes;
        // From this read on (1 for the first) a stop is raised; 0: never.
        size_t nStopAtRead = 0;
        // Past the body, its last nRepeat bytes again and again; 0: the body ends.
        size_t nRepeat = 0;
    };

    CDownloadRequest(const unsigned char* pBody, size_t nBody, const CServing& serving);
    CDownloadRequest(const CDownloadRequest&) = delete;
    CDownloadRequest& operator=(const CDownloadRequest&) = delete;

    // Up to nCount bytes of the body; 0 at its end. False once the stop is raised.
    bool Read(void* pBuffer, UINT nCount, UINT& nRead);

    // The run stops with a report when more than nBytes are read from now on
    // (what one call of the reader may read of a body without end).
    void Allow(ULONGLONG nBytes, const char* pszWhat);
    ULONGLONG GetServed() const { return m_nServed; }
    bool IsAtEnd() const { return m_bAtEnd; }
    bool IsStopped() const { return m_bStopped; }

private:
    const unsigned char* m_pBody;
    size_t m_nBody;
    CServing m_serving;
    size_t m_nAt = 0;
    std::vector<unsigned char> m_repeat;  // the body's last bytes, as many times as fill a block
    size_t m_nRepeatAt = 0;
    size_t m_nReads = 0;
    ULONGLONG m_nServed = 0;
    ULONGLONG m_nAllowedUpTo = ~0ULL;
    const char* m_pszAllowedFor = "";
    bool m_bAtEnd = false;
    bool m_bStopped = false;
};
