// ZipArchiveReader::ExtractItem and ExtractInflatedItem: one item of the open
// archive written to disk.
#include "zip/ZipArchiveReader.h"

#include <cstring>
#include <functional>
#include <string>

#include "zip/CreateDirectoryPath.h"
#include "zip/FileInUseRetry.h"
#include "zip/InstalledFileComparison.h"
#include "zip/ZipPath.h"
#include "zip/ZipTimeStamps.h"

namespace {

const FILETIME* TimeOrNone(const FILETIME& ft)
{
    // A zero time is unknown (an invalid DOS stamp): the file keeps the time it got.
    return IsZeroFileTime(ft) ? nullptr : &ft;
}

}  // namespace

ZipResult ZipArchiveReader::ExtractItem(LONG index, LPCSTR targetPath)
{
    m_lastFailure = ZipFailure();
    if (index < 0 || index >= ItemCount())
        return ZIPRES_BAD_INDEX;
    ZipResult result = PositionAt(index);
    if (result != ZIPRES_OK)
        return result;
    ZipItemInfo item;
    result = GetItem(index, &item);
    if (result != ZIPRES_OK)
        return result;
    if (item.attributes & FILE_ATTRIBUTE_DIRECTORY)
        return ExtractDirectory(targetPath);
    return ExtractFile(item, targetPath, nullptr);
}

ZipResult ZipArchiveReader::ExtractInflatedItem(CInflatedPiece&& first, LPCSTR targetPath, CInflatedItemPipe& pipe)
{
    m_lastFailure = ZipFailure();
    CPipedItemSource source(std::move(first), pipe);
    if (source.RecordResult() != ZIPRES_OK)
        return source.RecordResult();
    const ZipItemInfo& item = source.Item();
    const ZipResult result =
        (item.attributes & FILE_ATTRIBUTE_DIRECTORY) ? ExtractDirectory(targetPath) : ExtractFile(item, targetPath, &source);
    // The next item's pieces follow this one's last.
    if (result == ZIPRES_OK && !source.SkipRest())
        return Failed(ZIPRES_UNPACK_FAILED, "unpack the data", 0);
    return result;
}

std::unique_ptr<CZipItemData> ZipArchiveReader::OpenItemData(LONG index)
{
    ZipItemInfo item;
    if (GetItem(index, &item) != ZIPRES_OK || PositionAt(index) != ZIPRES_OK)
        return nullptr;
    return std::unique_ptr<CZipItemData>(new CZipItemData(container.Get(), *m_pStream, m_cachedCheck));
}

std::string ZipArchiveReader::ComparedFileFor(LPCSTR targetPath) const
{
    char szOutput[ZIP_MAX_PATH];
    char szDirectoryPart[ZIP_MAX_PATH];
    LPCSTR pszBase;
    if (!m_pJournal || !ResolveFilePath(targetPath, szOutput, szDirectoryPart, &pszBase) ||
        !m_pJournal->MayCompare(szOutput))
        return std::string();
    return szOutput;
}

ZipResult ZipArchiveReader::ExtractDirectory(LPCSTR targetPath)
{
    const bool bAbsolute = IsAbsoluteZipPath(targetPath);
    char szFull[ZIP_MAX_PATH];
    if (!JoinZipPath(szFull, bAbsolute ? "" : baseDirectory, targetPath))
        return ZIPRES_CANT_OPEN;
    if (!CreateDirectoryPath(bAbsolute ? nullptr : baseDirectory, targetPath, m_pJournal))
        return Failed(ZIPRES_CANT_OPEN, "make the directory", ::GetLastError());
    return ZIPRES_OK;
}

bool ZipArchiveReader::ResolveFilePath(LPCSTR targetPath, char (&szOutput)[ZIP_MAX_PATH],
                                       char (&szDirectoryPart)[ZIP_MAX_PATH], LPCSTR* ppszBase) const
{
    const int nLastSeparator = FindLastZipSeparator(targetPath);
    if (!CopyZipPathPrefix(szDirectoryPart, targetPath, static_cast<size_t>(nLastSeparator + 1)))
        return false;
    LPCSTR pszFilePart = targetPath + nLastSeparator + 1;
    if (nLastSeparator < 0) {
        // No separator: always relative, even with ':' as the second character.
        *ppszBase = baseDirectory;
        return JoinZipPath(szOutput, baseDirectory, "", targetPath);
    }
    if (IsAbsoluteZipPath(szDirectoryPart)) {
        *ppszBase = nullptr;
        return JoinZipPath(szOutput, szDirectoryPart, pszFilePart);
    }
    *ppszBase = baseDirectory;
    return JoinZipPath(szOutput, baseDirectory, szDirectoryPart, pszFilePart);
}

