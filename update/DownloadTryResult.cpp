/*
 * Turns a try that brought no usable body into a result that the retry loops can act on.
 * UnansweredTry sorts requests that got no answer, RefusedTry answers with an unwanted status, and
 * both build the reason for the log through TryResult.
 */
#include "update/DownloadTryResult.h"

#include <cstdarg>
#include <cstdio>

#include "update/DownloadRequest.h"
#include "update/DownloadRetry.h"
#include "update/DownloadStop.h"

CDownloadTryResult TryResult(DownloadTryEnd end, LPCSTR pszFormat, ...)
{
    char text[512];
    va_list args;
    va_start(args, pszFormat);
    // A reason longer than 511 characters is cut: vsnprintf keeps the last byte for the
    // terminating zero.
    std::vsnprintf(text, sizeof text, pszFormat, args);
    va_end(args);
    return CDownloadTryResult{ end, text };
}

CDownloadTryResult UnansweredTry(const CDownloadRequest& request, const CDownloadStop& stop)
{
    // Asked before the error code, so that a stop is not taken for a WinInet error and tried
    // again.
    if (stop.IsRequested())
        return TryResult(DownloadTryEnd::Stopped, "stopped");
    const DWORD dwError = request.GetError();
    CDownloadTryResult r =
        TryResult(IsTransientInternetError(dwError) ? DownloadTryEnd::Transient : DownloadTryEnd::Failed,
                  "WinInet error %lu: %s", dwError, InternetErrorText(dwError).c_str());
    r.bNoAnswer = true;
    return r;
}

CDownloadTryResult RefusedTry(const CDownloadAnswer& answer)
{
    if (!IsTransientHttpStatus(answer.dwStatus))
        return TryResult(DownloadTryEnd::Failed, "HTTP %lu", answer.dwStatus);
    CDownloadTryResult r = TryResult(DownloadTryEnd::Transient, "HTTP %lu", answer.dwStatus);
    r.bNoAnswer = true;
    r.bHasRetryAfter = answer.bHasRetryAfter;
    r.nRetryAfterS = answer.nRetryAfterS;
    return r;
}
