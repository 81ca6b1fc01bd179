/*
 * Downloads one URL into a local file, over several tries when needed. Run loops: Try chooses
 * between resuming and a whole body, checks the answer and prepares the file, CopyBody moves the
 * bytes, and the end they return tells Run whether to finish, wait or start again. A later try or
 * call can resume from two things together: the side file, which holds the URL, length and
 * validator, and the size of the partial file itself. The side file is therefore written before
 * the body and removed once the body is complete.
 */
#include "update/PackageDownload.h"

#include <utility>
#include <vector>

#include "framework/CInternetException.h"
#include "framework/CInternetSession.h"
#include "update/DownloadRequest.h"
#include "update/DownloadSettings.h"
#include "update/DownloadStop.h"
#include "update/HttpHeaderValues.h"
#include "update/PackageFile.h"
#include "update/PartialDownload.h"
#include "update/UpdateLog.h"
#include "update/WrittenBytesDigest.h"

namespace {
// The body is counted in pieces of at most this size: the progress text is
// brought up to date before each.
const UINT DOWNLOAD_PIECE_SIZE = 1024;
// Reads fill a block with as much as has arrived; the block goes to the file
// whole: one WriteFile per block, not per piece.
const size_t WRITE_BLOCK_SIZE = 64 * 1024;

using TryEnd = CPackageDownload::TryEnd;
using CTryResult = CPackageDownload::CTryResult;

LPCSTR OrNone(const std::string& s) { return s.empty() ? "none" : s.c_str(); }

bool GetFileSize(const CString& path, ULONGLONG& nSize)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    nSize = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

}  // namespace

// stop, file and pDigest are kept by reference or pointer and must outlive this object; pDigest
// may be null.
CPackageDownload::CPackageDownload(std::shared_ptr<CInternetSession> session, const CString& url,
                                   const CString& localPath, CWnd* progressWnd, CDownloadStop& stop,
                                   CPackageFile& file, CWrittenBytesDigest* pDigest)
    : m_pSession(std::move(session)), m_url(url), m_localPath(localPath), m_progress(progressWnd), m_stop(stop),
      m_tries(stop, "download"), m_file(file), m_pDigest(pDigest), m_writes(file, pDigest)
{
}

void CPackageDownload::TakeAnswer(std::unique_ptr<CDownloadRequest> pRequest)
{
    m_pAnswered = std::move(pRequest);
}

bool CPackageDownload::OpenFile()
{
    return m_file.IsOpen() || m_file.Open(m_localPath);
}

bool CPackageDownload::StartWholeBody()
{
    // An older partial file is emptied only here, once a whole body is on its way, so a request
    // that fails leaves it for a later resume.
    if (!OpenFile() || !m_file.KeepFirst(0))
        return false;
    m_writes.StartWhole();
    m_bKeptEarlierBytes = false;
    return true;
}

bool CPackageDownload::ContinueAfter(ULONGLONG nKept)
{
    bool bReadBack = false;
    if (!m_writes.ContinueAfter(nKept, m_stop, bReadBack))
        return false;
    // Without a read-back the flag keeps what an earlier try set, so it stays true across resumes
    // until a whole body replaces the file.
    if (bReadBack) {
        UpdateLog("the %llu bytes kept are read back for the signature's digest", nKept);
        m_bKeptEarlierBytes = nKept > 0;
    }
    return true;
}

// Resumes only when the side file names this URL with a validator that is not weak, and the file
// is neither empty nor complete. With a length of 5000, a file of 1200 bytes gives nStart 1200;
// one of 5000 bytes or more is fetched whole again.
bool CPackageDownload::PlanResume(CPartialDownload& partial, ULONGLONG& nStart) const
{
    ULONGLONG nSize = 0;
    // A weak ETag (kept by an older version) names no exact bytes: If-Range may not carry it.
    if (!ReadPartialDownload(m_localPath, partial) || partial.strUrl != static_cast<LPCSTR>(m_url) ||
        IsWeakETag(partial.strValidator) || !GetFileSize(m_localPath, nSize) || nSize == 0 ||
        nSize >= partial.nLength)
        return false;
    nStart = nSize;
    return true;
}

