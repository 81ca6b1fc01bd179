#include "update/DigestedWrites.h"

#include <vector>

#include "update/DownloadStop.h"
#include "update/PackageFile.h"
#include "update/WrittenBytesDigest.h"

namespace {
const DWORD READ_BACK_PIECE_SIZE = 256 * 1024;
}  // namespace

bool CDigestedWrites::ContinueAfter(ULONGLONG nKept, CDownloadStop& stop, bool& bReadBack)
{
    bReadBack = false;
    if (m_pDigest && m_nDigested != nKept) {
        // Bytes kept from an earlier run are hashed as they are on the disk
        // now, under the hold, so a change made to them since is caught by
        // the signature.
        m_nDigested = NOT_DIGESTED;
        if (!m_pDigest->Restart())
            return false;
        std::vector<char> piece(READ_BACK_PIECE_SIZE);
        for (ULONGLONG nAt = 0; nAt < nKept;) {
            if (stop.IsRequested())
                return false;
            const DWORD n = nKept - nAt < READ_BACK_PIECE_SIZE ? static_cast<DWORD>(nKept - nAt) : READ_BACK_PIECE_SIZE;
            if (!m_file.ReadAt(nAt, piece.data(), n))
                return false;
            m_pDigest->Add(piece.data(), n);
            nAt += n;
        }
        m_nDigested = nKept;
        bReadBack = true;
    }
    return m_file.KeepFirst(nKept);
}

bool CDigestedWrites::Write(const void* pData, size_t nBytes)
{
    if (!m_file.Write(pData, nBytes)) {
        m_nDigested = NOT_DIGESTED;
        return false;
    }
    if (m_pDigest && m_nDigested != NOT_DIGESTED) {
        m_pDigest->Add(pData, nBytes);
        m_nDigested += nBytes;
    }
    return true;
}
