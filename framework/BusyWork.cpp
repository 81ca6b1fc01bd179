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
    const CBusyMessageFilter* pFilter = nullptr;  // null: input dropped, posted messages wait
    bool bQuit = false;
    WPARAM nQuitCode = 0;

    DWORD dwGuiThreadId = 0;
    DWORD dwWorkThreadId = 0;
    HANDLE hWorkThread = nullptr;  // owned by AfxRunBusy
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
// Filtered messages per look, for the same reason.
const int MAX_FILTERED_PER_PUMP = 64;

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

// Input and posted messages go to the filter; a quit request is kept for later.
void FilterQueued(CBusyWork& busy)
{
    MSG msg;
    for (int i = 0; i < MAX_FILTERED_PER_PUMP &&
                    ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT | PM_QS_POSTMESSAGE);
         ++i) {
        if (msg.message == WM_QUIT) {
            busy.bQuit = true;
            busy.nQuitCode = msg.wParam;
        } else if ((*busy.pFilter)(msg) == CBusyMessage::Dispatch) {
            ::DispatchMessageA(&msg);
        }
    }
}

// Sent messages are delivered inside PeekMessage; paint messages are dispatched.
void AnswerAndPaint(CBusyWork& busy)
{
    if (busy.pFilter)
        FilterQueued(busy);
    else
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

// The GUI thread's side until the work thread has ended; may run again,
// nested, from a handler that it dispatches.
void ServeUntilWorkEnds(CBusyWork& busy)
{
    const HANDLE handles[] = { busy.hWorkThread, busy.hCallWaiting.Get(), busy.texts.WaitingEvent() };
    const DWORD dwWake = QS_SENDMESSAGE | QS_PAINT | QS_INPUT | (busy.pFilter ? QS_POSTMESSAGE | QS_TIMER : 0);
    for (;;) {
        const DWORD dwWait = ::MsgWaitForMultipleObjectsEx(3, handles, PUMP_INTERVAL_MS, dwWake, /*dwFlags=*/0);
        // Texts first: they were given before any call that now waits.
        busy.texts.SetWaitingTexts();
        if (dwWait == WAIT_OBJECT_0)
            break;
        if (dwWait == WAIT_OBJECT_0 + 1)
            RunWaitingCall(busy);
        else if (dwWait == WAIT_FAILED)
            ::Sleep(PUMP_INTERVAL_MS);
        AnswerAndPaint(busy);
    }
}

}  // namespace

bool AfxRunBusy(const std::function<bool()>& work, const CBusyMessageFilter& filter)
{
    if (g_pBusy)  // already inside busy work: nothing more to keep alive
        return work();

    CBusyWork busy;
    busy.pWork = &work;
    busy.pFilter = filter ? &filter : nullptr;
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
    busy.hWorkThread = hThread.Get();
    ::ResumeThread(hThread.Get());

    ServeUntilWorkEnds(busy);
    // What came in with the end of the work is judged like the rest.
    if (busy.pFilter)
        FilterQueued(busy);
    g_pBusy = nullptr;
    DiscardInput();
    if (busy.bQuit)
        ::PostQuitMessage(static_cast<int>(busy.nQuitCode));

    if (busy.workError)
        std::rethrow_exception(busy.workError);
    return busy.bResult;
}

void AfxWaitBusyWork()
{
    CBusyWork* pBusy = g_pBusy;
    if (pBusy && ::GetCurrentThreadId() == pBusy->dwGuiThreadId)
        ServeUntilWorkEnds(*pBusy);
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
