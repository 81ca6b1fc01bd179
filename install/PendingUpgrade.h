// An upgrade whose files all have their names, the new release as every
// program sees it, and whose last steps wait until the user no longer does:
// the flushes of its files, its completion mark and the removal of its
// backups. Until the mark is on the disk, the journal still rolls the
// upgrade back should the process end or the power fail: at the next start
// the install directory holds exactly the earlier release.
#pragma once

#include <memory>

struct CUpgradeRun;

class CPendingUpgrade {
public:
    CPendingUpgrade();
    // An upgrade never completed is left as it is, for the next start.
    ~CPendingUpgrade();
    CPendingUpgrade(const CPendingUpgrade&) = delete;
    CPendingUpgrade& operator=(const CPendingUpgrade&) = delete;

    bool IsPending() const { return m_run != nullptr; }
    // Takes the last steps (CompleteUpgrade), then removes the backups.
    // True when the upgrade stands (its mark on the disk). When a step
    // fails, the journal stays unmarked, and the next start rolls the
    // upgrade back: programs started from the new release may hold its
    // files until then.
    bool Complete();
    // For the extraction driver: the upgrade that now waits.
    void Hold(std::unique_ptr<CUpgradeRun> run);

private:
    std::unique_ptr<CUpgradeRun> m_run;
};
