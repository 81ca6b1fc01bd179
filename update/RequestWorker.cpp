#include "update/RequestWorker.h"

#include <wininet.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "framework/CConditionVariable.h"
#include "framework/CCriticalSection.h"
#include "framework/CHttpFile.h"
#include "framework/CInternetException.h"
#include "framework/CInternetSession.h"
#include "framework/CKernelHandle.h"
#include "update/DownloadStop.h"

namespace {
enum { WORK_NONE, WORK_SEND, WORK_READ, WORK_QUIT };

const size_t READ_AHEAD_PIECE = 64 * 1024;
// How often a reader waiting for the body looks at the stop.
const DWORD STOP_LOOK_MS = 20;

HANDLE NewEvent()
{
    return ::CreateEventA(/*lpEventAttributes=*/nullptr, /*bManualReset=*/FALSE, /*bInitialState=*/FALSE,
                          /*lpName=*/nullptr);
}

struct CPiece {
    std::vector<BYTE> bytes;
    size_t nEnd = 0;
    size_t nAt = 0;
};
}  // namespace

// Shared by the download's thread and the worker; the last one to let go
// frees the request, then the session.
struct CRequestWorker::CState {
    std::shared_ptr<CInternetSession> pSession;
    std::unique_ptr<CHttpFile> pFile;
    CKernelHandle hGo{ NewEvent() };
    CKernelHandle hDone{ NewEvent() };
    // Written by the download's thread before hGo, read by it after hDone.
    int nJob = WORK_NONE;
    std::string headers;
    CInternetException* pError = nullptr;  // of the send
    // Set before the last WORK_QUIT when the request handle was closed on
    // another thread (by the stop, or by a reader that left early).
    bool bHandleClosed = false;

    // The body read ahead. Guarded by cs. The threads wait for each other on
    // condition variables, which cost no call into the Wine server: on a
    // fast link the reader waits for nearly every piece.
    CCriticalSection cs;
    CConditionVariable arrived;
    CConditionVariable room;
    std::deque<CPiece> queue;
    std::vector<CPiece> spare;
    size_t nQueued = 0;
    bool bEnded = false;                   // the body's end came after the queue
    CInternetException* pReadError = nullptr;  // a failure came after the queue
    DWORD dwReadError = 0;                 // ... and was thrown; later reads throw it again
    bool bInCall = false;                  // the worker is in a call on the request
    bool bQuit = false;                    // no more reads: the reader left

    // No more reads after the one under way, if any; true when one is.
    bool Quit()
    {
        CSingleLock lock(cs);
        bQuit = true;
        room.WakeAll();
        return bInCall;
    }

    ~CState()
    {
        if (pError)
            pError->Delete();
        if (pReadError)
            pReadError->Delete();
        if (pFile && bHandleClosed)
            pFile->ForgetClosedHandle();
    }

    void Work()
    {
        for (;;) {
            ::WaitForSingleObject(hGo.Get(), INFINITE);
            if (nJob == WORK_QUIT)
                return;
            if (nJob == WORK_READ) {
                ReadAhead();
                continue;
            }
            try {
                pFile->SendRequest(headers.c_str(), static_cast<DWORD>(headers.size()));
            } catch (CInternetException* e) {
                pError = e;
            }
            ::SetEvent(hDone.Get());
        }
    }

    // Until the body ends, a read fails or the reader leaves.
    void ReadAhead()
    {
        const size_t nPiece = std::max<size_t>(READ_AHEAD_PIECE, pFile->GetReadBufferSize());
        for (;;) {
            CPiece piece;
            {
                CSingleLock lock(cs);
                // A full queue is let be until half of it has been read, so
                // that the reader wakes this thread once per half, not per read.
                if (nQueued >= READ_AHEAD_LIMIT) {
                    while (!bQuit && nQueued > READ_AHEAD_LIMIT / 2)
                        room.Wait(cs);
                }
                if (bQuit)
                    return;
                bInCall = true;
                if (!spare.empty()) {
                    piece = std::move(spare.back());
                    spare.pop_back();
                }
            }
            CInternetException* pFailed = nullptr;
            bool bEnd = false;
            try {
                // One byte more than a read asks for: room to read the end.
                piece.bytes.resize(nPiece + 1);
                piece.nAt = 0;
                piece.nEnd = 0;
                piece.nEnd = pFile->Read(piece.bytes.data(), static_cast<UINT>(nPiece));
                // After a body's last announced byte its end is read at once
                // (it cannot wait), so that the reader gets the end with the
                // bytes and never leaves while a read of the request is under way.
                if (piece.nEnd > 0 && pFile->IsBodyComplete())
                    piece.nEnd += pFile->Read(piece.bytes.data() + piece.nEnd,
                                              static_cast<UINT>(piece.bytes.size() - piece.nEnd));
                bEnd = piece.nEnd == 0 || pFile->IsBodyComplete();
            } catch (CInternetException* e) {
                pFailed = e;
            } catch (const std::bad_alloc&) {
                pFailed = new CInternetException(ERROR_NOT_ENOUGH_MEMORY);
            }
            CSingleLock lock(cs);
            bInCall = false;
            if (piece.nEnd > 0) {
                nQueued += piece.nEnd;
                queue.push_back(std::move(piece));
            }
            bEnded = bEnd;
            pReadError = pFailed;
            arrived.WakeAll();
            if (bEnd || pFailed)
                return;
        }
    }
};

