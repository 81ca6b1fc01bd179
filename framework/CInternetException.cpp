/*
 * Turns WinInet and system error codes into text for display, and raises them as exceptions
 * allocated on the heap. The text is looked up only when a handler asks for it.
 */
#include "framework/CInternetException.h"

#include <wininet.h>

#include <cstdio>

BOOL CInternetException::GetErrorMessage(LPSTR lpszError, UINT nMaxError) const
{
    if (!lpszError || nMaxError == 0)
        return FALSE;
    lpszError[0] = '\0';
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    HMODULE hWinInet = nullptr;
    // WinInet's messages are stored in wininet.dll, not in the system table. If that module is not
    // loaded, the system lookup is tried instead, and the numbered text below covers a miss.
    if (m_dwError >= INTERNET_ERROR_BASE && m_dwError <= INTERNET_ERROR_LAST) {
        hWinInet = ::GetModuleHandleA("wininet.dll");
        if (hWinInet)
            flags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS;
    }
    DWORD n = ::FormatMessageA(flags, hWinInet, m_dwError, 0, lpszError, nMaxError, /*Arguments=*/nullptr);
    if (n == 0) {
        std::snprintf(lpszError, nMaxError, "Internet error %lu", static_cast<unsigned long>(m_dwError));
        return TRUE;
    }
    // FormatMessage ends system texts with a line break; the box does not want it.
    while (n > 0 && (lpszError[n - 1] == '\n' || lpszError[n - 1] == '\r'))
        lpszError[--n] = '\0';
    return TRUE;
}

void AfxThrowInternetException(DWORD_PTR dwContext, DWORD dwError)
{
    // Read before the allocation below, which could change the thread's last error.
    if (dwError == 0)
        dwError = ::GetLastError();
    throw new CInternetException(dwError, dwContext);
}
