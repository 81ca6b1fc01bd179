#include "install/UpgradeRun.h"

#include "framework/CString.h"
#include "install/PackageFileName.h"
#include "install/UpgradeFlushes.h"
#include "trust/KeptSignature.h"
#include "update/UpdateLog.h"

namespace {

// The accepted signature, kept as a step of the upgrade: it commits and
// rolls back with the files.
bool KeepSignature(CUpgradeJournal& journal, const CString& packagePath, const std::string& signature)
{
    const CString keptPath = KeptSignaturePath(packagePath);
    if (!journal.BeforeCreateFile(keptPath) || !WriteKeptSignature(keptPath, signature)) {
        UpdateLogError("keeping the accepted signature", ::GetLastError());
        return false;
    }
    return true;
}

}  // namespace

bool CompleteUpgrade(CUpgradeRun& run)
{
    if (AreUpgradeFlushesOn() && run.flushLater.Count() > 0) {
        CLoggedStep flushFiles("flushing the extracted files");
        const size_t nFiles = run.flushLater.Count();
        if (!flushFiles.Done(run.flushLater.FlushAll(FLUSH_THREADS))) {
            UpdateLog("an extracted file could not be flushed to the disk: the upgrade is not marked complete");
            return false;
        }
        UpdateLog("%lu extracted files flushed", static_cast<unsigned long>(nFiles));
    }
    if (run.bKeepSignature &&
        !KeepSignature(run.journal, CString(run.installDir.c_str()) + "\\" + PACKAGE_FILE_NAME, run.signature))
        return false;
    if (!run.journal.MarkComplete()) {
        UpdateLogError("marking the upgrade complete", ::GetLastError());
        return false;
    }
    // Only now do the files left alone take their items' attributes, where
    // they differ; their times they take in the recovery of the complete
    // journal. One that cannot yet is left to that recovery, and the
    // upgrade stands.
    if (run.journal.LeftAloneCount() > 0 && !run.journal.SetLeftAloneAttributes())
        UpdateLog("a file left alone takes its item's attributes in the recovery of the complete journal");
    return true;
}