CRequestWorker::CRequestWorker(std::shared_ptr<CInternetSession> session, std::unique_ptr<CHttpFile> file,
                               CDownloadStop& stop)
    : m_pState(std::make_shared<CState>()), m_stop(stop)
{
    if (!m_pState->hGo.IsValid() || !m_pState->hDone.IsValid())
        AfxThrowInternetException(/*dwContext=*/1);
    m_pState->pSession = std::move(session);
    m_pState->pFile = std::move(file);
    if (!m_stop.RegisterRequest(m_pState->pFile->GetHandle()))
        m_bAbandoned = true;  // stopped already: nothing is sent
    std::shared_ptr<CState> pState = m_pState;
    try {
        std::thread([pState] { pState->Work(); }).detach();
    } catch (...) {
        m_stop.UnregisterRequest();
        AfxThrowInternetException(/*dwContext=*/1, ERROR_NOT_ENOUGH_MEMORY);
    }
}

CRequestWorker::~CRequestWorker()
{
    if (!m_bAbandoned) {
        CState& state = *m_pState;
        const bool bInCall = state.Quit();
        const bool bClosedByStop = m_stop.UnregisterRequest();
        if (bInCall) {
            // Left before the body's end while a read waits for more of it:
            // closing the handle ends that read (on Windows at once), and the
            // worker frees the request when it returns.
            if (!bClosedByStop)
                ::InternetCloseHandle(state.pFile->GetHandle());
            state.bHandleClosed = true;
        } else {
            // The worker makes no further call: the request ends here and now.
            if (bClosedByStop)
                state.pFile->ForgetClosedHandle();
            state.pFile->Close();
        }
    }
    // The worker is idle, or in a call that was abandoned: either way it
    // quits once it looks again, and frees the request if it is the last.
    m_pState->nJob = WORK_QUIT;
    ::SetEvent(m_pState->hGo.Get());
}

void CRequestWorker::Abandon()
{
    m_bAbandoned = true;
    m_pState->Quit();
    if (m_stop.UnregisterRequest())
        m_pState->bHandleClosed = true;
}

bool CRequestWorker::Run(int nJob)
{
    if (m_bAbandoned)
        return false;
    if (m_stop.IsRequested()) {
        Abandon();
        return false;
    }
    CState& state = *m_pState;
    state.nJob = nJob;
    ::SetEvent(state.hGo.Get());
    const HANDLE waits[] = { state.hDone.Get(), m_stop.GetEvent() };
    const DWORD nWaits = waits[1] ? 2 : 1;
    if (::WaitForMultipleObjects(nWaits, waits, /*bWaitAll=*/FALSE, INFINITE) != WAIT_OBJECT_0) {
        Abandon();
        return false;
    }
    if (state.pError) {
        CInternetException* e = state.pError;
        state.pError = nullptr;
        throw e;
    }
    return true;
}

bool CRequestWorker::Send(const char* pszHeaders, DWORD dwHeadersLength)
{
    m_pState->headers.assign(pszHeaders ? pszHeaders : "", pszHeaders ? dwHeadersLength : 0);
    return Run(WORK_SEND);
}

// Called with the queue's lock held; false when a stop came first. Wakes
// when the worker queues a piece, or after a while to look at the stop (the
// stop's own flag, under its own lock: no thread takes the two the other
// way round).
bool CRequestWorker::WaitForBody()
{
    CState& state = *m_pState;
    if (m_stop.IsRequested())
        return false;
    state.arrived.Wait(state.cs, STOP_LOOK_MS);
    return !m_stop.IsRequested();
}

bool CRequestWorker::Read(void* pBuffer, UINT nCount, UINT& nRead)
{
    nRead = 0;
    if (m_bAbandoned)
        return false;
    if (m_stop.IsRequested()) {
        Abandon();
        return false;
    }
    CState& state = *m_pState;
    if (!m_bReading) {
        m_bReading = true;
        state.nJob = WORK_READ;
        ::SetEvent(state.hGo.Get());
    }
    CInternetException* pFailed = nullptr;
    {
        CSingleLock lock(state.cs);
        if (state.dwReadError != 0 && state.queue.empty())
            AfxThrowInternetException(/*dwContext=*/1, state.dwReadError);
        bool bArrived = true;
        while (bArrived && state.queue.empty() && !state.bEnded && !state.pReadError)
            bArrived = WaitForBody();
        if (!bArrived) {
            state.cs.Unlock();  // Abandon takes it
            Abandon();
            state.cs.Lock();
            return false;
        }
        BYTE* pOut = static_cast<BYTE*>(pBuffer);
        while (nRead < nCount && !state.queue.empty()) {
            CPiece& piece = state.queue.front();
            const size_t n = std::min<size_t>(nCount - nRead, piece.nEnd - piece.nAt);
            std::memcpy(pOut + nRead, piece.bytes.data() + piece.nAt, n);
            piece.nAt += n;
            nRead += static_cast<UINT>(n);
            state.nQueued -= n;
            if (piece.nAt == piece.nEnd) {
                state.spare.push_back(std::move(piece));
                state.queue.pop_front();
            }
        }
        if (state.nQueued <= READ_AHEAD_LIMIT / 2)
            state.room.WakeAll();
        if (nRead == 0 && state.pReadError) {
            pFailed = state.pReadError;
            state.pReadError = nullptr;
            state.dwReadError = pFailed->m_dwError != 0 ? pFailed->m_dwError : ERROR_INTERNET_INTERNAL_ERROR;
        }
    }
    if (pFailed)
        throw pFailed;
    return true;
}

CHttpFile& CRequestWorker::GetFile() { return *m_pState->pFile; }
