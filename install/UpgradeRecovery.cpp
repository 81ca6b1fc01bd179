#include "install/UpgradeRecovery.h"

#include <windows.h>

#include <cstring>
#include <unordered_set>
#include <vector>

#include "install/LeftAloneFile.h"
#include "install/UpgradeJournalFormat.h"
#include "update/UpdateLog.h"
#include "zip/FileInUseRetry.h"
#include "zip/ScopedFileHandle.h"

namespace {

const DWORD READ_CHUNK_SIZE = 1u << 20;

// JOURNAL_IN_USE: another updater holds it open, its upgrade still running.
enum JournalState { JOURNAL_ABSENT, JOURNAL_EMPTY, JOURNAL_DAMAGED, JOURNAL_IN_USE, JOURNAL_READ };

DWORD AttributesOf(const std::string& path)
{
    return ::GetFileAttributesA(path.c_str());
}

bool IsFile(const std::string& path)
{
    const DWORD dw = AttributesOf(path);
    return dw != INVALID_FILE_ATTRIBUTES && !(dw & FILE_ATTRIBUTE_DIRECTORY);
}

// The whole file, however large: a ZIP64 package has no limit of 65,535 items.
// bInUse: another process holds it open for writing (waited for a while first).
bool ReadWholeFile(const std::string& path, std::string& text, bool& bMissing, bool& bInUse)
{
    CScopedFileHandle file;
    RetryWhileInUse(path.c_str(), [&] {
        file.Reset(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        return file.IsValid();
    });
    const DWORD dwError = ::GetLastError();
    bMissing = !file.IsValid() && (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND);
    bInUse = !file.IsValid() && (dwError == ERROR_SHARING_VIOLATION || dwError == ERROR_LOCK_VIOLATION);
    if (!file.IsValid())
        return false;
    text.clear();
    std::vector<char> chunk(READ_CHUNK_SIZE);
    for (;;) {
        DWORD nRead = 0;
        if (!::ReadFile(file.Get(), chunk.data(), READ_CHUNK_SIZE, &nRead, nullptr))
            return false;
        if (nRead == 0)
            return true;
        text.append(chunk.data(), nRead);
    }
}

// The records of the journal; a line without its line feed was never complete.
JournalState ReadJournal(const std::string& path, std::vector<JournalRecord>& records, bool& bComplete,
                         bool& bFlat)
{
    std::string text;
    bool bMissing = false;
    bool bInUse = false;
    if (!ReadWholeFile(path, text, bMissing, bInUse))
        return bMissing ? JOURNAL_ABSENT : bInUse ? JOURNAL_IN_USE : JOURNAL_DAMAGED;
    // What was written and not yet flushed when the power went may read back
    // as zeros, anywhere after the last flush that completed: the disk writes
    // pages back in any order. No record holds a NUL, and everything before
    // a flush is on the disk, so the journal ends at the first NUL: what
    // follows was written after that flush, and no step is taken before a
    // flush covers its record (a new file takes its name only then too).
    const size_t nEnd = text.find('\0');
    if (nEnd != std::string::npos)
        text.resize(nEnd);
    // Both headers are of one length and differ in their last digit only.
    const size_t nHeader = std::strlen(JOURNAL_HEADER);
    bFlat = text.compare(0, nHeader, JOURNAL_HEADER_FLAT) == 0;
    if (text.size() < nHeader) {
        const bool bStart = text.compare(0, text.size(), JOURNAL_HEADER, text.size()) == 0 ||
                            text.compare(0, text.size(), JOURNAL_HEADER_FLAT, text.size()) == 0;
        return bStart ? JOURNAL_EMPTY : JOURNAL_DAMAGED;
    }
    if (!bFlat && text.compare(0, nHeader, JOURNAL_HEADER) != 0)
        return JOURNAL_DAMAGED;
    bComplete = false;
    for (size_t pos = nHeader; pos < text.size();) {
        const size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            break;
        JournalRecord record;
        if (bComplete || !ParseJournalRecord(text.substr(pos, end - pos), record))
            return JOURNAL_DAMAGED;
        if (record.op == JOURNAL_COMPLETE)
            bComplete = true;
        else
            records.push_back(record);
        pos = end + 1;
    }
    return JOURNAL_READ;
}

bool DeleteAnyFile(const std::string& path)
{
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // items may be read-only
    return ::DeleteFileA(path.c_str()) != FALSE;
}

// Makes the directories above a relative path that are missing, so that a
// backup can go back to a folder that has gone since.
bool MakeParentDirectories(const std::string& installDir, const std::string& relative)
{
    for (size_t n = relative.find('\\'); n != std::string::npos; n = relative.find('\\', n + 1)) {
        const std::string dir = JoinInstallPath(installDir, relative.substr(0, n));
        const DWORD dw = AttributesOf(dir);
        if (dw == INVALID_FILE_ATTRIBUTES ? !::CreateDirectoryA(dir.c_str(), nullptr) : !(dw & FILE_ATTRIBUTE_DIRECTORY))
            return false;
    }
    return true;
}

// The name that a path's last component has on disk; empty when nothing is there.
std::string NameOnDisk(const std::string& path)
{
    WIN32_FIND_DATAA fd;
    const HANDLE hFind = ::FindFirstFileA(path.c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return std::string();
    ::FindClose(hFind);
    return fd.cFileName;
}

// True when both paths are names of one file (hard links).
bool IsSameFile(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION info[2] = {};
    const std::string* paths[2] = { &a, &b };
    for (int i = 0; i < 2; ++i) {
        CScopedFileHandle file(::CreateFileA(paths[i]->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid() || !::GetFileInformationByHandle(file.Get(), &info[i]))
            return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// A record that no run writes and that could never be undone, so that every
// later start would stop at it: a path too long to join to the install
// directory (no item may have one), two moves to one backup, or a move of a
// file whose backup stands while a directory stands at its path.
bool HasImpossibleRecord(const std::string& installDir, const std::vector<JournalRecord>& records, bool bFlat)
{
    std::unordered_set<unsigned long> backups;
    for (const JournalRecord& record : records) {
        if (JoinInstallPath(installDir, record.path).size() >= MAX_PATH)
            return true;
        if (record.op != JOURNAL_MOVED_ASIDE)
            continue;
        if (!backups.insert(record.nBackup).second)
            return true;
        const DWORD dw = AttributesOf(JoinInstallPath(installDir, record.path));
        if (dw != INVALID_FILE_ATTRIBUTES && (dw & FILE_ATTRIBUTE_DIRECTORY) &&
            IsFile(BackupPath(installDir, record.nBackup, bFlat)))
            return true;
    }
    return false;
}

// Moves a backup back to its own path, spelled as the journal spells it.
bool PutBack(const std::string& installDir, const std::string& backup, const std::string& relative)
{
    const std::string target = JoinInstallPath(installDir, relative);
    const std::string onDisk = NameOnDisk(target);
    if (onDisk.empty())
        return MakeParentDirectories(installDir, relative) && ::MoveFileA(backup.c_str(), target.c_str()) != FALSE;
    ::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);  // items may be read-only
    const size_t nSeparator = relative.rfind('\\');
    if (onDisk == relative.substr(nSeparator == std::string::npos ? 0 : nSeparator + 1))
        return ::MoveFileExA(backup.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    // The file there now has another case: it goes first, so that the backup
    // comes back under its own spelling (a replacing rename keeps the old one).
    return DeleteAnyFile(target) && ::MoveFileA(backup.c_str(), target.c_str()) != FALSE;
}

// Undoes one step; true when the step is undone or was never taken.
bool Undo(const std::string& installDir, const JournalRecord& record, bool bFlat)
{
    const std::string target = JoinInstallPath(installDir, record.path);
    switch (record.op) {
    case JOURNAL_MOVED_ASIDE: {
        const std::string backup = BackupPath(installDir, record.nBackup, bFlat);
        if (!IsFile(backup))
            return true;  // never moved, or already put back
        if (IsSameFile(backup, target)) {
            // Linked, and not yet replaced: the file is in place. Its second
            // name goes (a file held open may keep it; the folder is then
            // set aside with it).
            ::DeleteFileA(backup.c_str());
            return true;
        }
        return PutBack(installDir, backup, record.path);
    }
    case JOURNAL_NEW_FILE:
        // Still in the staging folder: it never took its name, and whatever
        // has that name is not this run's.
        if (record.nBackup != 0 && IsFile(NewStagingPath(installDir, record.nBackup)))
            return true;
        return !IsFile(target) || DeleteAnyFile(target);
    case JOURNAL_NEW_DIRECTORY: {
        const DWORD dw = AttributesOf(target);
        if (dw == INVALID_FILE_ATTRIBUTES || !(dw & FILE_ATTRIBUTE_DIRECTORY))
            return true;
        // A directory that something else has put files into since stays.
        return ::RemoveDirectoryA(target.c_str()) || ::GetLastError() == ERROR_DIR_NOT_EMPTY;
    }
    case JOURNAL_LEFT_ALONE:
        // Untouched until the mark, which this journal lacks: nothing to undo.
        return true;
    default:
        return true;
    }
}

// After the mark: the files left alone take their items' times and attributes.
bool SetLeftAloneFiles(const std::string& installDir, const std::vector<JournalRecord>& records)
{
    bool bAll = true;
    unsigned long nLeftAlone = 0;
    for (const JournalRecord& record : records) {
        if (record.op != JOURNAL_LEFT_ALONE)
            continue;
        ++nLeftAlone;
        if (!SetLeftAloneFile(installDir, record, /*bUnlessSet=*/true)) {
            UpdateLogError(("recovery: giving \"" + record.path + "\" its item's times and attributes").c_str(),
                           ::GetLastError());
            bAll = false;
        }
    }
    if (nLeftAlone > 0)
        UpdateLog("recovery: %lu files left alone %s their items' times and attributes", nLeftAlone,
                  bAll ? "have" : "do not all have yet");
    return bAll;
}

bool RemoveBackups(const std::string& installDir, const std::vector<JournalRecord>& records, bool bFlat)
{
    bool bAllGone = true;
    for (const JournalRecord& record : records) {
        if (record.op != JOURNAL_MOVED_ASIDE)
            continue;
        // One call for most: a backup that is not there (never moved, or
        // removed by an earlier run) fails with "not found".
        const std::string backup = BackupPath(installDir, record.nBackup, bFlat);
        if (::DeleteFileA(backup.c_str()))
            continue;
        const DWORD dwError = ::GetLastError();
        if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
            continue;
        // A read-only one is made writable first; the old copy of a program
        // that still runs cannot go yet.
        if (IsFile(backup) && !DeleteAnyFile(backup))
            bAllGone = false;
    }
    return bAllGone;
}

// New files written before they took their place: nobody's data.
void RemoveStagedFiles(const std::string& installDir)
{
    const std::string folder = StagingFolder(installDir);
    WIN32_FIND_DATAA fd;
    const HANDLE hFind = ::FindFirstFileA(JoinInstallPath(folder, "*").c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteAnyFile(JoinInstallPath(folder, fd.cFileName));
    } while (::FindNextFileA(hFind, &fd));
    ::FindClose(hFind);
    ::RemoveDirectoryA(folder.c_str());
}

// A name beside path that nothing has yet: path + suffix, then with 2, 3, ...
std::string FreeNameBeside(const std::string& path, const char* pszSuffix)
{
    std::string name = path + pszSuffix;
    for (unsigned n = 2; AttributesOf(name) != INVALID_FILE_ATTRIBUTES; ++n)
        name = path + pszSuffix + std::to_string(n);
    return name;
}

void SetAside(const std::string& journalPath)
{
    // Never over a journal set aside before: each may be all that tells
    // how to put an installation back by hand.
    ::MoveFileA(journalPath.c_str(), FreeNameBeside(journalPath, ".damaged").c_str());
}

// A kept signature that an older updater was writing when it stopped.
void RemoveStrayKeptSignature(const std::string& installDir)
{
    ::DeleteFileA(JoinInstallPath(installDir, "scrivel.zip.minisig.new").c_str());
}

}  // namespace

UpgradeRecovery RecoverUpgrade(const std::string& installDir)
{
    RemoveStrayKeptSignature(installDir);
    const std::string journalPath = JoinInstallPath(installDir, JOURNAL_FILE_NAME);
    std::vector<JournalRecord> records;
    bool bComplete = false;
    bool bFlat = false;
    switch (ReadJournal(journalPath, records, bComplete, bFlat)) {
    case JOURNAL_ABSENT:
        // A run that ended after its journal went may have left its staged
        // files and empty folders.
        if (AttributesOf(JoinInstallPath(installDir, JOURNAL_BACKUP_FOLDER)) != INVALID_FILE_ATTRIBUTES) {
            RemoveStagedFiles(installDir);
            ClearBackupFolder(installDir);
        }
        return RECOVERY_NONE;
    case JOURNAL_IN_USE:
        // An updater whose upgrade is still running (completing it after
        // Scrivel has started, say): it is left to that one.
        UpdateLog("recovery: the journal in %s is held by a running updater; left to it", installDir.c_str());
        return RECOVERY_UNFINISHED;
    case JOURNAL_DAMAGED:
        UpdateLog("recovery: the journal in %s is damaged; set aside, nothing moved", installDir.c_str());
        SetAside(journalPath);
        return RECOVERY_SET_ASIDE;
    case JOURNAL_EMPTY:  // made, but no step recorded yet
        UpdateLog("recovery: the journal in %s names no change; it goes, with its empty folders", installDir.c_str());
        RemoveStagedFiles(installDir);
        ClearBackupFolder(installDir);
        return DeleteAnyFile(journalPath) ? RECOVERY_ROLLED_BACK : RECOVERY_UNFINISHED;
    case JOURNAL_READ:
        break;
    }
    if (!bComplete && HasImpossibleRecord(installDir, records, bFlat)) {
        UpdateLog("recovery: the journal in %s names a step that cannot be undone; set aside, nothing moved",
                  installDir.c_str());
        SetAside(journalPath);
        return RECOVERY_SET_ASIDE;
    }

    UpdateLog("recovery: journal in %s with %lu steps, %s", installDir.c_str(),
              static_cast<unsigned long>(records.size()), bComplete ? "complete: removing the backups" : "unfinished: undoing");
    bool bDone = true;
    if (bComplete) {
        const bool bSet = SetLeftAloneFiles(installDir, records);
        bDone = RemoveBackups(installDir, records, bFlat);
        if (!bDone)
            UpdateLog("recovery: a backup cannot be removed yet (a program still runs from it?)");
        bDone = bDone && bSet;
    } else {
        // Strictly in reverse, and no further than the first step that cannot
        // be undone: a step before it may depend on it (two backups of one
        // path), so it and those before it wait for the next run.
        for (auto it = records.rbegin(); it != records.rend() && bDone; ++it) {
            bDone = Undo(installDir, *it, bFlat);
            if (!bDone) {
                const std::string step = "recovery: undoing \"" + FormatJournalRecord(*it).substr(9);
                UpdateLogError((step.substr(0, step.size() - 1) + "\" failed; left for the next start").c_str(),
                               ::GetLastError());
            }
        }
    }
    // The journal goes once every step is undone: until then, running this
    // again finishes the work. The staged files go after it, since a new
    // file's record tells by its staged file whether it took its name; what
    // is left then (a journal without them) is cleaned up at the next start.
    if (!bDone || !DeleteAnyFile(journalPath)) {
        UpdateLog("recovery: unfinished; the journal stays for the next start");
        return bComplete ? RECOVERY_COMMITTED_UNFINISHED : RECOVERY_UNFINISHED;
    }
    // Files in the backup folder that the journal did not name are set
    // aside with the folder, not left to block every later start.
    RemoveStagedFiles(installDir);
    ClearBackupFolder(installDir);
    UpdateLog("recovery: %s", bComplete ? "the upgrade stands; backups removed" : "rolled back");
    return bComplete ? RECOVERY_CLEANED_UP : RECOVERY_ROLLED_BACK;
}
