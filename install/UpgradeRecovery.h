// Finishes what an upgrade left in an install directory, from its journal.
#pragma once

#include <string>

enum UpgradeRecovery {
    RECOVERY_NONE,         // no journal: nothing to do
    RECOVERY_ROLLED_BACK,  // an unfinished upgrade was undone
    RECOVERY_CLEANED_UP,   // a finished upgrade's backups were removed
    RECOVERY_UNFINISHED,   // an undo step failed; it and the steps before it wait for the next try
    RECOVERY_COMMITTED_UNFINISHED,  // a finished upgrade; some backups could not go yet, or some
                                    // file left alone could not take its times yet
    RECOVERY_SET_ASIDE,    // a damaged journal was renamed, and nothing moved
};

// Reads the journal in installDir. Without its completion mark, the steps
// are undone strictly in reverse order, up to the first that cannot be: the
// ones before it are left for the next run. With the mark, the files that
// the upgrade left alone take their items' times and attributes, and the
// backups and the journal are removed. Safe to run any number of times, and
// again after being interrupted.
UpgradeRecovery RecoverUpgrade(const std::string& installDir);

// True for the results after which the upgrade stands (the mark was found).
inline bool IsCommitted(UpgradeRecovery result)
{
    return result == RECOVERY_CLEANED_UP || result == RECOVERY_COMMITTED_UNFINISHED;
}
