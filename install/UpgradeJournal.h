// The journal of one extraction into the install directory: before each
// change it records how to undo it, and it keeps every file that an item
// replaces in a backup folder, so that a failed or interrupted upgrade can be
// rolled back (RecoverUpgrade) to exactly what the directory held before.
//
// A plain file keeps its name: the new file is written in the staging
// folder; once it is on the disk, the old one gets a second name in the
// backup folder (a hard link) and the new one is renamed over it, on the
// flusher's threads. Other files (and every file on a volume without hard
// links) are moved aside before their name is created anew. Both keep the
// old file in the backup; the first is cheaper where making a name in a
// large directory costs a search through it (Wine, FAT), and is done beside
// the extraction.
//
// A new file is written in the staging folder too, and recorded once it is
// there; on the flusher's threads it then takes its name, but only where
// nothing stands: a file that the user or another program has put there
// since the names were checked is never overwritten, and a rollback, which
// deletes only what took its name, never deletes it.
//
// A file that the plan replaces and that has its item's size may already
// hold exactly the item's bytes: the extraction compares it with the item
// first (MayLeaveAlone). When it is equal, nothing is written, moved or
// recorded for it until the completion mark, which is written together with
// a record (L) of every such file: after the mark, and only then, each takes
// the item's attributes (at once, where they differ) and times (in the
// recovery of the complete journal, SetLeftAloneFile, which runs once the
// user no longer waits, or at the next start). A rollback has nothing to undo for
// them: until the mark they are untouched, times and attributes included.
// When it differs, it is recorded as replaced then, and replaced as any other.
//
// The order survives a power cut, not only a killed process: every record
// that names a move of an existing file is on disk before that move (the
// plan's moves are recorded, and flushed once, when the journal begins,
// before any folder of its own is made; a file that was compared with its
// item first is recorded then, and its record flushed before it moves or
// gets its second name, one flush for every record written before it); a
// new file's record is on disk before the file takes its name (likewise),
// and a new directory's before it is made; and the completion mark, with the
// records of the files left alone, is on disk before any backup is deleted
// and before any file left alone takes its times.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/CCriticalSection.h"
#include "install/UpgradeJournalFormat.h"
#include "zip/ScopedFileHandle.h"
#include "zip/ZipDiskJournal.h"

class CInstallPlan;

class CUpgradeJournal : public IZipDiskJournal {
public:
    explicit CUpgradeJournal(const std::string& installDir);
    ~CUpgradeJournal() override = default;
    CUpgradeJournal(const CUpgradeJournal&) = delete;
    CUpgradeJournal& operator=(const CUpgradeJournal&) = delete;

    // Recovers the journal that an earlier run left, if any; false when it
    // cannot be. Before the names are checked: the earlier run may have
    // moved files aside that the recovery puts back.
    bool RecoverEarlier();
    // Starts a new journal, with the moves of pPlan (may be null) recorded
    // and on disk. Any journal left by an earlier run is recovered first;
    // false when it cannot be, or when no journal can be written.
    bool Begin(const CInstallPlan* pPlan = nullptr);
    // Marks the extraction complete; afterwards recovery only cleans up.
    // True when the mark is on disk. When it was written but cannot be
    // flushed it is taken off again, so that the journal still says what
    // the result says; should that fail too, the mark stands, and so does
    // the upgrade (true).
    bool MarkComplete();
    // After the mark: gives every file left alone whose attributes were not
    // its item's (when the names were checked) the item's attributes. Its
    // times, and any attribute that this misses, it gets from the recovery
    // of the complete journal (RecoverUpgrade), which the caller runs once
    // the user no longer waits. False when one cannot have them yet.
    bool SetLeftAloneAttributes();
    // The number of files left alone.
    size_t LeftAloneCount() const { return m_leftAlone.size(); }
    // Closes the journal file, so that RecoverUpgrade can take it over.
    void Close() { m_file.Close(); }