bool CPackageDownload::Run()
{
    const std::string name = "download " + std::string(m_url) + " into " + std::string(m_localPath);
    CLoggedStep step(name.c_str());
    for (;;) {
        const CTryResult r = Try();
        switch (r.end) {
        case TryEnd::Done:
            RemovePartialDownload(m_localPath);
            return step.Done(true);
        case TryEnd::Restart:
            // Never set back to true, and Try returns Restart only for a resume, so one call
            // restarts at most once.
            m_bMayResume = false;
            if (!RemovePartialDownload(m_localPath)) {
                const DWORD dwError = ::GetLastError();
                UpdateLog("the side file cannot be deleted (error %lu); this download asks for the whole body from "
                          "now on",
                          dwError);
            }
            break;
        case TryEnd::Stopped:
            UpdateLog("download stopped by the user; the partial file is kept for a later resume");
            return step.Done(false);
        case TryEnd::Failed:
            UpdateLog("download failed: %s", r.reason.c_str());
            return step.Done(false);
        case TryEnd::Transient:
            break;
        }
        switch (m_tries.AfterFailedTry(r)) {
        case CDownloadTries::Next::Retry:
            if (r.end == TryEnd::Restart)
                UpdateLog("starting again from byte 0: %s", r.reason.c_str());
            break;
        case CDownloadTries::Next::GiveUp:
            return step.Done(false);
        case CDownloadTries::Next::Stopped:
            UpdateLog("download stopped by the user while waiting to retry; the partial file is kept");
            return step.Done(false);
        }
    }
}

CTryResult CPackageDownload::Try()
{
    // Must come before TryTimeout below, which counts the wait since this mark.
    m_tries.MarkProgress();
    CPartialDownload partial;
    ULONGLONG nResumeAt = 0;
    const bool bResume = m_bMayResume && PlanResume(partial, nResumeAt);
    if (!bResume)
        nResumeAt = 0;

    // A whole body that came already, in answer to a range request, is taken as it comes.
    std::unique_ptr<CDownloadRequest> pAnswered = std::move(m_pAnswered);
    // A resume asks for a range, so the whole body on offer is dropped. The move above has emptied
    // the member, so no later try reads the same answer again.
    if (bResume)
        pAnswered.reset();
    CDownloadRequest fresh(m_pSession, m_stop);
    CDownloadRequest& request = pAnswered ? *pAnswered : fresh;
    if (!pAnswered && !request.Send(m_url, nResumeAt, partial.strValidator, m_tries.TryTimeout()))
        return UnansweredTry(request, m_stop);
    const CDownloadAnswer& answer = request.GetAnswer();
    const DWORD dwStatus = answer.dwStatus;

    DWORD nStart = 0;
    // Validator, first byte, last byte and total must all fit the stored body before the file is
    // touched. With 1200 of 5000 bytes kept, only "bytes 1200-4999/5000" passes.
    if (bResume && dwStatus == 206) {
        // A server that ignores If-Range sends the rest of whatever body it has now.
        if (answer.strValidator != partial.strValidator)
            return TryResult(TryEnd::Restart, "the answer's validator %s is not the one stored, %s",
                             OrNone(answer.strValidator), partial.strValidator.c_str());
        CContentRange range;
        if (!ParseContentRange(answer.strContentRange, range) || range.nFirst != nResumeAt ||
            range.nTotal != partial.nLength || range.nLast != range.nTotal - 1)
            return TryResult(TryEnd::Restart, "the range given (%s) is not the rest from byte %llu of %llu",
                             answer.strContentRange.c_str(), nResumeAt, partial.nLength);
        // CopyBody needs this bound too: it subtracts its byte count from the cap, which would
        // wrap if the start lay past it.
        if (nResumeAt > GetMaxDownloadSize())
            return TryResult(TryEnd::Restart, "the partial file is larger than a package may be");
        if (!OpenFile())
            return TryResult(TryEnd::Failed, "the partial file cannot be opened for appending");
        if (!ContinueAfter(nResumeAt)) {
            // ContinueAfter also returns false for a stop, which must not pass for an unreadable
            // file: a restart would give up the bytes kept.
            if (m_stop.IsRequested())
                return TryResult(TryEnd::Stopped, "stopped");
            return TryResult(TryEnd::Restart, "the %llu bytes kept cannot be read back", nResumeAt);
        }
        nStart = static_cast<DWORD>(nResumeAt);
        UpdateLog("resuming at byte %llu of %llu", nResumeAt, partial.nLength);
    } else if (bResume && dwStatus == 416) {
        return TryResult(TryEnd::Restart, "HTTP 416: the server has no such range");
    } else if (dwStatus >= 200 && dwStatus <= 299 && dwStatus != 206) {
        if (bResume)
            UpdateLog("HTTP %lu: the whole body comes again, from byte 0", dwStatus);
        if (!StartWholeBody())
            return TryResult(TryEnd::Failed, "the local file cannot be created");
        // The digest starts over with the emptied file; otherwise it could still cover bytes of an
        // earlier try.
        if (m_pDigest && !m_pDigest->Restart())
            return TryResult(TryEnd::Failed, "the signature's digest cannot be started");
        // Without a length and a validator, a partial file could not be resumed.
        if (answer.bHasLength && !answer.strValidator.empty())
            WritePartialDownload(m_localPath, CPartialDownload{ std::string(m_url), answer.nLength,
                                                                answer.strValidator });
        else
            RemovePartialDownload(m_localPath);
    } else {
        // A 206 that no resume asked for ends here as well, since part of a body cannot begin a
        // file.
        return RefusedTry(answer);
    }

    CTryResult r = CopyBody(request, nStart);
    request.Close();
    return r;
}

