// Framework exceptions are thrown as pointers and deleted by whoever catches them.
#pragma once

#include <windows.h>

class CException {
public:
    virtual ~CException() = default;
    virtual BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError) const;
    // The framework's standard error box with the message text.
    virtual int ReportError(UINT nType = MB_OK | MB_ICONEXCLAMATION) const;
    void Delete() { delete this; }
};
