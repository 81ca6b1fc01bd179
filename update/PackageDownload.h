// One call of DownloadFile: its tries (CDownloadTries keeps their count and
// the stall budget), each resuming where the last stopped until the server
// cannot give the rest; from then on the call asks for the whole body.
// Every try writes through one handle (CPackageFile), opened before the
// first byte is written and left open when the call returns; a digest, when
// given, follows the file's bytes as they are written.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "framework/CString.h"
#include "update/DigestedWrites.h"
#include "update/DownloadProgress.h"
#include "update/DownloadTries.h"

class CDownloadRequest;
class CDownloadStop;
class CInternetSession;
class CPackageFile;
class CWnd;
class CWrittenBytesDigest;
struct CPartialDownload;

class CPackageDownload {
public:
    CPackageDownload(std::shared_ptr<CInternetSession> session, const CString& url, const CString& localPath,
                     CWnd* progressWnd, CDownloadStop& stop, CPackageFile& file,
                     CWrittenBytesDigest* pDigest);

    // DownloadFile's result; the log tells why.
    bool Run();
    // After Run: the file begins with bytes that an earlier call left (kept
    // for a resume and read back for the digest), not received by this call.
    bool KeptEarlierBytes() const { return m_bKeptEarlierBytes; }
    // A request for the URL whose answer (a whole body, 2xx) has come and
    // whose body is unread: the first try reads it instead of asking again.
    void TakeAnswer(std::unique_ptr<CDownloadRequest> pRequest);

    using TryEnd = DownloadTryEnd;
    using CTryResult = CDownloadTryResult;

private:
    CTryResult Try();
    CTryResult CopyBody(CDownloadRequest& request, DWORD nStart);
    // The file opened (once) and emptied for a whole body.
    bool StartWholeBody();
    // The file opened (once) and placed after its first nKept bytes, which the
    // digest reads back unless it took them in as they were written. False
    // also when a stop comes during the read-back.
    bool ContinueAfter(ULONGLONG nKept);
    bool OpenFile();
    // True with nStart when the file holds the first bytes of the body that partial names.
    bool PlanResume(CPartialDownload& partial, ULONGLONG& nStart) const;

    std::shared_ptr<CInternetSession> m_pSession;
    const CString m_url;
    const CString m_localPath;
    CDownloadProgress m_progress;
    CDownloadStop& m_stop;
    CDownloadTries m_tries;
    CPackageFile& m_file;
    CWrittenBytesDigest* m_pDigest;
    std::unique_ptr<CDownloadRequest> m_pAnswered;
    CDigestedWrites m_writes;
    // False after a restart: the bytes kept, or the side file, could not be
    // trusted once, and the side file may not be deletable.
    bool m_bMayResume = true;
    bool m_bKeptEarlierBytes = false;
};
