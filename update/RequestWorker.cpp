#include "update/RequestWorker.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/CHttpFile.h"
#include "framework/CInternetException.h"
#include "framework/CInternetSession.h"
#include "framework/CKernelHandle.h"
#include "update/DownloadStop.h"

namespace {
enum { WORK_NONE, WORK_SEND, WORK_READ, WORK_QUIT };

HANDLE NewEvent()
{
    return ::CreateEventA(/*lpEventAttributes=*/nullptr, /*bManualReset=*/FALSE, /*bInitialState=*/FALSE,
                          /*lpName=*/nullptr);
}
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
    std::vector<BYTE> buffer;
    UINT nRead = 0;
    CInternetException* pError = nullptr;
    // Set before the last WORK_QUIT when the stop closed the request handle.
    bool bHandleClosed = false;

    ~CState()
    {
        if (pError)
            pError->Delete();
        if (pFile && bHandleClosed)
            pFile->ForgetClosedHandle();
    }

    void Work()
    {
        for (;;) {
            ::WaitForSingleObject(hGo.Get(), INFINITE);
            if (nJob == WORK_QUIT)
                return;
            try {
                if (nJob == WORK_SEND)
                    pFile->SendRequest(headers.c_str(), static_cast<DWORD>(headers.size()));
                else
                    nRead = pFile->Read(buffer.data(), static_cast<UINT>(buffer.size()));
            } catch (CInternetException* e) {
                pError = e;
            }
            ::SetEvent(hDone.Get());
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
        // The worker is idle: the request ends here and now.
        if (m_stop.UnregisterRequest())
            m_pState->pFile->ForgetClosedHandle();
        m_pState->pFile->Close();
    }
    // The worker is idle, or in a call that a stop abandoned: either way it
    // quits once it looks again, and frees the request if it is the last.
    m_pState->nJob = WORK_QUIT;
    ::SetEvent(m_pState->hGo.Get());
}

void CRequestWorker::Abandon()
{
    m_bAbandoned = true;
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

bool CRequestWorker::Read(void* pBuffer, UINT nCount, UINT& nRead)
{
    nRead = 0;
    m_pState->buffer.resize(nCount);
    if (!Run(WORK_READ))
        return false;
    nRead = m_pState->nRead;
    std::memcpy(pBuffer, m_pState->buffer.data(), nRead);
    return true;
}

CHttpFile& CRequestWorker::GetFile() { return *m_pState->pFile; }
