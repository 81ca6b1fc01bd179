/*
 * Hands out one item's bytes piece by piece without copying them, and takes the next piece from
 * the pipe only when the current one is used up. The pointer from Next therefore holds only until
 * the next call. Close can succeed only once the last piece has been reached, by reading on or
 * through SkipRest.
 */
#include "zip/PipedItemSource.h"

CPipedItemSource::CPipedItemSource(CInflatedPiece&& first, CInflatedItemPipe& pipe) : m_pipe(pipe)
{
    m_current.index = first.index;
    // The bytes leave first before it is moved into m_first, which would otherwise keep them for
    // the life of this object.
    m_current.bytes.swap(first.bytes);
    m_current.bLast = first.bLast;
    m_current.endStatus = first.endStatus;
    m_current.bCheckHeld = first.bCheckHeld;
    m_first = std::move(first);
}

ZipVerdict CPipedItemSource::VerdictFor(LPCSTR pszPath) const
{
    return m_first.verdict != ZIPVERDICT_NONE && m_first.compared == pszPath ? m_first.verdict : ZIPVERDICT_NONE;
}

ZipPass CPipedItemSource::Next(const BYTE*& pData)
{
    for (;;) {
        const bool bEnds = m_current.bLast && m_current.endStatus == ZIPPASS_DATA;
        if (!m_bServed) {
            m_bServed = true;
            pData = m_current.bytes.data();
            // An empty piece in the middle is passed over, but an empty last one still reports the
            // end, with 0 bytes.
            if (!m_current.bytes.empty() || bEnds)
                return { ZIPPASS_DATA, static_cast<DWORD>(m_current.bytes.size()), bEnds };
        }
        if (m_current.bLast)
            return bEnds ? ZipPass{ ZIPPASS_DATA, 0, true } : ZipPass{ m_current.endStatus, 0, false };
        const LONG index = m_current.index;
        if (!m_pipe.Take(m_current) || m_current.index != index || m_current.bFirst) {
            // The inflating thread ended, or the pieces are out of step: this
            // item is not whole.
            m_current = CInflatedPiece();
            m_current.index = index;
            m_current.bLast = true;
            m_current.endStatus = ZIPPASS_FAILED;
            // Counts as served, so that the loop returns the failure at once, and later calls
            // repeat it without touching the pipe.
            m_bServed = true;
            continue;
        }
        m_bServed = false;
    }
}

bool CPipedItemSource::Close()
{
    return m_current.bLast && m_current.endStatus == ZIPPASS_DATA && m_current.bCheckHeld;
}

bool CPipedItemSource::SkipRest()
{
    const BYTE* pData = nullptr;
    for (;;) {
        const ZipPass pass = Next(pData);
        if (pass.status != ZIPPASS_DATA)
            return false;
        if (pass.bEnd)
            return true;
    }
}