    bool BeforeCreateDirectory(LPCSTR pszPath) override;
    bool AcceptExistingDirectory(LPCSTR pszPath) override;
    bool BeforeCreateFile(LPCSTR pszPath, CZipFileCreation* pHow = nullptr) override;
    bool AfterCreateFile(LPCSTR pszPath) override;
    void NotCreated(LPCSTR pszPath) override;
    bool PlaceStagedFile(HANDLE hStaged, LPCSTR pszPath) override;
    bool MayLeaveAlone(LPCSTR pszPath) override;
    bool MayCompare(LPCSTR pszPath) const override;
    bool LeaveAlone(LPCSTR pszPath, const CZipLeftAlone& what) override;

private:
    bool Append(const JournalRecord& record);
    // Lines of nRecords records in one write.
    bool AppendLines(const std::string& lines, unsigned long nRecords);
    // Records a file or directory that this run is about to make.
    bool AppendNew(JournalOp op, const std::string& relative);
    bool Flush();
    // The replaced file of that number, not recorded when the journal
    // began, is recorded now; its record is flushed before its file is
    // touched.
    bool RecordReplaced(unsigned long nBackup);
    // The number of the record of the plan's replaced file of that number
    // (0: written when the journal began).
    unsigned long RecordNumberOf(unsigned long nBackup) const;
    // Every record written so far on disk; from any thread, one flush for
    // all that were written before it.
    bool FlushWritten();
    // The records up to number nRecord (counted from 1 as written) on disk:
    // no flush when one since has covered them.
    bool FlushThrough(unsigned long nRecord);
    // A file that this run makes where nothing is: written in the staging
    // folder where it can be (recorded once it is there), else recorded,
    // flushed, and created only if nothing is there yet.
    bool BeforeCreateNewFile(const std::string& relative, CZipFileCreation* pHow);
    // Gives a staged new file its name, where nothing stands.
    bool PlaceNewFile(HANDLE hStaged, LPCSTR pszPath, const std::string& relative);
    // The path below the install directory, with backslashes; false outside it.
    bool RelativePath(LPCSTR pszPath, std::string& relative) const;
    bool PrepareBackupFolder();
    bool MakeBackupFolder();
    bool MakeBackupSubfolder(unsigned long nBackup);
    bool MoveAside(LPCSTR pszPath, unsigned long nBackup);
    bool MakeBackupFolders();
    // Gives the file a second name, its backup's; false when it is held
    // open, or the volume has no hard links.
    bool LinkAside(LPCSTR pszPath, unsigned long nBackup);

    std::string m_installDir;
    const CInstallPlan* m_pPlan = nullptr;
    CScopedFileHandle m_file;
    unsigned long m_nBackups = 0;
    bool m_bBackupFolderMade = false;
    // The subfolder of the backup folder made last.
    bool m_bSubfolderMade = false;
    unsigned long m_nSubfolder = 0;
    // Backups numbered up to this have their subfolders once the backup
    // folders are made (when the journal begins, or before the first record
    // of a file that was compared with its item).
    unsigned long m_nPlannedBackups = 0;
    // By backup number - 1: the plan's replaced files that are recorded,
    // and the number of the record of each that was recorded late (0: when
    // the journal began). Written before the file goes to a flusher's thread.
    std::vector<bool> m_recorded;
    std::vector<unsigned long> m_recordNumbers;
    // The numbers of the records of staged new files, by relative path.
    CCriticalSection m_recordNumbersLock;
    std::unordered_map<std::string, unsigned long> m_newRecordNumbers;
    // The files left alone, as their records will say.
    std::vector<JournalRecord> m_leftAlone;
    // False once the volume has refused a hard link: files are moved aside then.
    std::atomic<bool> m_bLinksWork{ true };
    bool m_bStagingFolderMade = false;
    // The backup folder, its subfolders for the plan's backups and the staging folder.
    bool m_bBackupFoldersMade = false;
    // The staged new files: how many, and the one created last, not yet recorded.
    unsigned long m_nNewStaged = 0;
    std::string m_stagedNew;
    // Records written, and records known to be on disk.
    std::atomic<unsigned long> m_nWritten{ 0 };
    std::atomic<unsigned long> m_nFlushed{ 0 };
    CCriticalSection m_flushLock;
    // Relative paths of the directories recorded as made by this upgrade.
    std::unordered_set<std::string> m_madeDirectories;
    // The last record of a new file or directory, and where it begins in the
    // journal: it is taken back when the path is not made after all.
    std::string m_lastNew;
    LARGE_INTEGER m_lastNewAt = {};
    bool m_bLastNewTakeable = false;
    // A record that could not be taken back: nothing more is written.
    bool m_bBroken = false;
};
