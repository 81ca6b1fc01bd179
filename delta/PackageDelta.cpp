/*
 * Builds the new package front to back in a second file, taking unchanged bytes from the kept
 * package and the rest from range requests. Run repeats Try, which plans once from the new
 * package's tail and central directory, opens or resumes the file, then walks the planned
 * segments. All steps share the cursor m_nAt: the bytes before it are written, so a later try goes
 * on from there. Planning has to come first, because a resume is accepted only against the planned
 * length and validator. How a try ends decides the rest: a transient failure may go round again,
 * while a restart discards the work and leaves the package to a whole download.
 */
#include "delta/PackageDelta.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "delta/ByteRangesReader.h"
#include "framework/CInternetException.h"
#include "framework/CInternetSession.h"
#include "update/DownloadRequest.h"
#include "update/DownloadSettings.h"
#include "update/DownloadStop.h"
#include "update/PackageFile.h"
#include "update/PartialDownload.h"
#include "update/UpdateLog.h"
#include "update/WrittenBytesDigest.h"

namespace {
// The first request asks for this many of the last bytes: the end records
// and, for most packages, the whole central directory.
const ULONGLONG TAIL_SIZE = 64 * 1024;
// A central directory larger than this is not read (nor is the package's).
const ULONGLONG MAX_DIRECTORY_SIZE = 64u * 1024 * 1024;
// One buffer size for copying from the kept package and for reading an answer. Copy looks at the
// stop between blocks, so at most this much more is copied after a stop.
const size_t COPY_BLOCK_SIZE = 64 * 1024;
// Append reports progress in steps of this size: a full 64 KiB block gives 64 reports.
const UINT DOWNLOAD_PIECE_SIZE = 1024;
// The ranges of one request: a header line well under the 8 KiB that servers
// commonly take.
const size_t MAX_RANGES_PER_REQUEST = 256;
// Tested before a range is added, so the text can pass it by one range: a comma and at most 41
// characters, about 6041 in all.
const size_t MAX_RANGES_TEXT = 6000;

using TryEnd = DownloadTryEnd;
using CTryResult = CDownloadTryResult;

CTryResult Ok() { return TryResult(TryEnd::Done, "done"); }

// True only when all nBytes were read; a read that runs past the end of the file counts as a
// failure, so callers never work on a half-filled buffer.
bool ReadFileAt(HANDLE hFile, ULONGLONG nAt, void* pBuffer, DWORD nBytes)
{
    // The offset travels with the call, so the reads can jump about the file without a separate
    // seek.
    OVERLAPPED at = {};
    // The 64-bit offset goes in as two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(nAt);
    at.OffsetHigh = static_cast<DWORD>(nAt >> 32);
    DWORD nRead = 0;
    return ::ReadFile(hFile, pBuffer, nBytes, &nRead, &at) && nRead == nBytes;
}

// Both ends are inclusive, as HTTP byte ranges are: 0-99 means 100 bytes. Callers holding an
// exclusive end pass it less one.
std::string RangeText(ULONGLONG nFirst, ULONGLONG nLast)
{
    // Two 64-bit numbers of up to 20 digits, the dash and the terminator need 42 characters.
    char text[48];
    std::snprintf(text, sizeof text, "%llu-%llu", nFirst, nLast);
    return text;
}

// The body of a single range, which the caller has checked, read whole.
CTryResult ReadWhole(CDownloadRequest& request, std::vector<char>& out, ULONGLONG nBytes)
{
    // The whole size is allocated before the first read, so the caller has to bound nBytes first.
    // Plan does: the tail is at most TAIL_SIZE and the part before it lies within
    // MAX_DIRECTORY_SIZE.
    out.assign(static_cast<size_t>(nBytes), '\0');
    size_t nAt = 0;
    try {
        while (nAt < out.size()) {
            UINT nRead = 0;
            if (!request.Read(out.data() + nAt, static_cast<UINT>(out.size() - nAt), nRead))
                return TryResult(TryEnd::Stopped, "stopped");
            // No bytes before the buffer is full means the answer was cut. The try may be
            // repeated, and as the plan is not made yet, it starts again from the tail request.
            if (nRead == 0)
                return TryResult(TryEnd::Transient, "the answer ended after %llu of %llu bytes",
                                 static_cast<ULONGLONG>(nAt), nBytes);
            nAt += nRead;
        }
    } catch (CInternetException* e) {
        // The code is copied out first, because Delete ends the exception object's life.
        const DWORD dwError = e->m_dwError;
        e->Delete();
        return TryResult(TryEnd::Transient, "reading the answer failed: WinInet error %lu: %s", dwError,
                         InternetErrorText(dwError).c_str());
    }
    return Ok();
}
}  // namespace

