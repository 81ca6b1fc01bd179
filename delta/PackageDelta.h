// The package assembled from the one kept in the install directory and the
// bytes that changed, fetched with range requests (no delta package on the
// server). The new package is written front to back beside the kept one
// (package path + ".new", through the caller's CPackageFile, so the hold
// starts at its first byte), each byte through the digest once. The kept one
// is left as it is: the caller moves the new one over it through the same
// handle once the signature has accepted it (see DownloadPackageFile.h).
//
// Resumes as a whole download does: a side file beside the new package (see
// PartialDownload.h) names the body it belongs to, and the next try, or the
// next run, keeps what was assembled and fetches what is still missing.
//
// NotPossible, with the reason in the log, whenever a whole download has to
// be made instead: no kept package, or one that is partial or unreadable; a
// server that answers a range with 200 or with another Content-Range, or
// names no validator; nothing to reuse; answers that fail the same way twice
// in a row, or fail until the tries are spent. What was assembled is removed
// then. Failed only when the assembly cannot be written or read back.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "delta/DeltaPlan.h"
#include "framework/CString.h"
#include "update/DigestedWrites.h"
#include "update/DownloadProgress.h"
#include "update/DownloadTries.h"
#include "update/HttpHeaderValues.h"
#include "zip/ScopedFileHandle.h"

class CByteRangesReader;
class CDownloadRequest;
class CDownloadStop;
class CInternetSession;
class CPackageFile;
class CWnd;
class CWrittenBytesDigest;

enum class DeltaEnd { Assembled, NotPossible, Stopped, Failed };

// The new package's path while it is assembled: package path + ".new".
CString AssembledPackagePath(const CString& localPath);

class CPackageDelta {
public:
    CPackageDelta(std::shared_ptr<CInternetSession> session, const CString& url, const CString& localPath,
                  CWnd* progressWnd, CDownloadStop& stop, CPackageFile& file, CWrittenBytesDigest* pDigest);
    CPackageDelta(const CPackageDelta&) = delete;
    CPackageDelta& operator=(const CPackageDelta&) = delete;

    DeltaEnd Run();
    // After NotPossible: the first request, when the server answered it with
    // the whole body (200), its body unread; null otherwise.
    std::unique_ptr<CDownloadRequest> TakeWholeAnswer() { return std::move(m_pWholeAnswer); }

private:
    using CTryResult = CDownloadTryResult;

    // Opens the kept package; false with the reason when there is none to use.
    bool OpenKeptPackage(std::string& why);
    // Its central directory's items (read once the server has answered a range).
    bool ReadKeptItems();
    CTryResult Try();
    // The new package's tail and central directory, and the plan.
    CTryResult Plan();
    // Opens the new package's file and keeps what an earlier try assembled.
    CTryResult StartAssembly();
    CTryResult Assemble();
    // Asks for the fetched segments from plan[iFirst] on (several at once
    // unless the server gives one range per answer) and assembles up to the
    // last of them.
    CTryResult FetchFrom(size_t iFirst);
    CTryResult ReadPart(CByteRangesReader& reader);
    CTryResult Copy(const CDeltaSegment& segment);
    CTryResult WriteHeld(const CDeltaSegment& segment);
    // Assembles the segments before nUpTo that are not fetched.
    CTryResult AssembleLocal(ULONGLONG nUpTo);
    // Sends a range request and checks its answer: 206, the same validator.
    CTryResult SendRanges(CDownloadRequest& request, const std::string& ranges);
    bool ContinueAfter(ULONGLONG nKept);
    bool Append(const void* pData, size_t nBytes);
    void Discard();

    std::shared_ptr<CInternetSession> m_pSession;
    const CString m_url;
    const CString m_localPath;
    const CString m_newPath;
    CDownloadProgress m_progress;
    CDownloadStop& m_stop;
    CDownloadTries m_tries;
    CPackageFile& m_file;
    CDigestedWrites m_writes;

    std::unique_ptr<CDownloadRequest> m_pWholeAnswer;
    CScopedFileHandle m_kept;
    std::vector<CPackageItem> m_keptItems;

    bool m_bPlanned = false;
    std::string m_validator;
    ULONGLONG m_nTotal = 0;
    ULONGLONG m_nHeldFrom = 0;
    std::vector<char> m_held;  // the new package's bytes from m_nHeldFrom on
    std::vector<CDeltaSegment> m_plan;

    bool m_bStarted = false;   // the new package's file is open and placed at m_nAt
    ULONGLONG m_nAt = 0;       // bytes assembled
    bool m_bSingleRanges = false;

    ULONGLONG m_nReused = 0;
    ULONGLONG m_nFetched = 0;
    ULONGLONG m_nRanges = 0;
    ULONGLONG m_nRequests = 0;
};
