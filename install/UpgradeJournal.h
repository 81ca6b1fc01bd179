// The journal of one extraction into the install directory: before each
// change it records how to undo it, and it moves files that an item replaces
// aside into a backup folder, so that a failed or interrupted upgrade can be
// rolled back (RecoverUpgrade) to exactly what the directory held before.
#pragma once

#include <windows.h>

#include <string>
#include <unordered_set>

#include "install/UpgradeJournalFormat.h"
#include "zip/ScopedFileHandle.h"
#include "zip/ZipDiskJournal.h"

class CUpgradeJournal : public IZipDiskJournal {
public:
    explicit CUpgradeJournal(const std::string& installDir);
    ~CUpgradeJournal() override = default;
    CUpgradeJournal(const CUpgradeJournal&) = delete;
    CUpgradeJournal& operator=(const CUpgradeJournal&) = delete;

    // Starts a new journal. Any journal left by an earlier run is recovered
    // first; false when it cannot be, or when no journal can be written.
    bool Begin();
    // Marks the extraction complete; afterwards recovery only cleans up.
    bool MarkComplete();
    // Closes the journal file, so that RecoverUpgrade can take it over.
    void Close() { m_file.Close(); }

    bool BeforeCreateDirectory(LPCSTR pszPath) override;
    bool BeforeCreateFile(LPCSTR pszPath) override;

private:
    bool Append(const JournalRecord& record);
    // The path below the install directory, with backslashes; false outside it.
    bool RelativePath(LPCSTR pszPath, std::string& relative) const;
    bool PrepareBackupFolder();

    std::string m_installDir;
    CScopedFileHandle m_file;
    unsigned long m_nBackups = 0;
    bool m_bBackupFolderMade = false;
    // Relative paths of the directories recorded as made by this upgrade.
    std::unordered_set<std::string> m_madeDirectories;
};