CString AssembledPackagePath(const CString& localPath) { return localPath + ".new"; }

// The stop and the package file are held by reference, so the caller's objects must outlive this
// one.
CPackageDelta::CPackageDelta(std::shared_ptr<CInternetSession> session, const CString& url,
                             const CString& localPath, CWnd* progressWnd, CDownloadStop& stop, CPackageFile& file,
                             CWrittenBytesDigest* pDigest)
    : m_pSession(std::move(session)), m_url(url), m_localPath(localPath),
      m_newPath(AssembledPackagePath(localPath)), m_progress(progressWnd), m_stop(stop), m_tries(stop, "delta"),
      m_file(file), m_writes(file, pDigest)
{
}

DeltaEnd CPackageDelta::Run()
{
    std::string why;
    // Checked before anything is sent: without a usable kept package no request is made here at
    // all.
    if (!OpenKeptPackage(why)) {
        UpdateLog("whole download chosen: %s", why.c_str());
        // This also removes a new package and side file that an earlier run left at the new path.
        Discard();
        return DeltaEnd::NotPossible;
    }
    const std::string name = "delta download " + std::string(m_url) + " into " + std::string(m_newPath);
    CLoggedStep step(name.c_str());
    // The counters run over all tries and are not reset. If the tail arrives but the request for
    // the rest of the directory fails, the tail is fetched and counted again.
    auto logCounts = [this] {
        UpdateLog("delta: %llu bytes reused from the kept package, %llu bytes fetched, %llu ranges in %llu requests",
                  m_nReused, m_nFetched, m_nRanges, m_nRequests);
    };
    // Gives up what was assembled. Discard closes the caller's file as well, which lets
    // DownloadPackageFile open it anew for the whole download.
    auto giveWay = [&](const std::string& why) {
        logCounts();
        UpdateLog("whole download chosen: %s", why.c_str());
        Discard();
        step.Ended("given up for the whole download");
        return DeltaEnd::NotPossible;
    };
    std::string lastReason;  // of the last try that failed and may be tried again
    for (;;) {
        const CTryResult r = Try();
        switch (r.end) {
        case TryEnd::Done:
            logCounts();
            // It replaces the kept package only once its signature has accepted it.
            m_kept.Close();
            step.Done(true);
            return DeltaEnd::Assembled;
        case TryEnd::Restart:
            return giveWay(r.reason);
        case TryEnd::Stopped:
            logCounts();
            UpdateLog("delta stopped by the user; the %llu bytes assembled are kept for a later resume", m_nAt);
            step.Done(false);
            return DeltaEnd::Stopped;
        case TryEnd::Failed:
            logCounts();
            UpdateLog("delta failed: %s", r.reason.c_str());
            step.Done(false);
            return DeltaEnd::Failed;
        case TryEnd::Transient:
            // A server that answers ranges wrongly does so every time, and
            // a cut at the very byte where the last one came is no chance
            // event either: the same failure of an answer twice in a row
            // gives way. No answer at all is worth waiting for.
            if (!r.bNoAnswer && r.reason == lastReason)
                return giveWay("the delta fails the same way again: " + r.reason);
            // An unanswered try clears the reason, so the same failure before and after it does
            // not count as twice in a row.
            lastReason = r.bNoAnswer ? std::string() : r.reason;
            break;
        }
        // Only a transient failure gets here; the other results have returned above.
        switch (m_tries.AfterFailedTry(r)) {
        case CDownloadTries::Next::Retry:
            UpdateLog("the next try goes on from byte %llu of the package", m_nAt);
            break;
        case CDownloadTries::Next::GiveUp:
            // Looked at before giving way, since giveWay would delete the assembled bytes, and a
            // stopped run keeps them for a resume.
            if (m_stop.IsRequested()) {
                logCounts();
                step.Done(false);
                return DeltaEnd::Stopped;
            }
            // A server that is not there would fail a whole download too:
            // what was assembled stays for the next try.
            if (r.bNoAnswer) {
                logCounts();
                step.Done(false);
                return DeltaEnd::Failed;
            }
            return giveWay("the delta failed after its tries: " + r.reason);
        case CDownloadTries::Next::Stopped:
            logCounts();
            UpdateLog("delta stopped by the user while waiting to retry; the %llu bytes assembled are kept", m_nAt);
            step.Done(false);
            return DeltaEnd::Stopped;
        }
    }
}

