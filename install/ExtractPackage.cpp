#include "install/ExtractPackage.h"

#include <memory>

#include "install/UpgradeJournal.h"
#include "install/UpgradeRecovery.h"
#include "zip/ZipArchiveReader.h"

namespace {

const char PACKAGE_FILE_NAME[] = "scrivel.zip";
const char UNZIP_FAILED_TEXT[] = "ZIP file cannot be unzipped";
const char PROGRESS_FORMAT[] = "unzipping scrivel.zip (%d%%) into chosen directory...";

void CloseReader(std::unique_ptr<ZipArchiveReader>& reader)
{
    reader->Close();
    reader.reset();
}

// A directory item is extracted only when a directory stands at its path.
bool IsInPlace(const ZipItemInfo& info, const CString& targetPath)
{
    if (!(info.attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    const DWORD dw = ::GetFileAttributesA(targetPath);
    return dw != INVALID_FILE_ATTRIBUTES && (dw & FILE_ATTRIBUTE_DIRECTORY);
}

// Extracts every item in index order; false at the first one that fails.
bool ExtractItems(ZipArchiveReader& reader, LONG nCount, const std::function<CString()>& getInstallDirectory,
                  CWnd* pStatusLine, const volatile LONG* pStopRequested)
{
    // 64 bits: i x 100 would overflow 32 bits for counts a damaged ZIP64 directory can claim.
    LONGLONG nProgress = 0;
    int nShown = -1;
    for (LONG i = 0; i < nCount; ++i, nProgress += 100) {
        if (pStopRequested && *pStopRequested)
            return false;
        const int nPercent = static_cast<int>(nProgress / nCount);
        if (nPercent != nShown) {  // the same text again would change nothing
            CString text;
            text.Format(PROGRESS_FORMAT, nPercent);
            pStatusLine->SetWindowText(text);
            nShown = nPercent;
        }

        ZipItemInfo info = {};
        info.index = 0;
        info.name[0] = '\0';
        // A record that cannot be read ends the walk too: a directory that
        // claims more items than it holds fails at the first missing one.
        if (reader.GetItem(i, &info) != ZIPRES_OK || IsJournalName(info.name))
            return false;
        const CString targetPath = getInstallDirectory() + "\\" + info.name;
        if (reader.ExtractItem(i, targetPath) != ZIPRES_OK || !IsInPlace(info, targetPath))
            return false;
    }
    return true;
}

}  // namespace

bool ExtractPackageInto(const std::function<CString()>& getInstallDirectory, CWnd* pStatusLine, HANDLE hPackage,
                        const volatile LONG* pStopRequested)
{
    const CString installDirectory = getInstallDirectory();
    const CString archivePath = installDirectory + "\\" + PACKAGE_FILE_NAME;
    const bool bHeld = hPackage != INVALID_HANDLE_VALUE && hPackage != nullptr;
    std::unique_ptr<ZipArchiveReader> reader =
        bHeld ? ZipArchiveReader::OpenArchive(archivePath, hPackage) : ZipArchiveReader::OpenArchive(archivePath);
    if (!reader) {
        pStatusLine->SetWindowText(UNZIP_FAILED_TEXT);
        return false;
    }

    ZipItemInfo countInfo = {};
    LONG nCount = 0;
    if (reader->GetItem(-1, &countInfo) == ZIPRES_OK)
        nCount = countInfo.index;
    if (nCount <= 0) {
        pStatusLine->SetWindowText(UNZIP_FAILED_TEXT);
        CloseReader(reader);
        return false;
    }

    // Every change to the install directory is journalled, so that a failure
    // (or a crash, at the next start) leaves the earlier installation whole.
    CUpgradeJournal journal(installDirectory.GetString());
    if (!journal.Begin()) {
        CloseReader(reader);
        return false;
    }
    reader->SetDiskJournal(&journal);
    bool bExtracted = ExtractItems(*reader, nCount, getInstallDirectory, pStatusLine, pStopRequested);
    reader->SetDiskJournal(nullptr);
    CloseReader(reader);
    if (bExtracted)
        bExtracted = journal.MarkComplete();
    journal.Close();
    // Rolls every step back after a failure; removes the backups after success.
    RecoverUpgrade(installDirectory.GetString());
    return bExtracted;
}
