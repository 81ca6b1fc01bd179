// Which failures of a download are worth another try, and how long to wait first.
#pragma once

#include <windows.h>

// Tries after the first one.
const int DOWNLOAD_MAX_RETRIES = 3;
// A server's Retry-After longer than this is not waited for.
const DWORD DOWNLOAD_MAX_RETRY_AFTER_S = 30;

// The wait before retry nRetry (1, 2, 3): 1, 2 and 4 s.
DWORD DownloadRetryDelayMs(int nRetry);
// 408, 429 and 5xx: the server may answer otherwise a little later.
bool IsTransientHttpStatus(DWORD dwStatus);
// WinInet failures of a request that reached the server: a time-out, a cut
// connection, a garbled answer. Not a refused connection or an unknown host.
bool IsTransientInternetError(DWORD dwError);