bool CPackageDelta::OpenKeptPackage(std::string& why)
{
    if (::GetFileAttributesA(m_localPath) == INVALID_FILE_ATTRIBUTES) {
        why = "no package is kept in the install directory";
        return false;
    }
    // A side file beside the package marks it as incomplete, and the end of the file, where the
    // central directory lies, may be missing.
    if (::GetFileAttributesA(PartialDownloadPath(m_localPath)) != INVALID_FILE_ATTRIBUTES) {
        why = "the kept package is a partial download";
        return false;
    }
    // Sharing only reads keeps others from writing, deleting or renaming the package while this
    // handle is open, so the bytes copied are those the plan was made from. For the same reason
    // the handle has to be closed before the new package can take this path.
    m_kept.Reset(::CreateFileA(m_localPath, GENERIC_READ, FILE_SHARE_READ, /*lpSecurityAttributes=*/nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr));
    if (!m_kept.IsValid()) {
        why = "the kept package cannot be opened: " + Win32ErrorText(::GetLastError());
        return false;
    }
    return true;
}

bool CPackageDelta::ReadKeptItems()
{
    LARGE_INTEGER size = {};
    // An empty file is turned away here, so the size is positive when it is made unsigned below.
    if (!::GetFileSizeEx(m_kept.Get(), &size) || size.QuadPart <= 0)
        return false;
    const ULONGLONG nSize = static_cast<ULONGLONG>(size.QuadPart);
    // A package of 40 KiB is read from byte 0, one of 10 MiB (10485760 bytes) from byte 10420224.
    ULONGLONG nFrom = nSize > TAIL_SIZE ? nSize - TAIL_SIZE : 0;
    std::vector<char> tail;
    CPackageEndRecords end;
    // Two reads at most: the tail, then, if the end records point further back, everything from
    // nNeedFrom. A third pass fails instead of looping on a file whose records keep asking for
    // more.
    for (int nReads = 0;; ++nReads) {
        tail.resize(static_cast<size_t>(nSize - nFrom));
        ULONGLONG nNeedFrom = 0;
        if (nReads == 2 || !ReadFileAt(m_kept.Get(), nFrom, tail.data(), static_cast<DWORD>(tail.size())))
            return false;
        const PackageEndFound found = FindPackageEndRecords(tail.data(), tail.size(), nSize, end, nNeedFrom);
        if (found == PackageEndFound::Found)
            break;
        if (found == PackageEndFound::Bad || nSize - nNeedFrom > MAX_DIRECTORY_SIZE)
            return false;
        // The next pass reads from here to the end of the file again, so the buffer stays one
        // unbroken piece that starts at nFrom.
        nFrom = nNeedFrom;
    }
    return ReadPackageDirectory(tail.data(), tail.size(), nFrom, end, m_keptItems);
}

CTryResult CPackageDelta::Try()
{
    m_tries.MarkProgress();
    if (!m_bPlanned) {
        const CTryResult r = Plan();
        if (r.end != TryEnd::Done)
            return r;
    }
    // Done on every try, also after the file is open: the position comes from the file's real
    // size, not from what the last try believed.
    const CTryResult r = StartAssembly();
    if (r.end != TryEnd::Done)
        return r;
    return Assemble();
}

