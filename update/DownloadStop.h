// A stop signal for a download running on another thread. The thread that
// wants the download to end (the dialog's, on Cancel) calls Request(); the
// download registers the WinInet request it is waiting on, and Request()
// closes that handle, which ends a blocked HttpSendRequest or
// InternetReadFile at once instead of after the time-out. Waits between
// tries wait on the stop's event, so they end at once too.
#pragma once

#include <windows.h>
#include <wininet.h>

#include "framework/CCriticalSection.h"
#include "framework/CKernelHandle.h"

class CDownloadStop {
public:
    CDownloadStop();
    CDownloadStop(const CDownloadStop&) = delete;
    CDownloadStop& operator=(const CDownloadStop&) = delete;

    // Any thread, any number of times.
    void Request();
    bool IsRequested() const;
    // Clears a request, for the next download; not while one runs.
    void Reset();

    // Waits up to dwMilliseconds; true when a stop is (or becomes) requested.
    bool Wait(DWORD dwMilliseconds) const;
    // Signalled by Request(), for waits on more than the stop; may be null.
    HANDLE GetEvent() const { return m_hEvent.Get(); }

    // The request handle that Request() closes. False, and nothing kept,
    // when the stop was already requested: the request is not to be sent.
    bool RegisterRequest(HINTERNET hRequest);
    // True when Request() closed the registered handle: it must not be
    // closed again.
    bool UnregisterRequest();

private:
    mutable CCriticalSection m_cs;
    CKernelHandle m_hEvent;  // manual-reset, signalled by Request()
    bool m_bRequested = false;
    HINTERNET m_hRequest = nullptr;
    bool m_bClosed = false;
};
