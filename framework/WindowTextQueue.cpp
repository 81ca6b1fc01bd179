#include "framework/WindowTextQueue.h"

#include <utility>

CWindowTextQueue::CWindowTextQueue()
    : m_hWaiting(::CreateEventA(nullptr, /*bManualReset=*/FALSE, FALSE, nullptr)),
      m_hTaken(::CreateEventA(nullptr, /*bManualReset=*/FALSE, FALSE, nullptr))
{
}

void CWindowTextQueue::Push(HWND hWnd, LPCSTR lpszText)
{
    CEntry entry{ hWnd, CString(lpszText ? lpszText : "") };
    for (;;) {
        bool bPushed = false;
        bool bWasEmpty = false;
        {
            CSingleLock lock(m_lock);
            if (m_entries.size() < MAX_WAITING) {
                bWasEmpty = m_entries.empty();
                m_entries.push_back(std::move(entry));
                bPushed = true;
            }
        }
        if (bPushed) {
            // Waking the owner for every text would cost a wake and a redraw
            // each; texts that come quicker than that wait for its next look.
            const DWORD dwNow = ::GetTickCount();
            if (bWasEmpty && dwNow - m_dwLastWake >= MIN_WAKE_INTERVAL_MS) {
                m_dwLastWake = dwNow;
                ::SetEvent(m_hWaiting.Get());
            }
            return;
        }
        // Full: the owner sets what waits, then there is room again.
        ::SetEvent(m_hWaiting.Get());
        ::WaitForSingleObject(m_hTaken.Get(), INFINITE);
    }
}

void CWindowTextQueue::SetWaitingTexts()
{
    std::vector<CEntry> entries;
    {
        CSingleLock lock(m_lock);
        entries.swap(m_entries);
    }
    if (entries.empty())
        return;
    ::SetEvent(m_hTaken.Get());
    for (size_t i = 0; i < entries.size(); ++i) {
        const HWND hWnd = entries[i].hWnd;
        size_t nLast = i;
        while (nLast + 1 < entries.size() && entries[nLast + 1].hWnd == hWnd)
            ++nLast;
        // WM_SETREDRAW turns WS_VISIBLE off and on: only for a window that shows.
        const bool bHold = nLast > i && (::GetWindowLongA(hWnd, GWL_STYLE) & WS_VISIBLE);
        if (bHold)
            ::SendMessageA(hWnd, WM_SETREDRAW, FALSE, 0);
        for (; i < nLast; ++i)
            ::SetWindowTextA(hWnd, entries[i].text);
        if (bHold)
            ::SendMessageA(hWnd, WM_SETREDRAW, TRUE, 0);
        ::SetWindowTextA(hWnd, entries[i].text);
    }
}
