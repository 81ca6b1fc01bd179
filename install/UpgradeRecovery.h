// Finishes what an upgrade left in an install directory, from its journal.
#pragma once

#include <string>

enum UpgradeRecovery {
    RECOVERY_NONE,         // no journal: nothing to do
    RECOVERY_ROLLED_BACK,  // an unfinished upgrade was undone
    RECOVERY_CLEANED_UP,   // a finished upgrade's backups were removed
    RECOVERY_UNFINISHED,   // some step failed; the journal stays for the next try
    RECOVERY_SET_ASIDE,    // a damaged journal was renamed, and nothing moved
};

// Reads the journal in installDir. Without its completion mark, every step is
// undone in reverse order; with it, the backups and the journal are removed.
// Safe to run any number of times, and again after being interrupted.
UpgradeRecovery RecoverUpgrade(const std::string& installDir);
