// The upgrade journal on disk: its file and backup folder in the install
// directory, and its records.
//
// The journal is a text file. Its first line is JOURNAL_HEADER. Each further
// line is one record, written and flushed before the step it names is taken:
//     CRC OP N PATH
// CRC is the CRC-32 of "OP N PATH" in eight hex digits; OP is one letter;
// N is a backup number (0 when the step has none); PATH is relative to the
// install directory. A crash can leave the last line without its line feed;
// such a line was never complete, and its step was never taken. A power cut
// can leave what was written since the last flush as zeros, in any page of
// it: no record holds a NUL, and the journal ends at the first. A record of
// a file left alone (L) holds four more fields before PATH:
//     CRC L 0 ATTRIBUTES CREATION ACCESS WRITE PATH
// the attributes in eight hex digits and the times (FILETIME, UTC) in
// sixteen each.
#pragma once

#include <windows.h>

#include <string>

const char JOURNAL_FILE_NAME[] = ".scrivel-upgrade.journal";
const char JOURNAL_BACKUP_FOLDER[] = ".scrivel-upgrade-backup";
// Names that item names may not start with: they would meet the journal's own files.
const char JOURNAL_NAME_PREFIX[] = ".scrivel-upgrade";
const char JOURNAL_HEADER[] = "scrivel upgrade journal 2\n";
// The journal of an older updater, whose backups lie in the backup folder itself.
const char JOURNAL_HEADER_FLAT[] = "scrivel upgrade journal 1\n";
// The folder in the backup folder where a new file is written before it
// takes the place of the file it replaces: what it holds is never anybody's
// data, and recovery deletes it.
const char JOURNAL_STAGING_FOLDER[] = "new";
// Backups per subfolder of the backup folder: a rename into a folder costs
// more the more the folder holds, under Wine as on FAT.
const unsigned long BACKUPS_PER_FOLDER = 256;

enum JournalOp : char {
    JOURNAL_MOVED_ASIDE = 'B',  // the file PATH was moved to backup N
    // The file PATH, which did not exist, is created: written as the staged
    // file N (NewStagingPath), which then takes the name PATH, never over a
    // file that stands there; with N 0, written at PATH itself.
    JOURNAL_NEW_FILE = 'F',
    JOURNAL_NEW_DIRECTORY = 'D',  // the directory PATH, which did not exist, is made
    JOURNAL_COMPLETE = 'C',     // every item was extracted; PATH is empty
    // The file PATH already held exactly its item's bytes and was not
    // touched. Written with the completion mark, just before it: once the
    // mark stands, the file takes the attributes and times of the record
    // (what extracting the item would have given it). Nothing to undo.
    JOURNAL_LEFT_ALONE = 'L',
};

struct JournalRecord {
    JournalOp op;
    unsigned long nBackup;
    std::string path;
    // JOURNAL_LEFT_ALONE only: the attributes and times (FILETIME, UTC) that
    // the file takes.
    DWORD dwAttributes = 0;
    ULONGLONG nCreationTime = 0;
    ULONGLONG nAccessTime = 0;
    ULONGLONG nWriteTime = 0;
};

// The line of a record, its line feed included.
std::string FormatJournalRecord(const JournalRecord& record);
// A record from one line without its line feed; false when the line is
// damaged: a wrong checksum, an unknown op, or a path that is not a plain
// relative path below the install directory, spelled as NormalizeRelativePath
// spells it.
bool ParseJournalRecord(const std::string& line, JournalRecord& record);

// True when a relative path stays below the directory it is joined to and
// names exactly one file, the one it spells: not empty, not absolute, no
// device name, no ':', no control or wildcard characters, and no component
// that is empty or ends in a dot or a space ('.' and '..' among them), or
// that could be an 8.3 alias.
bool IsPlainRelativePath(const std::string& path);
// One component of such a path: not empty, no trailing dot or space, and
// not shaped like a generated 8.3 alias.
bool IsExactComponent(const std::string& part);
// True when a name could be the 8.3 alias of another: of 8.3 shape, with a '~'.
bool CouldBeShortName(const std::string& part);
// A path below the install directory as the journal writes it: separators
// as backslashes, runs of them as one, none at the end.
std::string NormalizeRelativePath(LPCSTR pszPath);
// True when an item name would meet the journal's own file or folder.
bool IsJournalName(LPCSTR pszItemName);

// dir + "\" + name, and the backup file of number n: in the subfolder
// n / BACKUPS_PER_FOLDER of the backup folder, or (bFlat, an older journal's)
// in the folder itself.
std::string JoinInstallPath(const std::string& dir, const std::string& name);
std::string BackupPath(const std::string& installDir, unsigned long nBackup, bool bFlat = false);
// The staging folder, and the new file that replaces the file of backup n.
std::string StagingFolder(const std::string& installDir);
std::string StagingPath(const std::string& installDir, unsigned long nBackup);
// The staged file n of a new file, in the same folder.
std::string NewStagingPath(const std::string& installDir, unsigned long n);

// Leaves no backup folder in the install directory: an empty one is removed,
// one that still holds files (which no journal names any more) is renamed to
// a free name JOURNAL_BACKUP_FOLDER + ".old" + N, never emptied. False when
// the folder stays.
bool ClearBackupFolder(const std::string& installDir);
