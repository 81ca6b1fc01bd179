#include "zip/ZipArchiveReader.h"

#include <climits>
#include <cstring>
#include <vector>

#include "zip/ZipAttributes.h"
#include "zip/ZipNameSanitizer.h"
#include "zip/ZipPath.h"
#include "zip/ZipSafeName.h"
#include "zip/ZipTimeStamps.h"

ZipArchiveReader::ZipArchiveReader() : cachedItem(), baseDirectory() {}

ZipArchiveReader::~ZipArchiveReader()
{
    Close();
}

std::unique_ptr<ZipArchiveReader> ZipArchiveReader::OpenArchive(LPCSTR path)
{
    return OpenOver(path, ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, /*lpSecurityAttributes=*/nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr));
}

std::unique_ptr<ZipArchiveReader> ZipArchiveReader::OpenArchive(LPCSTR path, HANDLE hHeldFile)
{
    // A handle of our own on the holder's open file (no new open by path); it
    // closes with the reader, the holder's handle stays open.
    HANDLE hDuplicate = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), hHeldFile, ::GetCurrentProcess(), &hDuplicate,
                           /*dwDesiredAccess=*/0, /*bInheritHandle=*/FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return OpenOver(path, hDuplicate);
}

std::unique_ptr<ZipArchiveReader> ZipArchiveReader::OpenOver(LPCSTR path, HANDLE hFile)
{
    std::unique_ptr<ZipArchiveReader> reader(new ZipArchiveReader());
    reader->m_archiveFile.Reset(hFile);
    if (!reader->m_archiveFile.IsValid() || !CaptureBaseDirectory(reader->baseDirectory))
        return nullptr;

    reader->m_pStream.reset(new CZipHandleStream(reader->m_archiveFile.Get()));
    zlib_filefunc64_def fileFunc;
    reader->m_pStream->FillFileFunc(&fileFunc);
    // The open function ignores the name and hands back the stream over our handle.
    unzFile uf = unzOpen2_64(path, &fileFunc);
    if (uf == nullptr)
        return nullptr;
    reader->container.Reset(uf);
    reader->m_nPosition = 0;  // minizip stands at the first item after opening
    return reader;
}

ZipResult ZipArchiveReader::Close()
{
    container.Close();
    m_archiveFile.Close();
    m_pStream.reset();
    transferBuffer.reset();
    m_nPosition = -1;
    return ZIPRES_OK;
}

ZipReaderCounters ZipArchiveReader::GetCounters() const
{
    ZipReaderCounters counters = m_counters;
    if (m_pStream) {
        counters.nReads = m_pStream->GetCounters().nReads;
        counters.nSeeks = m_pStream->GetCounters().nSeeks;
        counters.nFileReads = m_pStream->GetCounters().nFileReads;
    }
    return counters;
}

LONG ZipArchiveReader::ItemCount() const
{
    if (container.Get() == nullptr)
        return 0;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(container.Get(), &global) != UNZ_OK)
        return 0;
    return global.number_entry > static_cast<ZPOS64_T>(LONG_MAX) ? LONG_MAX : static_cast<LONG>(global.number_entry);
}

ZipResult ZipArchiveReader::PositionAt(LONG index)
{
    if (m_nPosition < 0 || index < m_nPosition) {
        ++m_counters.nRewinds;
        if (unzGoToFirstFile(container.Get()) != UNZ_OK) {
            m_nPosition = -1;
            return ZIPRES_READ_FAILED;
        }
        m_nPosition = 0;
    }
    while (m_nPosition < index) {
        ++m_counters.nSteps;
        if (unzGoToNextFile(container.Get()) != UNZ_OK) {
            // minizip is left on a record it could not read: start over next time.
            m_nPosition = -1;
            return ZIPRES_READ_FAILED;
        }
        ++m_nPosition;
    }
    return ZIPRES_OK;
}

