/*
 * Opens scrivel.zip in the install directory, asks the archive for its item count, then extracts
 * the items in index order. Each pass sets the status text before it unpacks, and the reader is
 * closed on both ways out after a successful open.
 */
#include "update/ExtractPackage.h"

#include <memory>

#include "zip/ZipArchiveReader.h"

namespace {

// PROGRESS_FORMAT spells this name out too, so a change here needs one there.
const char PACKAGE_FILE_NAME[] = "scrivel.zip";
const char UNZIP_FAILED_TEXT[] = "ZIP file cannot be unzipped";
const char PROGRESS_FORMAT[] = "unzipping scrivel.zip (%d%%) into chosen directory...";

void CloseReader(std::unique_ptr<ZipArchiveReader>& reader)
{
    reader->Close();
    reader.reset();
}

}  // namespace

bool ExtractPackageInto(const std::function<CString()>& getInstallDirectory, CWnd* pStatusLine, HANDLE hPackage)
{
    const CString archivePath = getInstallDirectory() + "\\" + PACKAGE_FILE_NAME;
    // Null and INVALID_HANDLE_VALUE both mean that no handle is held.
    const bool bHeld = hPackage != INVALID_HANDLE_VALUE && hPackage != nullptr;
    std::unique_ptr<ZipArchiveReader> reader =
        bHeld ? ZipArchiveReader::OpenArchive(archivePath, hPackage) : ZipArchiveReader::OpenArchive(archivePath);
    if (!reader) {
        pStatusLine->SetWindowText(UNZIP_FAILED_TEXT);
        return false;
    }

    // Index -1 asks about the archive as a whole: the index field then carries the item count.
    ZipItemInfo countInfo = {};
    LONG nCount = 0;
    if (reader->GetItem(-1, &countInfo) == ZIPRES_OK)
        nCount = countInfo.index;
    if (nCount <= 0) {
        pStatusLine->SetWindowText(UNZIP_FAILED_TEXT);
        CloseReader(reader);
        return false;
    }

    // 64 bits: i x 100 would overflow 32 bits for counts a damaged ZIP64 directory can claim.
    LONGLONG nProgress = 0;
    // With 3 items the text shows 0, 33 and 66; it never reaches 100, because i stays below
    // nCount.
    for (LONG i = 0; i < nCount; ++i, nProgress += 100) {
        CString text;
        text.Format(PROGRESS_FORMAT, static_cast<int>(nProgress / nCount));
        pStatusLine->SetWindowText(text);

        ZipItemInfo info = {};
        info.index = 0;
        info.name[0] = '\0';
        reader->GetItem(i, &info);
        const CString targetPath = getInstallDirectory() + "\\" + info.name;
        reader->ExtractItem(i, targetPath);
    }
    CloseReader(reader);
    return true;
}
