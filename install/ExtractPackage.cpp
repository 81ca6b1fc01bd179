#include "install/ExtractPackage.h"

#include <memory>
#include <new>

#include "install/FileFlusher.h"
#include "install/ItemWalk.h"
#include "install/PackageFileName.h"
#include "install/PendingUpgrade.h"
#include "install/UpgradeFlushes.h"
#include "install/UpgradeRecovery.h"
#include "install/UpgradeRun.h"
#include "update/UpdateLog.h"
#include "zip/ZipArchiveReader.h"

namespace {

const char UNZIP_FAILED_TEXT[] = "ZIP file cannot be unzipped";
const char PROGRESS_FORMAT[] = "unzipping scrivel.zip (%d%%) into chosen directory...";

void CloseReader(std::unique_ptr<ZipArchiveReader>& reader)
{
    if (!reader)
        return;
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

void LogItemFailure(const ZipArchiveReader& reader, const char* pszName, ZipResult result)
{
    const ZipFailure failure = reader.GetLastFailure();
    const std::string what = std::string("item \"") + pszName + "\": " +
                             (failure.pszOperation ? failure.pszOperation : "extract") + " failed";
    if (failure.dwError != 0)
        UpdateLogError(what.c_str(), failure.dwError);
    else
        UpdateLog("%s (zip result 0x%lx)", what.c_str(), result);
}

// Extracts every item in index order; false at the first one that fails.
bool ExtractItems(ZipArchiveReader& reader, LONG nCount, const std::function<CString()>& getInstallDirectory,
                  const std::string& installDirectory, CWnd* pStatusLine, const volatile LONG* pStopRequested)
{
    CItemWalk walk(reader, nCount, installDirectory);
    if (!walk.IsReady()) {
        UpdateLogError("starting the thread that inflates the items", ::GetLastError());
        return false;
    }
    // 64 bits: i x 100 would overflow 32 bits for counts a damaged ZIP64 directory can claim.
    LONGLONG nProgress = 0;
    int nShown = -1;
    for (LONG i = 0; i < nCount; ++i, nProgress += 100) {
        if (pStopRequested && *pStopRequested) {
            UpdateLog("extraction stopped before item %ld of %ld", i, nCount);
            return false;
        }
        const int nPercent = static_cast<int>(nProgress / nCount);
        if (nPercent != nShown) {  // the same text again would change nothing
            CString text;
            text.Format(PROGRESS_FORMAT, nPercent);
            pStatusLine->SetWindowText(text);
            nShown = nPercent;
        }

        ZipItemInfo info = {};
        // A record that cannot be read ends the walk too: a directory that
        // claims more items than it holds fails at the first missing one.
        if (!walk.NextRecord(i, info) || IsJournalName(info.name)) {
            UpdateLog("item %ld: its record cannot be read", i);
            return false;
        }
        const CString targetPath = getInstallDirectory() + "\\" + info.name;
        const ZipResult result = walk.Extract(i, targetPath);
        if (result != ZIPRES_OK) {
            LogItemFailure(reader, info.name, result);
            return false;
        }
        if (!IsInPlace(info, targetPath)) {
            UpdateLog("item \"%s\": no directory could be made there", info.name);
            return false;
        }
    }
    return true;
}

// Extracts every item into the install directory under the journal, up to
// the moment every file has its name. False when any of that fails.
bool ExtractJournalled(ZipArchiveReader& reader, LONG nCount, const std::function<CString()>& getInstallDirectory,
                       CWnd* pStatusLine, const volatile LONG* pStopRequested, CUpgradeRun& run)
{
    CUpgradeJournal& journal = run.journal;
    // An earlier run's journal is recovered first: it may put back files
    // that the names are checked against.
    if (!journal.RecoverEarlier()) {
        UpdateLog("the last upgrade of this directory cannot be finished; nothing is changed");
        return false;
    }
    // Every name is checked before the first change, against the names of
    // the others and what is on disk.
    std::string why;
    CLoggedStep checkNames("checking the names of the package's items");
    if (!checkNames.Done(run.plan.Build(reader, nCount, run.installDir, why))) {
        UpdateLog("package refused: %s", why.c_str());
        return false;
    }
    // Every change to the install directory is journalled, so that a failure
    // (or a crash, at the next start) leaves the earlier installation whole.
    if (!journal.Begin(&run.plan)) {
        UpdateLogError("starting the upgrade journal", ::GetLastError());
        return false;
    }
    reader.SetDiskJournal(&journal);
    // Every file reaches the disk before the completion mark; most of them
    // after they have taken their names (CompleteUpgrade).
    CFileFlusher flusher;
    if (AreUpgradeFlushesOn()) {
        flusher.FlushAfterNames(&run.flushLater);
        reader.SetFileFlusher(&flusher);
    }
    CLoggedStep extractItems("extracting the items");
    bool bExtracted = extractItems.Done(
        ExtractItems(reader, nCount, getInstallDirectory, run.installDir, pStatusLine, pStopRequested));
    if (journal.LeftAloneCount() > 0)
        UpdateLog("%lu installed files held their items' bytes already: left as they were",
                  static_cast<unsigned long>(journal.LeftAloneCount()));
    reader.SetDiskJournal(nullptr);
    reader.SetFileFlusher(nullptr);
    // Before anything else: the files are still open until then.
    CLoggedStep placeFiles("putting the extracted files in place");
    if (!placeFiles.Done(flusher.Finish()) && bExtracted) {
        UpdateLog("an extracted file could not be flushed to the disk or put in place");
        bExtracted = false;
    }
    return bExtracted;
}

const char* RecoveryText(UpgradeRecovery result)
{
    switch (result) {
    case RECOVERY_NONE: return "nothing to do";
    case RECOVERY_ROLLED_BACK: return "rolled back";
    case RECOVERY_CLEANED_UP: return "complete, backups removed";
    case RECOVERY_UNFINISHED: return "rollback unfinished, left for the next start";
    case RECOVERY_COMMITTED_UNFINISHED: return "complete, some backups left for the next start";
    case RECOVERY_SET_ASIDE: return "damaged journal set aside";
    }
    return "?";
}

}  // namespace

bool ExtractPackageInto(const std::function<CString()>& getInstallDirectory, CWnd* pStatusLine, HANDLE hPackage,
                        const volatile LONG* pStopRequested, const std::string* pSignatureToKeep,
                        CPendingUpgrade* pPending)
{
    const CString installDirectory = getInstallDirectory();
    const CString archivePath = installDirectory + "\\" + PACKAGE_FILE_NAME;
    const bool bHeld = hPackage != INVALID_HANDLE_VALUE && hPackage != nullptr;
    std::unique_ptr<ZipArchiveReader> reader =
        bHeld ? ZipArchiveReader::OpenArchive(archivePath, hPackage) : ZipArchiveReader::OpenArchive(archivePath);
    if (!reader) {
        UpdateLog("the package cannot be opened as a ZIP archive");
        pStatusLine->SetWindowText(UNZIP_FAILED_TEXT);
        return false;
    }

    ZipItemInfo countInfo = {};
    LONG nCount = 0;
    if (reader->GetItem(-1, &countInfo) == ZIPRES_OK)
        nCount = countInfo.index;
    if (nCount <= 0) {
        UpdateLog("the package holds no items");
        pStatusLine->SetWindowText(UNZIP_FAILED_TEXT);
        CloseReader(reader);
        return false;
    }

    auto run = std::make_unique<CUpgradeRun>(installDirectory.GetString());
    if (pSignatureToKeep) {
        run->bKeepSignature = true;
        run->signature = *pSignatureToKeep;
    }
    bool bMarked = false;
    try {
        const bool bNamed =
            ExtractJournalled(*reader, nCount, getInstallDirectory, pStatusLine, pStopRequested, *run);
        CloseReader(reader);
        if (bNamed && pPending) {
            UpdateLog("every file has its name; the upgrade is completed later");
            pPending->Hold(std::move(run));
            return true;
        }
        bMarked = bNamed && CompleteUpgrade(*run);
    } catch (...) {
        // Out of memory, say: the rollback below still runs, with what is left.
        UpdateLog("the extraction was broken off by an exception");
    }
    CloseReader(reader);
    run->journal.Close();
    // Rolls every step back without the completion mark; removes the backups
    // with it. The result is what the disk now holds.
    CLoggedStep recover("recovery after the extraction");
    const UpgradeRecovery recovery = RecoverUpgrade(installDirectory.GetString());
    recover.Done(recovery != RECOVERY_UNFINISHED && recovery != RECOVERY_SET_ASIDE);
    UpdateLog("recovery after the extraction: %s", RecoveryText(recovery));
    return bMarked && IsCommitted(recovery);
}
