#include "install/UpgradeRecovery.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "install/UpgradeJournalFormat.h"
#include "zip/ScopedFileHandle.h"

namespace {

// Larger than the journal of any archive's 65,535 items with the longest names.
const DWORD MAX_JOURNAL_SIZE = 64u << 20;

enum JournalState { JOURNAL_ABSENT, JOURNAL_EMPTY, JOURNAL_DAMAGED, JOURNAL_READ };

DWORD AttributesOf(const std::string& path)
{
    return ::GetFileAttributesA(path.c_str());
}

bool IsFile(const std::string& path)
{
    const DWORD dw = AttributesOf(path);
    return dw != INVALID_FILE_ATTRIBUTES && !(dw & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadWholeFile(const std::string& path, std::string& text, bool& bMissing)
{
    CScopedFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    bMissing = !file.IsValid() && (::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND);
    if (!file.IsValid())
        return false;
    const DWORD nSize = ::GetFileSize(file.Get(), nullptr);
    if (nSize == INVALID_FILE_SIZE || nSize > MAX_JOURNAL_SIZE)
        return false;
    text.resize(nSize);
    DWORD nRead = 0;
    return nSize == 0 || (::ReadFile(file.Get(), &text[0], nSize, &nRead, nullptr) && nRead == nSize);
}

// The records of the journal; a line without its line feed was never complete.
JournalState ReadJournal(const std::string& path, std::vector<JournalRecord>& records, bool& bComplete)
{
    std::string text;
    bool bMissing = false;
    if (!ReadWholeFile(path, text, bMissing))
        return bMissing ? JOURNAL_ABSENT : JOURNAL_DAMAGED;
    const size_t nHeader = std::strlen(JOURNAL_HEADER);
    if (text.size() < nHeader)
        return text.compare(0, text.size(), JOURNAL_HEADER, text.size()) == 0 ? JOURNAL_EMPTY : JOURNAL_DAMAGED;
    if (text.compare(0, nHeader, JOURNAL_HEADER) != 0)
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

// Undoes one step; true when the step is undone or was never taken.
bool Undo(const std::string& installDir, const JournalRecord& record)
{
    const std::string target = JoinInstallPath(installDir, record.path);
    switch (record.op) {
    case JOURNAL_MOVED_ASIDE: {
        const std::string backup = BackupPath(installDir, record.nBackup);
        if (!IsFile(backup))
            return true;  // never moved, or already put back
        if (IsFile(target) && !DeleteAnyFile(target))
            return false;
        return ::MoveFileA(backup.c_str(), target.c_str()) != FALSE;
    }
    case JOURNAL_NEW_FILE:
        return !IsFile(target) || DeleteAnyFile(target);
    case JOURNAL_NEW_DIRECTORY: {
        const DWORD dw = AttributesOf(target);
        if (dw == INVALID_FILE_ATTRIBUTES || !(dw & FILE_ATTRIBUTE_DIRECTORY))
            return true;
        // A directory that something else has put files into since stays.
        return ::RemoveDirectoryA(target.c_str()) || ::GetLastError() == ERROR_DIR_NOT_EMPTY;
    }
    default:
        return true;
    }
}

bool RemoveBackups(const std::string& installDir, const std::vector<JournalRecord>& records)
{
    bool bAllGone = true;
    for (const JournalRecord& record : records) {
        if (record.op != JOURNAL_MOVED_ASIDE)
            continue;
        const std::string backup = BackupPath(installDir, record.nBackup);
        // The old copy of a program that still runs cannot go yet.
        if (IsFile(backup) && !DeleteAnyFile(backup))
            bAllGone = false;
    }
    return bAllGone;
}

bool RemoveBackupFolder(const std::string& installDir)
{
    const std::string folder = JoinInstallPath(installDir, JOURNAL_BACKUP_FOLDER);
    return AttributesOf(folder) == INVALID_FILE_ATTRIBUTES || ::RemoveDirectoryA(folder.c_str());
}

void SetAside(const std::string& journalPath)
{
    const std::string aside = journalPath + ".damaged";
    ::MoveFileExA(journalPath.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

UpgradeRecovery RecoverUpgrade(const std::string& installDir)
{
    const std::string journalPath = JoinInstallPath(installDir, JOURNAL_FILE_NAME);
    std::vector<JournalRecord> records;
    bool bComplete = false;
    switch (ReadJournal(journalPath, records, bComplete)) {
    case JOURNAL_ABSENT:
        return RECOVERY_NONE;
    case JOURNAL_DAMAGED:
        SetAside(journalPath);
        return RECOVERY_SET_ASIDE;
    case JOURNAL_EMPTY:  // made, but no step recorded yet
        RemoveBackupFolder(installDir);
        return DeleteAnyFile(journalPath) ? RECOVERY_ROLLED_BACK : RECOVERY_UNFINISHED;
    case JOURNAL_READ:
        break;
    }

    bool bDone = true;
    if (bComplete) {
        bDone = RemoveBackups(installDir, records);
    } else {
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            if (!Undo(installDir, *it))
                bDone = false;
        }
    }
    if (!RemoveBackupFolder(installDir))
        bDone = false;
    // The journal goes last: until then, running this again finishes the work.
    if (!bDone || !DeleteAnyFile(journalPath))
        return RECOVERY_UNFINISHED;
    return bComplete ? RECOVERY_CLEANED_UP : RECOVERY_ROLLED_BACK;
}