ZipResult ZipArchiveReader::ExtractFile(const ZipItemInfo& item, LPCSTR targetPath, CPipedItemSource* pPiped)
{
    char szOutput[ZIP_MAX_PATH];
    char szDirectoryPart[ZIP_MAX_PATH];
    LPCSTR pszBase;
    if (!ResolveFilePath(targetPath, szOutput, szDirectoryPart, &pszBase))
        return ZIPRES_CANT_OPEN;

    const bool bKnown = m_bDirectoriesKnown && pszBase == m_pszKnownBase
                        && std::strcmp(szDirectoryPart, m_szKnownDirectoryPart) == 0;
    if (!bKnown && !MakeSureOfDirectories(pszBase, szDirectoryPart))
        return Failed(ZIPRES_CANT_OPEN, "make its directory", ::GetLastError());

    // A file that holds exactly the item's bytes already is not written
    // again: only its times and attributes are to be set, as the journal says.
    // (Compared already, when the data comes from the inflating thread.)
    if (m_pJournal && m_pJournal->MayLeaveAlone(szOutput) &&
        (pPiped ? pPiped->VerdictFor(szOutput) == ZIPVERDICT_HOLDS : HoldsItemBytes(item, szOutput))) {
        const CZipLeftAlone what{ item.attributes, item.creationTime, item.accessTime, item.writeTime };
        if (!m_pJournal->LeaveAlone(szOutput, what))
            return Failed(ZIPRES_CANT_OPEN, "record the file that already holds its bytes", ::GetLastError());
        return ZIPRES_OK;
    }

    CZipFileCreation how;
    if (m_pJournal && !m_pJournal->BeforeCreateFile(szOutput, &how))
        return Failed(ZIPRES_CANT_OPEN, "set aside the file it replaces", ::GetLastError());
    const std::string& staged = how.staged;
    LPCSTR pszCreate = staged.empty() ? szOutput : staged.c_str();
    // A staged file is renamed through its handle. A file recorded as new
    // must not take the place of one that has appeared since.
    const DWORD dwAccess = staged.empty() ? GENERIC_WRITE : GENERIC_WRITE | DELETE;
    const DWORD dwDisposition = how.bMustBeNew ? CREATE_NEW : CREATE_ALWAYS;
    CScopedFileHandle output;
    const auto createOutput = [&] {
        output.Reset(::CreateFileA(pszCreate, dwAccess, /*dwShareMode=*/0, /*lpSecurityAttributes=*/nullptr,
                                   dwDisposition, item.attributes, /*hTemplateFile=*/nullptr));
        return output.IsValid();
    };
    RetryWhileInUse(pszCreate, createOutput);
    if (!output.IsValid() && bKnown && staged.empty() && ::GetLastError() == ERROR_PATH_NOT_FOUND) {
        // A directory made sure of for an earlier item has gone since.
        if (MakeSureOfDirectories(pszBase, szDirectoryPart))
            RetryWhileInUse(szOutput, createOutput);
    }
    if (!output.IsValid()) {
        const DWORD dwError = ::GetLastError();
        if (m_pJournal)
            m_pJournal->NotCreated(szOutput);
        return Failed(ZIPRES_CANT_OPEN, "create the file", dwError);
    }
    if (m_pJournal && !m_pJournal->AfterCreateFile(szOutput))
        return Failed(ZIPRES_CANT_OPEN, "record the new file", ::GetLastError());
    LPCSTR pszStaged = staged.empty() ? nullptr : staged.c_str();
    if (pPiped)
        return CopyItemData(item, *pPiped, output, pszStaged, szOutput);
    if (!transferBuffer)
        transferBuffer.reset(new BYTE[ZIP_TRANSFER_BUFFER_SIZE]);
    CZipItemData data(container.Get(), *m_pStream, m_cachedCheck);
    CZipInflatingSource inflating(data, transferBuffer.get(), ZIP_TRANSFER_BUFFER_SIZE);
    return CopyItemData(item, inflating, output, pszStaged, szOutput);
}

bool ZipArchiveReader::MakeSureOfDirectories(LPCSTR pszBase, LPCSTR pszDirectoryPart)
{
    // Consecutive items mostly lie in one directory, and each level of the
    // path costs a look at the disk: the next item in the same directory
    // skips the walk (and makes it after all should its file not find its path).
    m_bDirectoriesKnown = false;
    if (!CreateDirectoryPath(pszBase, pszDirectoryPart, m_pJournal))
        return false;
    m_bDirectoriesKnown = CopyZipPathPrefix(m_szKnownDirectoryPart, pszDirectoryPart, std::strlen(pszDirectoryPart));
    m_pszKnownBase = pszBase;
    return true;
}

