// One call of DownloadFile: its tries (CDownloadTries keeps their count and
// the stall budget), each resuming where the last stopped until the server
// cannot give the rest; from then on the call asks for the whole body.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "framework/CString.h"
#include "update/DownloadProgress.h"
#include "update/DownloadTries.h"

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

    using TryEnd = DownloadTryEnd;
    using CTryResult = CDownloadTryResult;

private:
    CTryResult Try();
    CTryResult CopyBody(CDownloadRequest& request, CLocalFile& file, DWORD nStart);
    // True with nStart when the file holds the first bytes of the body that partial names.
    bool PlanResume(CPartialDownload& partial, ULONGLONG& nStart) const;

    std::shared_ptr<CInternetSession> m_pSession;
    const CString m_url;
    const CString m_localPath;
    CDownloadProgress m_progress;
    CDownloadStop& m_stop;
    CDownloadTries m_tries;
    // False after a restart: the bytes kept, or the side file, could not be
    // trusted once, and the side file may not be deletable.
    bool m_bMayResume = true;
};