CTryResult CPackageDelta::SendRanges(CDownloadRequest& request, const std::string& ranges)
{
    ++m_nRequests;
    if (!request.SendRanges(m_url, ranges, m_validator, m_tries.TryTimeout()))
        return UnansweredTry(request, m_stop);
    // Another 2xx status means the server did not give a range, so no further range request is
    // worth making. Statuses outside 2xx are left to RefusedTry to judge.
    const CDownloadAnswer& answer = request.GetAnswer();
    if (answer.dwStatus >= 200 && answer.dwStatus <= 299 && answer.dwStatus != 206)
        return TryResult(TryEnd::Restart, "HTTP %lu to a range request", answer.dwStatus);
    if (answer.dwStatus != 206)
        return RefusedTry(answer);
    // Empty only for the tail request, which has nothing to compare with yet. Later a different
    // validator means the server's package has changed, and its bytes must not be mixed with those
    // already assembled.
    if (!m_validator.empty() && answer.strValidator != m_validator)
        return TryResult(TryEnd::Restart, "the answer's validator %s is not the one of the package assembled, %s",
                         answer.strValidator.empty() ? "none" : answer.strValidator.c_str(), m_validator.c_str());
    return Ok();
}

CTryResult CPackageDelta::Plan()
{
    // On the heap because the request may have to outlive this method: an answer with the whole
    // body is handed on through m_pWholeAnswer.
    auto pRequest = std::make_unique<CDownloadRequest>(m_pSession, m_stop);
    CDownloadRequest& request = *pRequest;
    // A repeated plan may still hold the validator of the tail read before. Clearing it lets the
    // new tail request accept the package the server has now.
    m_validator.clear();
    ++m_nRanges;
    // A range without a first byte asks for the last bytes, so the package's length need not be
    // known beforehand; the answer's Content-Range tells it.
    CTryResult r = SendRanges(request, "-" + std::to_string(TAIL_SIZE));
    if (r.end != TryEnd::Done) {
        if (r.end == TryEnd::Restart && request.GetAnswer().dwStatus != 206)
            m_pWholeAnswer = std::move(pRequest);  // the whole body: the whole download reads it
        return r;
    }
    const CDownloadAnswer& answer = request.GetAnswer();
    CContentRange range;
    // The answer has to be exactly the tail: for a package of 1000000 bytes that is 934464-999999,
    // and for one no larger than TAIL_SIZE the whole of it.
    if (!ParseContentRange(answer.strContentRange, range) || range.nLast != range.nTotal - 1 ||
        range.nFirst != (range.nTotal > TAIL_SIZE ? range.nTotal - TAIL_SIZE : 0))
        return TryResult(TryEnd::Restart, "the range given (%s) is not the last %llu bytes asked for",
                         answer.strContentRange.c_str(), TAIL_SIZE);
    // Without a validator, nothing would show that two answers, or an answer and a file left by an
    // earlier run, belong to the same package.
    if (answer.strValidator.empty())
        return TryResult(TryEnd::Restart, "the server names no validator (ETag, Last-Modified) for its ranges");
    if (range.nTotal > GetMaxDownloadSize())
        return TryResult(TryEnd::Restart, "the package is larger than a package may be");
    const std::string validator = answer.strValidator;
    m_nTotal = range.nTotal;
    m_nHeldFrom = range.nFirst;
    r = ReadWhole(request, m_held, range.nLast - range.nFirst + 1);
    if (r.end != TryEnd::Done)
        return r;
    m_nFetched += m_held.size();
    request.Close();
    // Set only once the tail is in; from here on SendRanges holds each answer to it.
    m_validator = validator;

    CPackageEndRecords end;
    for (int nReads = 0;; ++nReads) {
        ULONGLONG nNeedFrom = 0;
        const PackageEndFound found = FindPackageEndRecords(m_held.data(), m_held.size(), m_nTotal, end, nNeedFrom);
        if (found == PackageEndFound::Found)
            break;
        // One further request is allowed. If the records are still not found with its bytes in
        // front, the package is left to the whole download.
        if (found == PackageEndFound::Bad || nReads == 1 || m_nTotal - nNeedFrom > MAX_DIRECTORY_SIZE)
            return TryResult(TryEnd::Restart, "the new package's end records cannot be read");
        // The central directory starts before the tail: its first part comes next.
        CDownloadRequest more(m_pSession, m_stop);
        ++m_nRanges;
        // Only the missing part is asked for, up to the byte before the held ones: with bytes held
        // from 934464 and needed from 900000, that is 900000-934463, or 34464 bytes.
        r = SendRanges(more, RangeText(nNeedFrom, m_nHeldFrom - 1));
        if (r.end != TryEnd::Done)
            return r;
        CContentRange moreRange;
        if (!ParseContentRange(more.GetAnswer().strContentRange, moreRange) || moreRange.nFirst != nNeedFrom ||
            moreRange.nLast != m_nHeldFrom - 1 || moreRange.nTotal != m_nTotal)
            return TryResult(TryEnd::Restart, "the range given (%s) is not the one asked for, %llu-%llu/%llu",
                             more.GetAnswer().strContentRange.c_str(), nNeedFrom, m_nHeldFrom - 1, m_nTotal);
        std::vector<char> first;
        r = ReadWhole(more, first, m_nHeldFrom - nNeedFrom);
        if (r.end != TryEnd::Done)
            return r;
        m_nFetched += first.size();
        // This and the next statement belong together: m_held[k] must be byte m_nHeldFrom + k of
        // the package, which WriteHeld relies on.
        m_held.insert(m_held.begin(), first.begin(), first.end());
        m_nHeldFrom = nNeedFrom;
    }
    std::vector<CPackageItem> items;
    if (!ReadPackageDirectory(m_held.data(), m_held.size(), m_nHeldFrom, end, items))
        return TryResult(TryEnd::Restart, "the new package's central directory cannot be read");
    if (!ReadKeptItems())
        return TryResult(TryEnd::Restart, "the kept package's central directory cannot be read");
    if (!PlanDelta(items, end.nDirectoryOffset, m_nTotal, m_nHeldFrom, m_keptItems, m_plan))
        return TryResult(TryEnd::Restart, "the new package's items overlap");
    const ULONGLONG nCopied = PlannedCopyBytes(m_plan);
    // With nothing to copy, the delta would fetch the package from the server anyway, only in
    // pieces.
    if (nCopied == 0)
        return TryResult(TryEnd::Restart, "no item of the kept package is in the new one");
    size_t nFetchRanges = 0;
    for (const CDeltaSegment& s : m_plan)
        nFetchRanges += s.kind == DeltaSegmentKind::Fetch ? 1 : 0;
    UpdateLog("delta planned: %llu of %llu bytes from the kept package, %lu ranges to fetch", nCopied, m_nTotal,
              static_cast<unsigned long>(nFetchRanges));
    // Set last, so a failure anywhere above makes the next try plan afresh. Once set, later tries
    // reuse the plan, the held bytes and the validator.
    m_bPlanned = true;
    return Ok();
}