bool ZipArchiveReader::HoldsItemBytes(const ZipItemInfo& item, LPCSTR pszPath)
{
    CInstalledFileComparison installed;
    if (!installed.Open(pszPath, item.uncompressedSize))
        return false;
    if (!transferBuffer)
        transferBuffer.reset(new BYTE[ZIP_TRANSFER_BUFFER_SIZE]);

    CZipItemData data(container.Get(), *m_pStream, m_cachedCheck);
    // A file that differs mostly does so near its start (a header, a
    // version): the first pass inflates little.
    DWORD nPass = ZIP_FIRST_COMPARE_SIZE;
    for (;;) {
        const ZipPass pass = data.Read(transferBuffer.get(), nPass);
        nPass = ZIP_TRANSFER_BUFFER_SIZE;
        if (pass.status != ZIPPASS_DATA || !installed.Matches(transferBuffer.get(), pass.nBytes))
            return false;
        if (pass.bEnd)
            break;
        if (pass.nBytes == 0)
            return false;
    }
    // All of it, and the bytes that the item's CRC-32 names (checked as it closes).
    return installed.AllMatched() && data.Close();
}

ZipResult ZipArchiveReader::CopyItemData(const ZipItemInfo& item, IZipItemSource& data, CScopedFileHandle& output,
                                          LPCSTR pszStaged, LPCSTR pszTarget)
{
    ZipResult result;
    DWORD nTotal = 0;  // counts modulo 2^32, as the record's size does
    for (;;) {
        const BYTE* pData = nullptr;
        const ZipPass pass = data.Next(pData);
        if (pass.status == ZIPPASS_WRONG_PASSWORD) {
            result = ZIPRES_WRONG_PASSWORD;
            break;
        }
        if (pass.status != ZIPPASS_DATA) {
            result = ZIPRES_UNPACK_FAILED;
            break;
        }
        if (pass.nBytes > 0) {
            DWORD nWritten = 0;
            if (!::WriteFile(output.Get(), pData, pass.nBytes, &nWritten, nullptr)
                || nWritten != pass.nBytes) {
                result = Failed(ZIPRES_WRITE_FAILED, "write the file", ::GetLastError());
                break;
            }
            nTotal += pass.nBytes;
        }
        if (pass.bEnd) {
            // Data that ended early is no complete item.
            if (nTotal != item.uncompressedSize) {
                result = ZIPRES_UNPACK_FAILED;
                break;
            }
            ::SetFileTime(output.Get(), TimeOrNone(item.creationTime), TimeOrNone(item.accessTime),
                          TimeOrNone(item.writeTime));
            result = ZIPRES_OK;
            break;
        }
        if (pass.nBytes == 0) {
            result = ZIPRES_UNPACK_FAILED;
            break;
        }
    }
    // The item counts as extracted only when the file took all of its bytes
    // and the data matched its stored CRC-32 (checked as the item closes).
    if (!data.Close() && result == ZIPRES_OK)
        result = Failed(ZIPRES_UNPACK_FAILED, "check the data (CRC-32)", 0);
    std::function<bool(HANDLE)> place;
    if (result == ZIPRES_OK && pszStaged) {
        // A staged file takes the place of the old one once it is written
        // (and flushed, when there is a flusher).
        IZipDiskJournal* pJournal = m_pJournal;
        place = [pJournal, target = std::string(pszTarget)](HANDLE hStaged) {
            return pJournal->PlaceStagedFile(hStaged, target.c_str());
        };
    }
    if (result == ZIPRES_OK && m_pFlusher) {
        // Forced to the disk, and closed, beside the next items.
        m_pFlusher->FlushAndClose(output.Release(), pszTarget, item.attributes, std::move(place));
    } else if (result == ZIPRES_OK && place && !place(output.Get())) {
        result = Failed(ZIPRES_CANT_OPEN, "put the file in place of the one it replaces", ::GetLastError());
        output.Close();
    } else if (!output.Close() && result == ZIPRES_OK) {
        result = Failed(ZIPRES_WRITE_FAILED, "close the file", ::GetLastError());
    }
    if (result == ZIPRES_UNPACK_FAILED && m_lastFailure.pszOperation == nullptr)
        Failed(result, "unpack the data", 0);
    return result;
}
