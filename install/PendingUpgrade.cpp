/*
 * Holds an upgrade between its extraction and its last steps. Complete writes the mark first and
 * lets RecoverUpgrade remove the backups only once that succeeded.
 */
#include "install/PendingUpgrade.h"

#include "install/UpgradeRecovery.h"
#include "install/UpgradeRun.h"
#include "update/UpdateLog.h"

CPendingUpgrade::CPendingUpgrade() = default;

CPendingUpgrade::~CPendingUpgrade()
{
    if (m_run)
        UpdateLog("the upgrade was not completed: the next start rolls it back");
}

void CPendingUpgrade::Hold(std::unique_ptr<CUpgradeRun> run)
{
    m_run = std::move(run);
}

bool CPendingUpgrade::Complete()
{
    if (!m_run)
        return false;
    // Taken out of the member, so a second call returns false and the destructor logs nothing.
    const std::unique_ptr<CUpgradeRun> run = std::move(m_run);
    bool bMarked = false;
    try {
        CLoggedStep complete("completing the upgrade");
        bMarked = complete.Done(CompleteUpgrade(*run));
    } catch (...) {
        UpdateLog("completing the upgrade was broken off by an exception");
    }
    // The journal's handle shares reading only: while it is open, the file cannot be deleted.
    run->journal.Close();
    if (!bMarked) {
        UpdateLog("upgrade not complete: it is rolled back at the next start");
        return false;
    }
    CLoggedStep step("removing the backups of the upgrade");
    const UpgradeRecovery result = RecoverUpgrade(run->installDir);
    step.Done(result == RECOVERY_CLEANED_UP);
    return IsCommitted(result);
}