CTryResult CPackageDelta::StartAssembly()
{
    ULONGLONG nKept = 0;
    if (m_bStarted) {
        if (!m_file.GetSize(nKept))
            return TryResult(TryEnd::Failed, "the assembled package's size cannot be read");
    } else {
        if (!m_file.IsOpen() && !m_file.OpenForRename(m_newPath))
            return TryResult(TryEnd::Failed, "the assembled package cannot be opened: %s",
                             Win32ErrorText(::GetLastError()).c_str());
        CPartialDownload partial;
        // The file is continued only if its side file names the same URL, length and validator,
        // and it is no longer than the package. Otherwise its bytes may belong to another body.
        if (ReadPartialDownload(m_newPath, partial) && partial.strUrl == static_cast<LPCSTR>(m_url) &&
            partial.nLength == m_nTotal && partial.strValidator == m_validator && m_file.GetSize(nKept) &&
            nKept <= m_nTotal) {
            if (nKept > 0)
                UpdateLog("resuming the assembly at byte %llu of %llu", nKept, m_nTotal);
        } else {
            // The size may have been read before the last test failed, so it is put back to zero
            // and the assembly starts at the first byte. The side file is written before any byte
            // is, so that a run cut off later can be resumed.
            nKept = 0;
            // Without the side file the assembly could not be resumed; it goes on all the same.
            WritePartialDownload(m_newPath, CPartialDownload{ std::string(m_url), m_nTotal, m_validator });
        }
        m_bStarted = true;
    }
    // A false result can also come from a stop, so the stop is looked at before this is called a
    // failure.
    if (!ContinueAfter(nKept)) {
        if (m_stop.IsRequested())
            return TryResult(TryEnd::Stopped, "stopped");
        return TryResult(TryEnd::Failed, "the %llu bytes assembled cannot be read back", nKept);
    }
    m_nAt = nKept;
    return Ok();
}

