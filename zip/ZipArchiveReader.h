// Indexed access to the items of one ZIP archive on disk, over minizip.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "zip/InflatedItemPipe.h"
#include "zip/PipedItemSource.h"
#include "zip/ScopedFileHandle.h"
#include "zip/ZipDiskJournal.h"
#include "zip/ZipFileFlusher.h"
#include "zip/ZipContainer.h"
#include "zip/ZipHandleStream.h"
#include "zip/ZipItemData.h"
#include "zip/ZipItemInfo.h"
#include "zip/ZipItemSource.h"
#include "zip/ZipResult.h"

// How the reader has moved through the archive: positioning steps of the
// container reader and the archive file operations beneath them.
struct ZipReaderCounters {
    LONG nRewinds = 0;  // returns to the first item
    LONG nSteps = 0;    // steps to the next item
    LONG nReads = 0;      // reads of the archive asked for by the container reader
    LONG nSeeks = 0;      // moves within the archive asked for by it
    LONG nFileReads = 0;  // ReadFile calls they took (most are served from memory)
};

constexpr DWORD ZIP_TRANSFER_BUFFER_SIZE = 16384;
// What the comparison of an installed file with its item inflates first.
constexpr DWORD ZIP_FIRST_COMPARE_SIZE = 4096;

// What the last ExtractItem that failed was doing, and the system's error code.
struct ZipFailure {
    LPCSTR pszOperation = nullptr;  // null: nothing failed yet
    DWORD dwError = 0;              // 0: the failure is no system call's
};

class ZipArchiveReader {
public:
    // The archive at path, opened for reading with others allowed to read
    // only; null when the file or its ZIP directory cannot be opened, or when
    // the current directory does not fit a base directory.
    static std::unique_ptr<ZipArchiveReader> OpenArchive(LPCSTR path);
    // The archive that hHeldFile has open, read through a duplicate of that
    // handle, so that the bytes read are those of the file the caller holds
    // whatever has since happened to the path; path only names it.
    static std::unique_ptr<ZipArchiveReader> OpenArchive(LPCSTR path, HANDLE hHeldFile);

    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    // index -1 is the count query: info->index receives the item count.
    ZipResult GetItem(LONG index, ZipItemInfo* info);
    // Writes one item to disk; relative target paths go below the base directory.
    ZipResult ExtractItem(LONG index, LPCSTR targetPath);
    // As ExtractItem, with the record and the data that a CItemInflater sent
    // for the item: first is its first piece, taken from pipe; the rest of
    // its pieces are taken here.
    ZipResult ExtractInflatedItem(CInflatedPiece&& first, LPCSTR targetPath, CInflatedItemPipe& pipe);
    // The data of item index, opened for reading in passes (after GetItem of
    // it); on one thread at a time, as every other call.
    std::unique_ptr<CZipItemData> OpenItemData(LONG index);
    // The installed file that the extraction to targetPath would compare
    // with its item first, or empty. From any thread: it reads only what
    // does not change once the reader is open, and asks the journal's
    // MayCompare.
    std::string ComparedFileFor(LPCSTR targetPath) const;
    // Closes the container reader and the archive file, frees the transfer buffer.
    ZipResult Close();

    // Told before every directory and file that ExtractItem makes; none by default.
    void SetDiskJournal(IZipDiskJournal* pJournal) { m_pJournal = pJournal; }
    // Hands every extracted file, once whole and checked, to pFlusher, which
    // forces it to the disk and closes it; none by default (closed at once).
    void SetFileFlusher(IZipFileFlusher* pFlusher) { m_pFlusher = pFlusher; }
    // What the last failed extraction was doing; cleared by each ExtractItem.
    ZipFailure GetLastFailure() const { return m_lastFailure; }

    ZipReaderCounters GetCounters() const;
    LPCSTR GetBaseDirectory() const { return baseDirectory; }

private:
    ZipArchiveReader();
    // A reader over hFile (owned from here on, closed on failure); null when it fails.
    static std::unique_ptr<ZipArchiveReader> OpenOver(LPCSTR path, HANDLE hFile);

    LONG ItemCount() const;
    ZipResult PositionAt(LONG index);
    ZipResult ReadCurrentRecord(LONG index, ZipItemInfo* record, ZipItemCheck* check);
    ZipResult ExtractDirectory(LPCSTR targetPath);
    // The file item's data comes from pPiped, or is inflated here when null.
    ZipResult ExtractFile(const ZipItemInfo& item, LPCSTR targetPath, CPipedItemSource* pPiped);
    // Where the file of targetPath goes (szOutput), the directory part of
    // targetPath, and the base that part is below (null: none). False when
    // it does not fit.
    bool ResolveFilePath(LPCSTR targetPath, char (&szOutput)[ZIP_MAX_PATH], char (&szDirectoryPart)[ZIP_MAX_PATH],
                         LPCSTR* ppszBase) const;
    // True when the file at pszPath holds exactly the item's bytes: of its
    // size, equal to the inflated data chunk by chunk, and the item's CRC-32
    // held. Nothing is written; false at the first difference, or when the
    // file cannot be read (opened for reading, sharing reading only).
    bool HoldsItemBytes(const ZipItemInfo& item, LPCSTR pszPath);
    // Writes the item's data from source; a staged file (pszStaged not
    // null) then takes the place of pszTarget.
    ZipResult CopyItemData(const ZipItemInfo& item, IZipItemSource& source, CScopedFileHandle& output,
                           LPCSTR pszStaged, LPCSTR pszTarget);
    ZipResult Failed(ZipResult result, LPCSTR pszOperation, DWORD dwError)
    {
        m_lastFailure.pszOperation = pszOperation;
        m_lastFailure.dwError = dwError;
        return result;
    }
    // Makes sure of the directories of a file item, unless those of the file item before were the same.
    // False when the journal refuses a directory of the path.
    bool MakeSureOfDirectories(LPCSTR pszBase, LPCSTR pszDirectoryPart);

    // Declared before the container, which reads through it, so that it closes last.
    CScopedFileHandle m_archiveFile;
    std::unique_ptr<CZipHandleStream> m_pStream;

    CZipContainer container;
    ZipItemInfo cachedItem;
    LONG cachedIndex = -1;
    std::unique_ptr<BYTE[]> transferBuffer;
    char baseDirectory[ZIP_MAX_PATH];

    // The base and directory part that the last file item made sure of.
    bool m_bDirectoriesKnown = false;
    LPCSTR m_pszKnownBase = nullptr;
    char m_szKnownDirectoryPart[ZIP_MAX_PATH] = {};

    ZipItemCheck m_cachedCheck;  // the encryption check data of cachedItem
    LONG m_nPosition = -1;       // the container reader's current item; -1 when unknown
    ZipReaderCounters m_counters;
    IZipDiskJournal* m_pJournal = nullptr;
    IZipFileFlusher* m_pFlusher = nullptr;
    ZipFailure m_lastFailure;
};
