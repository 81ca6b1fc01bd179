#include "update/PackageDownload.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "framework/CInternetException.h"
#include "framework/CInternetSession.h"
#include "update/DownloadRequest.h"
#include "update/DownloadRetry.h"
#include "update/DownloadSettings.h"
#include "update/DownloadStop.h"
#include "update/HttpHeaderValues.h"
#include "update/LocalFile.h"
#include "update/PartialDownload.h"
#include "update/UpdateLog.h"

namespace {
// The body is counted in pieces of at most this size: the progress text is
// brought up to date before each.
const UINT DOWNLOAD_PIECE_SIZE = 1024;
// Reads fill a block with as much as has arrived; the block goes to the file
// whole: one fwrite, and one system call, per block, not per piece.
const size_t WRITE_BLOCK_SIZE = 64 * 1024;

using TryEnd = CPackageDownload::TryEnd;
using CTryResult = CPackageDownload::CTryResult;

CTryResult Result(TryEnd end, LPCSTR pszFormat, ...) __attribute__((format(printf, 2, 3)));
CTryResult Result(TryEnd end, LPCSTR pszFormat, ...)
{
    char text[512];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(text, sizeof text, pszFormat, args);
    va_end(args);
    return CTryResult{ end, text };
}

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

CPackageDownload::CPackageDownload(std::shared_ptr<CInternetSession> session, const CString& url,
                                   const CString& localPath, CWnd* progressWnd, CDownloadStop& stop)
    : m_pSession(std::move(session)), m_url(url), m_localPath(localPath), m_progress(progressWnd), m_stop(stop),
      m_dwLastByte(::GetTickCount())
{
}

DWORD CPackageDownload::RemainingBudget() const
{
    const DWORD dwBudget = GetDownloadStallBudget();
    const DWORD dwWaited = m_dwWaitedMs + (::GetTickCount() - m_dwLastByte);
    return dwWaited >= dwBudget ? 0 : dwBudget - dwWaited;
}

bool CPackageDownload::PlanResume(CPartialDownload& partial, ULONGLONG& nStart) const
{
    ULONGLONG nSize = 0;
    if (!ReadPartialDownload(m_localPath, partial) || partial.strUrl != static_cast<LPCSTR>(m_url) ||
        !GetFileSize(m_localPath, nSize) || nSize == 0 || nSize >= partial.nLength)
        return false;
    nStart = nSize;
    return true;
}

bool CPackageDownload::Run()
{
    const std::string name = "download " + std::string(m_url) + " into " + std::string(m_localPath);
    CLoggedStep step(name.c_str());
    int nRetries = 0;
    for (;;) {
        const CTryResult r = Try();
        switch (r.end) {
        case TryEnd::Done:
            RemovePartialDownload(m_localPath);
            return step.Done(true);
        case TryEnd::Restart:
            RemovePartialDownload(m_localPath);
            UpdateLog("starting again from byte 0: %s", r.reason.c_str());
            continue;
        case TryEnd::Stopped:
            UpdateLog("download stopped by the user; the partial file is kept for a later resume");
            return step.Done(false);
        case TryEnd::Failed:
            UpdateLog("download failed: %s", r.reason.c_str());
            return step.Done(false);
        case TryEnd::Transient:
            break;
        }
        if (nRetries >= DOWNLOAD_MAX_RETRIES) {
            UpdateLog("download failed after %d tries: %s", nRetries + 1, r.reason.c_str());
            return step.Done(false);
        }
        DWORD dwWait = DownloadRetryDelayMs(nRetries + 1);
        if (r.bHasRetryAfter) {
            if (r.nRetryAfterS > DOWNLOAD_MAX_RETRY_AFTER_S) {
                UpdateLog("download failed: %s, and the server asks to wait %llu s, longer than %lu s",
                          r.reason.c_str(), r.nRetryAfterS, DOWNLOAD_MAX_RETRY_AFTER_S);
                return step.Done(false);
            }
            dwWait = static_cast<DWORD>(r.nRetryAfterS) * 1000;
        }
        const DWORD dwRemaining = RemainingBudget();
        m_dwWaitedMs += ::GetTickCount() - m_dwLastByte;
        if (dwWait >= dwRemaining) {
            UpdateLog("download failed: %s, and %lu ms have been spent waiting in vain", r.reason.c_str(),
                      m_dwWaitedMs);
            return step.Done(false);
        }
        m_dwWaitedMs += dwWait;
        ++nRetries;
        UpdateLog("retry %d of %d in %lu ms: %s", nRetries, DOWNLOAD_MAX_RETRIES, dwWait, r.reason.c_str());
        if (m_stop.Wait(dwWait)) {
            UpdateLog("download stopped by the user while waiting to retry; the partial file is kept");
            return step.Done(false);
        }
    }
}

CTryResult CPackageDownload::Try()
{
    m_dwLastByte = ::GetTickCount();
    CPartialDownload partial;
    ULONGLONG nResumeAt = 0;
    const bool bResume = PlanResume(partial, nResumeAt);
    DWORD dwTimeout = GetDownloadTimeouts();
    const DWORD dwRemaining = RemainingBudget();
    if (dwRemaining < dwTimeout)
        dwTimeout = dwRemaining > 0 ? dwRemaining : 1;

    CDownloadRequest request(m_pSession, m_stop);
    if (!request.Send(m_url, nResumeAt, partial.strValidator, dwTimeout)) {
        if (m_stop.IsRequested())
            return Result(TryEnd::Stopped, "stopped");
        const DWORD dwError = request.GetError();
        return Result(IsTransientInternetError(dwError) ? TryEnd::Transient : TryEnd::Failed,
                      "WinInet error %lu: %s", dwError, InternetErrorText(dwError).c_str());
    }
    const CDownloadAnswer& answer = request.GetAnswer();
    const DWORD dwStatus = answer.dwStatus;

    CLocalFile file;
    DWORD nStart = 0;
    if (bResume && dwStatus == 206) {
        CContentRange range;
        if (!ParseContentRange(answer.strContentRange, range) || range.nFirst != nResumeAt ||
            range.nTotal != partial.nLength || range.nLast != range.nTotal - 1)
            return Result(TryEnd::Restart, "the range given (%s) is not the rest from byte %llu of %llu",
                          answer.strContentRange.c_str(), nResumeAt, partial.nLength);
        if (nResumeAt > GetMaxDownloadSize())
            return Result(TryEnd::Restart, "the partial file is larger than a package may be");
        if (!file.Open(m_localPath, "ab"))
            return Result(TryEnd::Failed, "the partial file cannot be opened for appending");
        nStart = static_cast<DWORD>(nResumeAt);
        UpdateLog("resuming at byte %llu of %llu", nResumeAt, partial.nLength);
    } else if (bResume && dwStatus == 416) {
        return Result(TryEnd::Restart, "HTTP 416: the server has no such range");
    } else if (dwStatus >= 200 && dwStatus <= 299 && dwStatus != 206) {
        if (bResume)
            UpdateLog("HTTP %lu: the whole body comes again, from byte 0", dwStatus);
        if (!file.Open(m_localPath, "wb"))
            return Result(TryEnd::Failed, "the local file cannot be created");
        // Without a length and a validator, a partial file could not be resumed.
        if (answer.bHasLength && !answer.strValidator.empty())
            WritePartialDownload(m_localPath, CPartialDownload{ std::string(m_url), answer.nLength,
                                                                answer.strValidator });
        else
            RemovePartialDownload(m_localPath);
    } else if (IsTransientHttpStatus(dwStatus)) {
        CTryResult r = Result(TryEnd::Transient, "HTTP %lu", dwStatus);
        r.bHasRetryAfter = answer.bHasRetryAfter;
        r.nRetryAfterS = answer.nRetryAfterS;
        return r;
    } else {
        return Result(TryEnd::Failed, "HTTP %lu", dwStatus);
    }

    CTryResult r = CopyBody(request, file, nStart);
    request.Close();
    // A close that loses buffered bytes leaves an incomplete package.
    if (!file.Close() && r.end == TryEnd::Done)
        r = Result(TryEnd::Failed, "the local file could not be completed");
    return r;
}

CTryResult CPackageDownload::CopyBody(CDownloadRequest& request, CLocalFile& file, DWORD nStart)
{
    const DWORD nMaxBytes = GetMaxDownloadSize();
    DWORD nTotal = nStart;
    std::vector<char> block(WRITE_BLOCK_SIZE);
    size_t nBlock = 0;
    // Every piece read before a failure or a stop stays in the partial file.
    auto writeBlock = [&] {
        const size_t n = nBlock;
        nBlock = 0;
        return file.Write(block.data(), n) == n;
    };
    auto stopped = [&] {
        writeBlock();
        UpdateLog("stopped after %lu bytes of the file", nTotal);
        return Result(TryEnd::Stopped, "stopped");
    };
    try {
        for (;;) {
            if (nBlock == block.size() && !writeBlock())
                return Result(TryEnd::Failed, "writing the local file failed");
            m_progress.Show(nTotal);
            UINT nRead = 0;
            if (!request.Read(block.data() + nBlock, static_cast<UINT>(block.size() - nBlock), nRead))
                return stopped();
            if (nRead == 0) {
                if (m_stop.IsRequested())
                    return stopped();
                UpdateLog("body complete: %lu bytes in the file", nTotal);
                return writeBlock() ? Result(TryEnd::Done, "done")
                                    : Result(TryEnd::Failed, "writing the local file failed");
            }
            for (UINT nDone = 0; nDone < nRead;) {
                const UINT nPiece = nRead - nDone < DOWNLOAD_PIECE_SIZE ? nRead - nDone : DOWNLOAD_PIECE_SIZE;
                if (nPiece > nMaxBytes - nTotal) {
                    nBlock += nDone;
                    writeBlock();
                    RemovePartialDownload(m_localPath);  // no use resuming a body past the cap
                    return Result(TryEnd::Failed, "the body is larger than %lu bytes", nMaxBytes);
                }
                if (nDone > 0)
                    m_progress.Show(nTotal);
                nDone += nPiece;
                nTotal += nPiece;
            }
            nBlock += nRead;
            m_dwLastByte = ::GetTickCount();
        }
    } catch (CInternetException* e) {
        const DWORD dwError = e->m_dwError;
        e->Delete();
        const bool bWritten = writeBlock();
        if (m_stop.IsRequested())
            return stopped();
        if (!bWritten)
            return Result(TryEnd::Failed, "writing the local file failed");
        return Result(TryEnd::Transient, "reading the body failed after %lu bytes of the file: WinInet error %lu: %s",
                      nTotal, dwError, InternetErrorText(dwError).c_str());
    }
}