bool CPackageDelta::ContinueAfter(ULONGLONG nKept)
{
    bool bReadBack = false;
    if (!m_writes.ContinueAfter(nKept, m_stop, bReadBack))
        return false;
    if (bReadBack && nKept > 0)
        UpdateLog("the %llu bytes assembled are read back for the signature's digest", nKept);
    return true;
}

// After StartAssembly has set m_nAt, this alone moves it, and only after the write succeeded.
bool CPackageDelta::Append(const void* pData, size_t nBytes)
{
    // Shows the start of each piece; the final position is shown by Assemble when the last byte is
    // in.
    for (size_t k = 0; k < nBytes; k += DOWNLOAD_PIECE_SIZE)
        m_progress.Show(static_cast<DWORD>(m_nAt + k));
    if (!m_writes.Write(pData, nBytes))
        return false;
    m_nAt += nBytes;
    return true;
}

CTryResult CPackageDelta::Assemble()
{
    size_t i = 0;
    while (m_nAt < m_nTotal) {
        if (m_stop.IsRequested())
            return TryResult(TryEnd::Stopped, "stopped");
        // Passes over segments that are finished, be it by an earlier run or by a FetchFrom that
        // covered several. With segments ending at 100, 500 and 900 and m_nAt at 500, i becomes 2.
        while (i < m_plan.size() && m_plan[i].nEnd <= m_nAt)
            ++i;
        if (i == m_plan.size())
            return TryResult(TryEnd::Failed, "the plan ends at byte %llu", m_nAt);
        // A fetch also writes the local segments that lie between its ranges, so one call can take
        // the cursor across many segments.
        const CTryResult r =
            m_plan[i].kind == DeltaSegmentKind::Fetch ? FetchFrom(i) : AssembleLocal(m_plan[i].nEnd);
        if (r.end != TryEnd::Done)
            return r;
    }
    m_progress.Show(static_cast<DWORD>(m_nAt));
    return Ok();
}

CTryResult CPackageDelta::AssembleLocal(ULONGLONG nUpTo)
{
    for (const CDeltaSegment& s : m_plan) {
        if (m_nAt >= nUpTo)
            break;
        if (s.nEnd <= m_nAt)
            continue;
        // The file has no gaps, so a segment that must be fetched cannot be passed over to reach
        // the local ones behind it.
        if (s.kind == DeltaSegmentKind::Fetch)
            return TryResult(TryEnd::Failed, "bytes %llu-%llu were not fetched", s.nStart, s.nEnd - 1);
        CDeltaSegment part = s;
        // Only the end is cut: for a segment ending at 500 and nUpTo 300, the part ends at 300.
        // The start needs no change, because Copy and WriteHeld go on from m_nAt.
        part.nEnd = std::min(s.nEnd, nUpTo);
        const CTryResult r = s.kind == DeltaSegmentKind::Copy ? Copy(part) : WriteHeld(part);
        if (r.end != TryEnd::Done)
            return r;
    }
    return Ok();
}

CTryResult CPackageDelta::WriteHeld(const CDeltaSegment& segment)
{
    // Index of the cursor's byte in the held bytes: with m_nHeldFrom 934464 and m_nAt 950000 it is
    // 15536. The cursor must not lie before m_nHeldFrom, or the unsigned difference would wrap.
    const size_t nFrom = static_cast<size_t>(m_nAt - m_nHeldFrom);
    if (!Append(m_held.data() + nFrom, static_cast<size_t>(segment.nEnd - m_nAt)))
        return TryResult(TryEnd::Failed, "writing the assembled package failed");
    return Ok();
}

