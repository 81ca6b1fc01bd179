// One call of DownloadFile: its tries, the waits between them, and the time
// spent waiting in vain. That is the time each failed try waited after its
// last byte (or from its start, when none came), and the waits between
// tries; once it reaches the stall budget the download gives up, and each
// try may wait no longer than what is left of it. A server that stalls, or
// keeps failing, cannot hold the user much longer than one time-out did
// before tries were repeated; a download that goes on bringing bytes is not
// cut short.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "framework/CString.h"
#include "update/DownloadProgress.h"

class CDownloadRequest;
class CDownloadStop;
class CInternetSession;
class CLocalFile;
class CWnd;
struct CPartialDownload;

class CPackageDownload {
public:
    CPackageDownload(std::shared_ptr<CInternetSession> session, const CString& url, const CString& localPath,
                     CWnd* progressWnd, CDownloadStop& stop);

    // DownloadFile's result; the log tells why.
    bool Run();

    enum class TryEnd {
        Done,       // the whole body is in the file
        Restart,    // the server cannot give the rest: start again from byte 0 at once
        Transient,  // worth another try after a wait
        Failed,
        Stopped,
    };
    struct CTryResult {
        TryEnd end;
        std::string reason;
        bool bHasRetryAfter = false;
        ULONGLONG nRetryAfterS = 0;
    };

private:
    CTryResult Try();
    CTryResult CopyBody(CDownloadRequest& request, CLocalFile& file, DWORD nStart);
    // True with nStart when the file holds the first bytes of the body that partial names.
    bool PlanResume(CPartialDownload& partial, ULONGLONG& nStart) const;
    // What is left of the stall budget, counting the wait since the last byte of the try under way.
    DWORD RemainingBudget() const;

    std::shared_ptr<CInternetSession> m_pSession;
    const CString m_url;
    const CString m_localPath;
    CDownloadProgress m_progress;
    CDownloadStop& m_stop;
    DWORD m_dwWaitedMs = 0;  // in failed tries after their last byte, and between tries
    DWORD m_dwLastByte;      // of the try under way, or its start
};
