// Window texts that one thread hands to the thread owning the windows, which
// sets them all, in the order given. The giver does not wait for each one.
#pragma once

#include <windows.h>

#include <vector>

#include "framework/CCriticalSection.h"
#include "framework/CKernelHandle.h"
#include "framework/CString.h"

class CWindowTextQueue {
public:
    // Texts that may wait at once; a giver that finds the queue full waits
    // until the owner has set them.
    static const size_t MAX_WAITING = 4096;
    // Texts wake the owner at most this often; between wakes they wait for
    // the owner's next look, which the owner takes at least every so often.
    static const DWORD MIN_WAKE_INTERVAL_MS = 20;

    CWindowTextQueue();

    bool IsValid() const { return m_hWaiting.IsValid() && m_hTaken.IsValid(); }
    // Signalled when texts wait after none did, at most every
    // MIN_WAKE_INTERVAL_MS, and whenever the queue is full. The owner looks
    // on its own as well.
    HANDLE WaitingEvent() const { return m_hWaiting.Get(); }

    // Giver's side: queues hWnd's next text.
    void Push(HWND hWnd, LPCSTR lpszText);

    // Owner's side: sets every waiting text in order. Of several texts for one
    // visible window in a row, only the last is drawn: each is set, but the
    // window does not redraw itself in between.
    void SetWaitingTexts();

    CWindowTextQueue(const CWindowTextQueue&) = delete;
    CWindowTextQueue& operator=(const CWindowTextQueue&) = delete;

private:
    struct CEntry {
        HWND hWnd;
        CString text;
    };

    CCriticalSection m_lock;
    std::vector<CEntry> m_entries;
    CKernelHandle m_hWaiting;  // auto-reset
    CKernelHandle m_hTaken;    // auto-reset: the owner has taken what waited
    DWORD m_dwLastWake = 0;  // giver's side only
};
