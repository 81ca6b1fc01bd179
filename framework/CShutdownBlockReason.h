// The reason a window gives the user for holding up the end of the session,
// shown by the system while the window refuses WM_QUERYENDSESSION. Given for
// as long as the object lives.
#pragma once

#include <windows.h>

class CShutdownBlockReason {
public:
    CShutdownBlockReason(HWND hWnd, LPCWSTR pszReason);
    ~CShutdownBlockReason();
    CShutdownBlockReason(const CShutdownBlockReason&) = delete;
    CShutdownBlockReason& operator=(const CShutdownBlockReason&) = delete;

    // False when the system took no reason (the window still refuses);
    // Error() then tells why (Wine 8 answers ERROR_CALL_NOT_IMPLEMENTED).
    bool IsGiven() const { return m_hWnd != nullptr; }
    DWORD Error() const { return m_dwError; }

private:
    HWND m_hWnd = nullptr;
    DWORD m_dwError = ERROR_SUCCESS;
};
