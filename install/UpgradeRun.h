// One upgrade of an install directory, from its plan to its completion mark:
// what its last steps need once every file has its name.
#pragma once

#include <string>

#include "install/InstallPlan.h"
#include "install/NamedFileFlushes.h"
#include "install/UpgradeJournal.h"

struct CUpgradeRun {
    explicit CUpgradeRun(const std::string& directory) : installDir(directory), journal(directory) {}

    std::string installDir;
    CInstallPlan plan;
    CUpgradeJournal journal;
    // The files that took their names before their data reached the disk.
    CNamedFileFlushes flushLater;
    // The accepted signature, kept beside the package as the last step.
    bool bKeepSignature = false;
    std::string signature;
};

// The last steps, once every file has its name: the files that are not yet
// on the disk are flushed, the signature is kept, the completion mark is
// written and flushed, and the files left alone take their items'
// attributes. True when the mark is on the disk; false leaves the journal
// unmarked, to be rolled back.
bool CompleteUpgrade(CUpgradeRun& run);