CTryResult CPackageDelta::Copy(const CDeltaSegment& segment)
{
    // The item's local header is assembled already: where its data starts
    // tells where in the kept item's data these bytes are.
    char header[PACKAGE_LOCAL_HEADER_SIZE];
    ULONGLONG nHeader = 0;
    // The header is read back from the file because an earlier try or run may have written it.
    if (!m_file.ReadAt(segment.nItemOffset, header, sizeof header) || !m_file.KeepFirst(m_nAt))
        return TryResult(TryEnd::Failed, "the assembled package cannot be read back");
    // The order matters for the unsigned arithmetic: the item must start at or before the cursor
    // before the two are subtracted. An item at 1000 with a header of 50 bytes and 400 compressed
    // bytes may have a segment end up to 1450; an end of 1451 gives the delta up.
    if (!ReadLocalHeaderSize(header, sizeof header, nHeader) || segment.nItemOffset > m_nAt ||
        nHeader > m_nAt - segment.nItemOffset ||
        segment.nEnd - (segment.nItemOffset + nHeader) > segment.nCompressedSize)
        return TryResult(TryEnd::Restart, "the local header at byte %llu does not leave its data where the kept "
                         "bytes would go", segment.nItemOffset);
    char keptHeader[PACKAGE_LOCAL_HEADER_SIZE];
    ULONGLONG nKeptHeader = 0;
    if (!ReadFileAt(m_kept.Get(), segment.nKeptItemOffset, keptHeader, sizeof keptHeader) ||
        !ReadLocalHeaderSize(keptHeader, sizeof keptHeader, nKeptHeader))
        return TryResult(TryEnd::Restart, "the kept package has no local header at byte %llu",
                         segment.nKeptItemOffset);
    // The two local headers can differ in length, so the position is counted from where the data
    // starts. With the new item at 1000, its header 50 bytes and m_nAt 1250, the copy is 200 bytes
    // into the data; a kept item at 7000 with a 60 byte header is then read from 7260.
    ULONGLONG nFrom = segment.nKeptItemOffset + nKeptHeader + (m_nAt - (segment.nItemOffset + nHeader));
    std::vector<char> block(COPY_BLOCK_SIZE);
    while (m_nAt < segment.nEnd) {
        if (m_stop.IsRequested())
            return TryResult(TryEnd::Stopped, "stopped");
        const DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(segment.nEnd - m_nAt, block.size()));
        // An unreadable kept package gives way to the whole download, which does not need it; a
        // failed write below ends the run.
        if (!ReadFileAt(m_kept.Get(), nFrom, block.data(), n))
            return TryResult(TryEnd::Restart, "the kept package cannot be read at byte %llu", nFrom);
        if (!Append(block.data(), n))
            return TryResult(TryEnd::Failed, "writing the assembled package failed");
        nFrom += n;
        m_nReused += n;
    }
    return Ok();
}