CTryResult CPackageDownload::CopyBody(CDownloadRequest& request, DWORD nStart)
{
    const DWORD nMaxBytes = GetMaxDownloadSize();
    // Counts the bytes of the file, kept ones included, so the cap and the progress text apply to
    // the file and not to this try alone.
    DWORD nTotal = nStart;
    std::vector<char> block(WRITE_BLOCK_SIZE);
    size_t nBlock = 0;
    // Every piece read before a failure or a stop stays in the partial file.
    auto writeBlock = [&] {
        // nBlock is reset before the write, so a second call, as from stopped() in the catch
        // below, writes nothing twice.
        const size_t n = nBlock;
        nBlock = 0;
        return m_writes.Write(block.data(), n);
    };
    auto stopped = [&] {
        writeBlock();
        UpdateLog("stopped after %lu bytes of the file", nTotal);
        return TryResult(TryEnd::Stopped, "stopped");
    };
    try {
        for (;;) {
            // Emptying a full block also leaves Read some room; a read into no space could bring
            // zero bytes and look like the end of the body.
            if (nBlock == block.size() && !writeBlock())
                return TryResult(TryEnd::Failed, "writing the local file failed");
            m_progress.Show(nTotal);
            UINT nRead = 0;
            if (!request.Read(block.data() + nBlock, static_cast<UINT>(block.size() - nBlock), nRead))
                return stopped();
            if (nRead == 0) {
                if (m_stop.IsRequested())
                    return stopped();
                UpdateLog("body complete: %lu bytes in the file", nTotal);
                // The last block is still in memory here, so Done depends on its write.
                return writeBlock() ? TryResult(TryEnd::Done, "done")
                                    : TryResult(TryEnd::Failed, "writing the local file failed");
            }
            // The bytes are in the block already; this loop only counts them against the cap and
            // for the progress text. A read of 2500 bytes counts as 1024, 1024 and 452.
            for (UINT nDone = 0; nDone < nRead;) {
                const UINT nPiece = nRead - nDone < DOWNLOAD_PIECE_SIZE ? nRead - nDone : DOWNLOAD_PIECE_SIZE;
                // nTotal never passes nMaxBytes, so the subtraction cannot wrap. With room for 500
                // bytes, a piece of 500 passes and one of 501 does not.
                if (nPiece > nMaxBytes - nTotal) {
                    nBlock += nDone;
                    writeBlock();
                    RemovePartialDownload(m_localPath);  // no use resuming a body past the cap
                    return TryResult(TryEnd::Failed, "the body is larger than %lu bytes", nMaxBytes);
                }
                if (nDone > 0)
                    m_progress.Show(nTotal);
                nDone += nPiece;
                nTotal += nPiece;
            }
            nBlock += nRead;
            m_tries.MarkProgress();
        }
    } catch (CInternetException* e) {
        const DWORD dwError = e->m_dwError;
        e->Delete();
        // The bytes read so far go to the file before the cause is sorted out, because the next
        // try resumes from the file's size.
        const bool bWritten = writeBlock();
        // A stop comes before both kinds of failure, so an error raised while stopping is not
        // tried again.
        if (m_stop.IsRequested())
            return stopped();
        if (!bWritten)
            return TryResult(TryEnd::Failed, "writing the local file failed");
        return TryResult(TryEnd::Transient,
                         "reading the body failed after %lu bytes of the file: WinInet error %lu: %s", nTotal,
                         dwError, InternetErrorText(dwError).c_str());
    }
}
