/*
 * Hands pieces from one thread to another under one lock and one condition variable that both
 * sides share. Put adds a piece and its cost, Take removes both, and each wakes the other side
 * only when that side's waiting count is not zero. Close lets the queued pieces drain, while
 * Cancel drops them and stops both sides.
 */
#include "zip/InflatedItemPipe.h"

CInflatedItemPipe::CInflatedItemPipe(size_t nByteLimit) : m_nByteLimit(nByteLimit)
{
    ::InitializeCriticalSection(&m_lock);
    ::InitializeConditionVariable(&m_changed);
}

CInflatedItemPipe::~CInflatedItemPipe()
{
    ::DeleteCriticalSection(&m_lock);
}

size_t CInflatedItemPipe::CostOf(const CInflatedPiece& piece)
{
    // The record counts too: a walk over many empty files stays bounded.
    return sizeof piece + piece.bytes.capacity() + piece.compared.capacity();
}

void CInflatedItemPipe::Wait(unsigned& nWaiting)
{
    // The count changes under the lock and is read under it, so no waiter is missed. The sleep
    // releases the lock and holds it again on return.
    ++nWaiting;
    ::SleepConditionVariableCS(&m_changed, &m_lock, INFINITE);
    --nWaiting;
}

bool CInflatedItemPipe::Put(CInflatedPiece&& piece)
{
    const size_t nCost = CostOf(piece);
    ::EnterCriticalSection(&m_lock);
    // Without the test for an empty queue, a piece that costs more than the limit would wait
    // forever.
    while (!m_bCancelled && !m_pieces.empty() && m_nBytes + nCost > m_nByteLimit)
        Wait(m_nPuttersWaiting);
    const bool bTaken = !m_bCancelled && !m_bClosed;
    if (bTaken) {
        m_pieces.push_back(std::move(piece));
        m_nBytes += nCost;
    }
    // A wake costs a call into the system: only for a side that waits.
    const bool bWake = bTaken && m_nTakersWaiting > 0;
    ::LeaveCriticalSection(&m_lock);
    if (bWake)
        ::WakeAllConditionVariable(&m_changed);
    return bTaken;
}

void CInflatedItemPipe::Close()
{
    ::EnterCriticalSection(&m_lock);
    m_bClosed = true;
    ::LeaveCriticalSection(&m_lock);
    ::WakeAllConditionVariable(&m_changed);
}

bool CInflatedItemPipe::Take(CInflatedPiece& piece)
{
    ::EnterCriticalSection(&m_lock);
    // Tested again after each wake, which may be spurious or meant for the other side.
    while (!m_bCancelled && !m_bClosed && m_pieces.empty())
        Wait(m_nTakersWaiting);
    const bool bTaken = !m_bCancelled && !m_pieces.empty();
    if (bTaken) {
        piece = std::move(m_pieces.front());
        m_pieces.pop_front();
        m_nBytes -= CostOf(piece);
    }
    const bool bWake = bTaken && m_nPuttersWaiting > 0;
    ::LeaveCriticalSection(&m_lock);
    if (bWake)
        ::WakeAllConditionVariable(&m_changed);
    return bTaken;
}

void CInflatedItemPipe::Cancel()
{
    ::EnterCriticalSection(&m_lock);
    m_bCancelled = true;
    m_pieces.clear();
    m_nBytes = 0;
    ::LeaveCriticalSection(&m_lock);
    ::WakeAllConditionVariable(&m_changed);
}
