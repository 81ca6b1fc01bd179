#include "framework/BusyWork.h"

#include <process.h>

#include <exception>

#include "framework/CKernelHandle.h"
#include "framework/WindowTextQueue.h"

namespace {

// The busy work in progress; only one runs at a time (the GUI thread waits for it).
struct CBusyWork {
    const std::function<bool()>* pWork = nullptr;
    bool bResult = false;
    std::exception_ptr workError;

    DWORD dwGuiThreadId = 0;
    DWORD dwWorkThreadId = 0;
    CWindowTextQueue texts;
    CKernelHandle hCallWaiting{ ::CreateEventA(nullptr, /*bManualReset=*/FALSE, FALSE, nullptr) };
    CKernelHandle hCallDone{ ::CreateEventA(nullptr, /*bManualReset=*/FALSE, FALSE, nullptr) };
    const std::function<void()>* pCall = nullptr;
    std::exception_ptr callError;
};

CBusyWork* g_pBusy = nullptr;

// Longest time between two looks at the message queue while the work runs.
const DWORD PUMP_INTERVAL_MS = 50;
// Paint messages handled per look; a window that never validates itself cannot hold the loop.
const int MAX_PAINTS_PER_PUMP = 64;

unsigned __stdcall WorkThread(void* pParam)
{
    CBusyWork* pBusy = static_cast<CBusyWork*>(pParam);
    try {
        pBusy->bResult = (*pBusy->pWork)();
    } catch (...) {
        pBusy->workError = std::current_exception();
    }
    return 0;
}

void DiscardInput()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) {
    }
}

// Sent messages are delivered inside PeekMessage; paint messages are dispatched.
void AnswerAndPaint()
{
    DiscardInput();
    MSG msg;
    for (int i = 0; i < MAX_PAINTS_PER_PUMP && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT); ++i)
        ::DispatchMessageA(&msg);
}

void RunWaitingCall(CBusyWork& busy)
{
    try {
        (*busy.pCall)();
    } catch (...) {
        busy.callError = std::current_exception();
    }
    ::SetEvent(busy.hCallDone.Get());
}

}  // namespace

bool AfxRunBusy(const std::function<bool()>& work)
{
    if (g_pBusy)  // already inside busy work: nothing more to keep alive
        return work();

    CBusyWork busy;
    busy.pWork = &work;
    busy.dwGuiThreadId = ::GetCurrentThreadId();
    if (!busy.hCallWaiting.IsValid() || !busy.hCallDone.IsValid() || !busy.texts.IsValid())
        return work();
    g_pBusy = &busy;  // before the thread starts: its first call may come at once
    unsigned nThreadId = 0;
    CKernelHandle hThread(reinterpret_cast<HANDLE>(
        ::_beginthreadex(nullptr, /*stack_size=*/0, &WorkThread, &busy, CREATE_SUSPENDED, &nThreadId)));
    if (!hThread.IsValid()) {
        g_pBusy = nullptr;
        return work();
    }
    busy.dwWorkThreadId = nThreadId;
    ::ResumeThread(hThread.Get());

    const HANDLE handles[] = { hThread.Get(), busy.hCallWaiting.Get(), busy.texts.WaitingEvent() };
    for (;;) {
        const DWORD dwWait = ::MsgWaitForMultipleObjectsEx(3, handles, PUMP_INTERVAL_MS,
                                                          QS_SENDMESSAGE | QS_PAINT | QS_INPUT, /*dwFlags=*/0);
        // Texts first: they were given before any call that now waits.
        busy.texts.SetWaitingTexts();
        if (dwWait == WAIT_OBJECT_0)
            break;
        if (dwWait == WAIT_OBJECT_0 + 1)
            RunWaitingCall(busy);
        else if (dwWait == WAIT_FAILED)
            ::Sleep(PUMP_INTERVAL_MS);
        AnswerAndPaint();
    }
    g_pBusy = nullptr;
    DiscardInput();

    if (busy.workError)
        std::rethrow_exception(busy.workError);
    return busy.bResult;
}

bool AfxSetWindowTextFromWork(HWND hWnd, LPCSTR lpszString)
{
    CBusyWork* pBusy = g_pBusy;
    if (!pBusy || ::GetCurrentThreadId() != pBusy->dwWorkThreadId ||
        ::GetWindowThreadProcessId(hWnd, nullptr) != pBusy->dwGuiThreadId)
        return false;
    pBusy->texts.Push(hWnd, lpszString);
    return true;
}

void AfxCallOnGuiThread(const std::function<void()>& fn)
{
    CBusyWork* pBusy = g_pBusy;
    if (!pBusy || ::GetCurrentThreadId() == pBusy->dwGuiThreadId) {
        fn();
        return;
    }
    pBusy->pCall = &fn;
    pBusy->callError = nullptr;
    ::SetEvent(pBusy->hCallWaiting.Get());
    ::WaitForSingleObject(pBusy->hCallDone.Get(), INFINITE);
    pBusy->pCall = nullptr;
    if (pBusy->callError)
        std::rethrow_exception(pBusy->callError);
}
