/*
 * Registers the reason on construction and withdraws it on destruction, but only if the system
 * accepted it.
 */
#include "framework/CShutdownBlockReason.h"

CShutdownBlockReason::CShutdownBlockReason(HWND hWnd, LPCWSTR pszReason)
{
    if (::ShutdownBlockReasonCreate(hWnd, pszReason))
        m_hWnd = hWnd;
    else
        m_dwError = ::GetLastError();
}

CShutdownBlockReason::~CShutdownBlockReason()
{
    if (m_hWnd)
        ::ShutdownBlockReasonDestroy(m_hWnd);
}
