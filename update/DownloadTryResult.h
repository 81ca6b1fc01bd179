// How one try of a download (the package, or the signature beside it) ended,
// and why.
#pragma once

#include <windows.h>

#include <string>

class CDownloadRequest;
class CDownloadStop;
struct CDownloadAnswer;

enum class DownloadTryEnd {
    Done,       // the whole body has arrived
    Restart,    // the server cannot give the rest: start again from byte 0 at once
    Transient,  // worth another try after a wait
    Failed,
    Stopped,
};

struct CDownloadTryResult {
    DownloadTryEnd end;
    std::string reason;
    bool bHasRetryAfter = false;
    ULONGLONG nRetryAfterS = 0;
    // No answer to read: the server or the way to it was not there (a
    // WinInet error before the status, or a 408, 429 or 5xx). Worth waiting
    // for, unlike an answer that came wrong.
    bool bNoAnswer = false;
};

// A result with a printf-style reason.
CDownloadTryResult TryResult(DownloadTryEnd end, LPCSTR pszFormat, ...) __attribute__((format(printf, 2, 3)));
// A request that got no answer: stopped, or a WinInet error worth another try or not.
CDownloadTryResult UnansweredTry(const CDownloadRequest& request, const CDownloadStop& stop);
// An answer that is not 2xx: 408, 429 and 5xx are worth another try (after
// the server's Retry-After, when it sent one), any other fails at once.
CDownloadTryResult RefusedTry(const CDownloadAnswer& answer);
