// The blocking WinInet calls of one request (sending it, reading its body)
// made on a thread of their own, while the download's thread waits for
// either their end or the stop. WinInet under Wine does not end a blocked
// call when another thread closes the request handle (the call holds the
// handle until it returns), so the download cannot simply wait in the call
// itself. After a stop the call is left to end by itself (its time-out; on
// Windows at once, as the stop closes the handle): the thread then frees the
// request and the session, which it holds too.
//
// From the first Read on, the thread reads the body ahead into a queue of at
// most READ_AHEAD_LIMIT bytes, each read as large as what has arrived, while
// the download writes what came before: a read then waits only when nothing
// has arrived yet, and no thread switch is made per piece. A read that waits
// for the body looks at the stop every few hundredths of a second.
#pragma once

#include <windows.h>

#include <memory>

class CDownloadStop;
class CHttpFile;
class CInternetSession;

class CRequestWorker {
public:
    // Takes the request, made but not sent; registers it with the stop, so
    // that a stop closes it. Throws CInternetException* when no thread can be started.
    CRequestWorker(std::shared_ptr<CInternetSession> session, std::unique_ptr<CHttpFile> file, CDownloadStop& stop);
    ~CRequestWorker();
    CRequestWorker(const CRequestWorker&) = delete;
    CRequestWorker& operator=(const CRequestWorker&) = delete;

    // False when a stop came first (or had come); throws CInternetException*
    // when the call failed.
    bool Send(const char* pszHeaders, DWORD dwHeadersLength);
    // Up to nCount bytes of the body into pBuffer, as many as have arrived
    // (0 at its end). False when a stop came first; throws
    // CInternetException* where reading the body failed, after the bytes
    // that came before the failure.
    bool Read(void* pBuffer, UINT nCount, UINT& nRead);

    // Only after Send and before the first Read, never after a stop.
    CHttpFile& GetFile();

    enum : size_t { READ_AHEAD_LIMIT = 1024 * 1024 };

private:
    struct CState;
    bool Run(int nJob);
    bool WaitForBody();
    void Abandon();

    std::shared_ptr<CState> m_pState;
    CDownloadStop& m_stop;
    bool m_bAbandoned = false;
    bool m_bReading = false;
};