CTryResult CPackageDelta::FetchFrom(size_t iFirst)
{
    std::vector<CContentRange> asked;
    std::string ranges;
    const size_t nMax = m_bSingleRanges ? 1 : MAX_RANGES_PER_REQUEST;
    for (size_t j = iFirst; j < m_plan.size() && asked.size() < nMax && ranges.size() < MAX_RANGES_TEXT; ++j) {
        if (m_plan[j].kind != DeltaSegmentKind::Fetch)
            continue;
        CContentRange range;
        // The first segment may be partly written already: for bytes 2000-2999 with m_nAt at 2400,
        // only 2400-2999 is asked for.
        range.nFirst = std::max(m_plan[j].nStart, m_nAt);
        range.nLast = m_plan[j].nEnd - 1;
        range.nTotal = m_nTotal;
        asked.push_back(range);
        ranges += (ranges.empty() ? "" : ",") + RangeText(range.nFirst, range.nLast);
    }
    CDownloadRequest request(m_pSession, m_stop);
    m_nRanges += asked.size();
    CTryResult r = SendRanges(request, ranges);
    if (r.end != TryEnd::Done)
        return r;
    const CDownloadAnswer& answer = request.GetAnswer();
    std::string boundary;
    CContentRange single;
    // No boundary means the body is one plain range, so the range comes from the Content-Range
    // header. It must be the first one asked for, the only one that can be used at the cursor.
    if (!ParseByteRangesBoundary(answer.strContentType, boundary)) {
        const CContentRange& first = asked.front();
        if (!ParseContentRange(answer.strContentRange, single) || single.nFirst != first.nFirst ||
            single.nLast != first.nLast || single.nTotal != m_nTotal)
            return TryResult(TryEnd::Restart, "the range given (%s) is not the one asked for, %llu-%llu/%llu",
                             answer.strContentRange.c_str(), first.nFirst, first.nLast, m_nTotal);
        if (asked.size() > 1) {
            UpdateLog("the server gives one range per answer: one range per request from now on");
            // Holds for the rest of the run. The list is cut to the range that was given, and
            // Assemble asks for the others in later turns.
            m_bSingleRanges = true;
            asked.resize(1);
        }
    }
    CByteRangesReader reader(request, boundary, single);
    try {
        for (const CContentRange& want : asked) {
            // Writes the copied and held bytes that come before this range, so that the part about
            // to be read lands at its own offset.
            r = AssembleLocal(want.nFirst);
            if (r.end != TryEnd::Done)
                return r;
            CContentRange got;
            switch (reader.NextPart(got)) {
            case CByteRangesReader::Next::Part:
                break;
            case CByteRangesReader::Next::Stopped:
                return TryResult(TryEnd::Stopped, "stopped");
            case CByteRangesReader::Next::End:
                return TryResult(TryEnd::Restart, "the answer has fewer parts than the ranges asked for");
            case CByteRangesReader::Next::Bad:
                if (reader.TooMuchFraming())
                    return TryResult(TryEnd::Transient, "the answer goes on past %lu bytes where no part is",
                                     static_cast<unsigned long>(BYTE_RANGES_MAX_FRAMING));
                return TryResult(TryEnd::Transient, "the answer's parts are broken or cut short");
            }
            // The parts must match the ranges asked for, one by one and in the same order, since
            // their bytes are written straight at the cursor. A server that joins or reorders
            // ranges ends the delta here.
            if (got.nFirst != want.nFirst || got.nLast != want.nLast || got.nTotal != m_nTotal)
                return TryResult(TryEnd::Restart, "a part's range %llu-%llu/%llu is not the one asked for, "
                                 "%llu-%llu", got.nFirst, got.nLast, got.nTotal, want.nFirst, want.nLast);
            r = ReadPart(reader);
            if (r.end != TryEnd::Done)
                return r;
        }
        // All the wanted bytes are written by now, so trouble with the remainder of the answer
        // does not undo the try.
        if (!reader.Drain()) {
            if (m_stop.IsRequested())
                return TryResult(TryEnd::Stopped, "stopped");
            // Not read on: the connection goes with the request.
            UpdateLog("the answer goes on past its parts; it is not read further");
            request.Close();
        }
    } catch (CInternetException* e) {
        const DWORD dwError = e->m_dwError;
        e->Delete();
        // A stop during a read may surface as an exception, and must not be taken for a network
        // failure that is tried again.
        if (m_stop.IsRequested())
            return TryResult(TryEnd::Stopped, "stopped");
        return TryResult(TryEnd::Transient, "reading the answer failed at byte %llu: WinInet error %lu: %s", m_nAt,
                         dwError, InternetErrorText(dwError).c_str());
    }
    return Ok();
}

CTryResult CPackageDelta::ReadPart(CByteRangesReader& reader)
{
    std::vector<char> block(COPY_BLOCK_SIZE);
    for (;;) {
        UINT nRead = 0;
        bool bEndedEarly = false;
        if (!reader.Read(block.data(), static_cast<UINT>(block.size()), nRead, bEndedEarly))
            return TryResult(TryEnd::Stopped, "stopped");
        // The blocks before the cut are written already, and the next try asks from m_nAt. The
        // byte in the reason also lets Run tell a cut at 5000 followed by one at 9000 from two
        // cuts at 5000.
        if (bEndedEarly)
            return TryResult(TryEnd::Transient, "the answer ended at byte %llu of the package", m_nAt);
        if (nRead == 0)
            return Ok();
        if (!Append(block.data(), nRead))
            return TryResult(TryEnd::Failed, "writing the assembled package failed");
        m_nFetched += nRead;
        m_tries.MarkProgress();
    }
}

void CPackageDelta::Discard()
{
    m_kept.Close();
    // Closed before the file is deleted, as an open handle can keep Windows from removing it. The
    // result of the deletion is not looked at, since there may be no such file yet.
    m_file.Close();
    ::DeleteFileA(m_newPath);
    RemovePartialDownload(m_newPath);
}
