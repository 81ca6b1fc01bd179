#include "framework/CShutdownBlockReason.h"

CShutdownBlockReason::CShutdownBlockReason(HWND hWnd, LPCWSTR pszReason)
{
    if (::ShutdownBlockReasonCreate(hWnd, pszReason))
        m_hWnd = hWnd;
}

CShutdownBlockReason::~CShutdownBlockReason()
{
    if (m_hWnd)
        ::ShutdownBlockReasonDestroy(m_hWnd);
}
