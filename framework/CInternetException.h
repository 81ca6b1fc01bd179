// A WinInet failure, thrown as a pointer by the internet classes.
#pragma once

#include <windows.h>

#include "framework/CException.h"

class CInternetException : public CException {
public:
    explicit CInternetException(DWORD dwError, DWORD_PTR dwContext = 1)
        : m_dwError(dwError), m_dwContext(dwContext) {}

    DWORD m_dwError;
    DWORD_PTR m_dwContext;

    // WinInet's text for the error (the system's for other codes).
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError) const override;
};

// Throws a CInternetException for the calling thread's last error.
[[noreturn]] void AfxThrowInternetException(DWORD_PTR dwContext, DWORD dwError = 0);