ZipResult ZipArchiveReader::GetItem(LONG index, ZipItemInfo* info)
{
    const LONG nCount = ItemCount();
    if (index < -1 || index >= nCount)
        return ZIPRES_BAD_INDEX;
    if (index == cachedIndex && index != -1) {
        *info = cachedItem;
        return ZIPRES_OK;
    }
    if (index == -1) {
        std::memset(info, 0, sizeof *info);
        info->index = nCount;
        return ZIPRES_OK;
    }

    ZipResult result = PositionAt(index);
    if (result != ZIPRES_OK)
        return result;
    ZipItemInfo record;
    ZipItemCheck check;
    result = ReadCurrentRecord(index, &record, &check);
    if (result != ZIPRES_OK)
        return result;

    *info = record;
    cachedItem = record;
    m_cachedCheck = check;
    cachedIndex = index;
    return ZIPRES_OK;
}

ZipResult ZipArchiveReader::ReadCurrentRecord(LONG index, ZipItemInfo* record, ZipItemCheck* check)
{
    unzFile uf = container.Get();
    unz_file_info64 central;
    char szName[ZIP_MAX_PATH];
    if (unzGetCurrentFileInfo64(uf, &central, szName, sizeof szName, nullptr, 0, nullptr, 0) != UNZ_OK)
        return ZIPRES_READ_FAILED;
    // A name that does not fit is refused rather than cut: a cut name is another path.
    if (central.size_filename >= ZIP_MAX_PATH)
        return ZIPRES_READ_FAILED;

    // minizip's own header check lets method 12 through (it would read it raw).
    if (central.compression_method != 0 && central.compression_method != Z_DEFLATED)
        return ZIPRES_BAD_LOCAL_HEADER;
    // Opening the item raw has minizip compare its local header with the central record.
    if (unzOpenCurrentFile2(uf, nullptr, nullptr, /*raw=*/1) != UNZ_OK) {
        unzCloseCurrentFile(uf);
        return ZIPRES_BAD_LOCAL_HEADER;
    }
    std::vector<BYTE> extra;
    const int nExtra = unzGetLocalExtrafield(uf, nullptr, 0);
    bool bExtraRead = nExtra >= 0;
    if (nExtra > 0) {
        extra.resize(static_cast<size_t>(nExtra));
        bExtraRead = unzGetLocalExtrafield(uf, extra.data(), static_cast<unsigned>(nExtra)) == nExtra;
    }
    unzCloseCurrentFile(uf);
    if (!bExtraRead)
        return ZIPRES_READ_FAILED;

    std::memset(record, 0, sizeof *record);
    record->index = index;
    std::memcpy(record->name, szName, sizeof szName);
    SanitizeItemName(record->name);
    // Bytes written to a device or a data stream would not land in a file.
    if (!IsSafeItemPath(record->name))
        return ZIPRES_BAD_NAME;
    record->attributes = MapItemAttributes(static_cast<WORD>(central.version), static_cast<DWORD>(central.external_fa));
    // Some writers store a directory only as a name that ends in a separator:
    // as a file it could never be made, and its path is a directory's.
    const size_t nName = std::strlen(record->name);
    if (nName > 0 && IsZipSeparator(record->name[nName - 1]))
        record->attributes |= FILE_ATTRIBUTE_DIRECTORY;
    record->compressedSize = static_cast<DWORD>(central.compressed_size);
    record->uncompressedSize = static_cast<DWORD>(central.uncompressed_size);
    const FILETIME stamp = DosStampToUtcFileTime(static_cast<DWORD>(central.dosDate));
    record->accessTime = stamp;
    record->creationTime = stamp;
    record->writeTime = stamp;
    ApplyExtendedTimestamp(extra.data(), extra.size(), record);

    check->wFlags = static_cast<WORD>(central.flag);
    check->dwCrc = static_cast<DWORD>(central.crc);
    check->dwDosDateTime = static_cast<DWORD>(central.dosDate);
    return ZIPRES_OK;
}
