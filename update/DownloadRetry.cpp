/*
 * Sorts failures into those worth another try and those that are final, and sets the growing delay
 * between tries.
 */
#include "update/DownloadRetry.h"

#include <wininet.h>

DWORD DownloadRetryDelayMs(int nRetry)
{
    // Retry 3 gives 1000 << 2 = 4000 ms; the shift stops at 4, so from retry 5 on it stays 16000.
    return nRetry <= 1 ? 1000u : 1000u << (nRetry - 1 < 4 ? nRetry - 1 : 4);
}

bool IsTransientHttpStatus(DWORD dwStatus)
{
    return dwStatus == 408 || dwStatus == 429 || (dwStatus >= 500 && dwStatus <= 599);
}

bool IsTransientInternetError(DWORD dwError)
{
    switch (dwError) {
    case ERROR_INTERNET_TIMEOUT:
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
    // Wine's WinInet passes on the socket's own codes for these.
    case WSAETIMEDOUT:
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return true;
    default:
        return false;
    }
}
