#include "install/UpgradeJournal.h"

#include <cstring>

#include "install/InstallPlan.h"
#include "install/LeftAloneFile.h"
#include "install/OpenFileNames.h"
#include "install/UpgradeFlushes.h"
#include "install/UpgradeRecovery.h"
#include "update/UpdateLog.h"
#include "zip/FileInUseRetry.h"
#include "zip/ZipPath.h"

namespace {

bool Exists(const std::string& path)
{
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The subfolder of the backup folder that holds backup n.
bool MakeSubfolderFor(const std::string& installDir, unsigned long nBackup)
{
    const std::string backup = BackupPath(installDir, nBackup);
    const std::string sub = backup.substr(0, backup.rfind('\\'));
    return ::CreateDirectoryA(sub.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool FailedToPlace(const std::string& relative)
{
    UpdateLogError(("putting \"" + relative + "\" in place").c_str(), ::GetLastError());
    return false;
}

}  // namespace

CUpgradeJournal::CUpgradeJournal(const std::string& installDir) : m_installDir(installDir) {}

bool CUpgradeJournal::RecoverEarlier()
{
    const std::string journalPath = JoinInstallPath(m_installDir, JOURNAL_FILE_NAME);
    if (!Exists(journalPath))
        return true;
    RecoverUpgrade(m_installDir);
    return !Exists(journalPath);
}

bool CUpgradeJournal::Begin(const CInstallPlan* pPlan)
{
    m_pPlan = pPlan;
    if (!RecoverEarlier() || !PrepareBackupFolder())
        return false;
    const std::string journalPath = JoinInstallPath(m_installDir, JOURNAL_FILE_NAME);
    m_file.Reset(::CreateFileA(journalPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, /*lpSecurityAttributes=*/nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr));
    if (!m_file.IsValid())
        return false;
    std::string text = JOURNAL_HEADER;
    unsigned long nRecorded = 0;
    if (pPlan) {
        // The plan's moves in one write, flushed once before the first of
        // them: a record per step would cost a write per item and a flush
        // per replaced file. Undone in reverse, the moved files come back
        // after the new files and directories, which are recorded as they
        // are made. A file that may hold its item's bytes already is
        // recorded only once it turns out not to.
        m_recorded.assign(pPlan->ReplacedFiles().size(), false);
        m_recordNumbers.assign(pPlan->ReplacedFiles().size(), 0);
        for (const std::string& replaced : pPlan->ReplacedFiles()) {
            const unsigned long nBackup = ++m_nBackups;
            if (pPlan->MayBeLeftAlone(nBackup))
                continue;
            text += FormatJournalRecord({ JOURNAL_MOVED_ASIDE, nBackup, replaced });
            m_recorded[nBackup - 1] = true;
            ++nRecorded;
        }
    }
    DWORD nWritten = 0;
    if (!::WriteFile(m_file.Get(), text.data(), static_cast<DWORD>(text.size()), &nWritten, nullptr) ||
        nWritten != text.size())
        return false;
    m_nPlannedBackups = m_nBackups;
    // On the disk before anything else, even with no move in it: a journal
    // that a power cut leaves holding nothing cannot be told from a damaged one.
    const bool bNewPaths = pPlan && pPlan->HasNewPaths();
    return Flush() && ((nRecorded == 0 && !bNewPaths) || MakeBackupFolders());
}

bool CUpgradeJournal::PrepareBackupFolder()
{
    // A backup folder without a journal is left over by a journal that was
    // set aside as damaged: it is kept under another name, never emptied.
    return ClearBackupFolder(m_installDir);
}

bool CUpgradeJournal::MarkComplete()
{
    // Whatever was extracted is on disk already (the driver has its files
    // flushed); the mark, and with it the records of new files, follows.
    // The files left alone are recorded in the same write, before the mark:
    // they are on the disk with it, and they take their times only after it.
    LARGE_INTEGER before = {};
    if (!::SetFilePointerEx(m_file.Get(), LARGE_INTEGER(), &before, FILE_CURRENT))
        return false;
    std::string lines;
    for (const JournalRecord& record : m_leftAlone)
        lines += FormatJournalRecord(record);
    lines += FormatJournalRecord({ JOURNAL_COMPLETE, 0, std::string() });
    if (!AppendLines(lines, static_cast<unsigned long>(m_leftAlone.size()) + 1))
        return false;
    if (Flush())
        return true;
    return !(::SetFilePointerEx(m_file.Get(), before, nullptr, FILE_BEGIN) && ::SetEndOfFile(m_file.Get()));
}

bool CUpgradeJournal::SetLeftAloneAttributes()
{
    bool bAll = true;
    for (const JournalRecord& record : m_leftAlone) {
        const DWORD dwOnDisk = m_pPlan->AttributesOnDisk(m_pPlan->FindReplaced(record.path));
        if ((dwOnDisk & SETTABLE_ATTRIBUTES) == record.dwAttributes)
            continue;
        const std::string path = JoinInstallPath(m_installDir, record.path);
        if (!RetryWhileInUse(path.c_str(), [&] { return ::SetFileAttributesA(path.c_str(), record.dwAttributes) != FALSE; })) {
            UpdateLogError(("giving \"" + record.path + "\" its item's attributes").c_str(), ::GetLastError());
            bAll = false;
        }
    }
    return bAll;
}

bool CUpgradeJournal::Flush()
{
    return !AreUpgradeFlushesOn() || ::FlushFileBuffers(m_file.Get()) != FALSE;
}

bool CUpgradeJournal::FlushWritten()
{
    return FlushThrough(m_nWritten);
}

bool CUpgradeJournal::FlushThrough(unsigned long nRecord)
{
    // A flush that another thread has just taken may have covered it: the
    // files placed on the flusher's threads share the flushes of the journal.
    CSingleLock lock(m_flushLock);
    if (m_nFlushed >= nRecord)
        return true;
    const unsigned long nWritten = m_nWritten;
    if (!Flush())
        return false;
    m_nFlushed = nWritten;
    return true;
}

bool CUpgradeJournal::Append(const JournalRecord& record)
{
    // One unbuffered write per record, before the step it names: the record
    // is in the system's hands when the step is taken, so a process that dies
    // leaves at most the last line incomplete, and that step untaken.
    return AppendLines(FormatJournalRecord(record), 1);
}

bool CUpgradeJournal::AppendLines(const std::string& lines, unsigned long nRecords)
{
    m_bLastNewTakeable = false;
    if (!m_file.IsValid() || m_bBroken)
        return false;
    DWORD nWritten = 0;
    if (!::WriteFile(m_file.Get(), lines.data(), static_cast<DWORD>(lines.size()), &nWritten, nullptr) ||
        nWritten != lines.size())
        return false;
    m_nWritten += nRecords;
    return true;
}

bool CUpgradeJournal::RelativePath(LPCSTR pszPath, std::string& relative) const
{
    const size_t nDir = m_installDir.size();
    if (nDir == 0 || std::strncmp(pszPath, m_installDir.c_str(), nDir) != 0)
        return false;
    if (!IsZipSeparator(m_installDir[nDir - 1]) && !IsZipSeparator(pszPath[nDir]))
        return false;
    relative = NormalizeRelativePath(pszPath + nDir);
    return IsPlainRelativePath(relative) && !IsJournalName(relative.c_str());
}

bool CUpgradeJournal::AppendNew(JournalOp op, const std::string& relative)
{
    if (!m_file.IsValid() || !::SetFilePointerEx(m_file.Get(), LARGE_INTEGER(), &m_lastNewAt, FILE_CURRENT) ||
        !Append({ op, 0, relative }))
        return false;
    m_lastNew = relative;
    m_bLastNewTakeable = true;
    return true;
}

void CUpgradeJournal::NotCreated(LPCSTR pszPath)
{
    std::string relative;
    if (!m_bLastNewTakeable || !RelativePath(pszPath, relative) || relative != m_lastNew)
        return;
    m_bLastNewTakeable = false;
    m_stagedNew.clear();
    m_madeDirectories.erase(relative);
    // Should the record stay, the rollback would delete what stands there:
    // the journal then refuses every further step, and the upgrade fails.
    if (!::SetFilePointerEx(m_file.Get(), m_lastNewAt, nullptr, FILE_BEGIN) || !::SetEndOfFile(m_file.Get())) {
        UpdateLogError(("taking back the record of \"" + relative + "\"").c_str(), ::GetLastError());
        m_bBroken = true;
    }
}

bool CUpgradeJournal::BeforeCreateDirectory(LPCSTR pszPath)
{
    // On the disk before the directory is: a rollback then finds it.
    std::string relative;
    if (!RelativePath(pszPath, relative) || !AppendNew(JOURNAL_NEW_DIRECTORY, relative) || !FlushWritten())
        return false;
    m_madeDirectories.insert(relative);
    return true;
}

bool CUpgradeJournal::AcceptExistingDirectory(LPCSTR pszPath)
{
    std::string relative;
    if (!RelativePath(pszPath, relative))
        return true;  // the install directory, or above it
    if (!m_pPlan || !m_pPlan->IsNew(relative, /*bDirectory=*/true) || m_madeDirectories.count(relative))
        return true;
    UpdateLog("\"%s\" stands already, though nothing was there when the names were checked (another name of a "
              "directory made since?)", relative.c_str());
    ::SetLastError(ERROR_ALREADY_EXISTS);
    return false;
}

bool CUpgradeJournal::BeforeCreateFile(LPCSTR pszPath, CZipFileCreation* pHow)
{
    std::string relative;
    if (!RelativePath(pszPath, relative))
        return false;
    if (m_pPlan) {
        // A file the plan replaces: recorded when the journal began, or, if
        // it was compared with its item first and differs (or could not be
        // read), now, before it is touched.
        if (const unsigned long nBackup = m_pPlan->FindReplaced(relative)) {
            if (!RecordReplaced(nBackup))
                return false;
            if (pHow && m_bLinksWork && m_pPlan->IsReplaceableInPlace(nBackup)) {
                // Kept as the backup where it stands, once the new file is
                // written (and the record is on the disk).
                pHow->staged = StagingPath(m_installDir, nBackup);
                return true;
            }
            return FlushThrough(RecordNumberOf(nBackup)) && MoveAside(pszPath, nBackup);
        }
        if (m_pPlan->IsNew(relative, /*bDirectory=*/false))
            return BeforeCreateNewFile(relative, pHow);
    }
    // A directory that this upgrade made held nothing before it: what is in
    // it now, this upgrade puts there. (Paths that differ in case only are
    // looked at on disk.)
    const size_t nSeparator = relative.rfind('\\');
    if (nSeparator != std::string::npos && m_madeDirectories.count(relative.substr(0, nSeparator)) &&
        !m_madeDirectories.count(relative))
        return BeforeCreateNewFile(relative, pHow);
    const DWORD dwAttributes = ::GetFileAttributesA(pszPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return BeforeCreateNewFile(relative, pHow);
    if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return true;  // the file cannot be created, and nothing is moved

    // A file outside the plan: its record goes to the disk before it moves.
    const unsigned long nBackup = ++m_nBackups;
    if (!MakeBackupFolder() || !Append({ JOURNAL_MOVED_ASIDE, nBackup, relative }) || !Flush())
        return false;
    return MoveAside(pszPath, nBackup);
}

bool CUpgradeJournal::RecordReplaced(unsigned long nBackup)
{
    if (nBackup == 0 || nBackup > m_recorded.size() || m_recorded[nBackup - 1])
        return true;
    // The folders that its backup and staged file need, made when the
    // journal began only if some file was recorded then.
    if (!m_bBackupFoldersMade && !MakeBackupFolders())
        return false;
    if (!Append({ JOURNAL_MOVED_ASIDE, nBackup, m_pPlan->ReplacedFiles()[nBackup - 1] }))
        return false;
    m_recorded[nBackup - 1] = true;
    m_recordNumbers[nBackup - 1] = m_nWritten;
    return true;
}

unsigned long CUpgradeJournal::RecordNumberOf(unsigned long nBackup) const
{
    return nBackup >= 1 && nBackup <= m_recordNumbers.size() ? m_recordNumbers[nBackup - 1] : 0;
}

bool CUpgradeJournal::MayLeaveAlone(LPCSTR pszPath)
{
    std::string relative;
    if (!m_pPlan || m_bBroken || !RelativePath(pszPath, relative))
        return false;
    const unsigned long nBackup = m_pPlan->FindReplaced(relative);
    return nBackup != 0 && nBackup <= m_recorded.size() && !m_recorded[nBackup - 1] &&
           m_pPlan->MayBeLeftAlone(nBackup);
}

bool CUpgradeJournal::MayCompare(LPCSTR pszPath) const
{
    // Only what the plan says, which stays as it is while the items are
    // extracted: a file not yet recorded now is not recorded before its turn.
    std::string relative;
    if (!m_pPlan || !RelativePath(pszPath, relative))
        return false;
    const unsigned long nBackup = m_pPlan->FindReplaced(relative);
    return nBackup != 0 && m_pPlan->MayBeLeftAlone(nBackup);
}

bool CUpgradeJournal::LeaveAlone(LPCSTR pszPath, const CZipLeftAlone& what)
{
    if (!MayLeaveAlone(pszPath))
        return false;
    std::string relative;
    RelativePath(pszPath, relative);
    const unsigned long nBackup = m_pPlan->FindReplaced(relative);
    // A time the item does not know is the time of the extraction, as a
    // file written now would get it.
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [&now](const FILETIME& ft) {
        const FILETIME& t = (ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0) ? now : ft;
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    JournalRecord record{ JOURNAL_LEFT_ALONE, 0, m_pPlan->ReplacedFiles()[nBackup - 1] };
    record.dwAttributes = AttributesOfExtractedFile(what.dwAttributes);
    record.nCreationTime = ticks(what.creationTime);
    record.nAccessTime = ticks(what.accessTime);
    record.nWriteTime = ticks(what.writeTime);
    m_leftAlone.push_back(record);
    return true;
}

bool CUpgradeJournal::BeforeCreateNewFile(const std::string& relative, CZipFileCreation* pHow)
{
    if (pHow && m_bStagingFolderMade) {
        const std::string staged = NewStagingPath(m_installDir, m_nNewStaged + 1);
        if (staged.size() < MAX_PATH) {
            ++m_nNewStaged;
            pHow->staged = staged;
            pHow->bMustBeNew = true;
            m_stagedNew = relative;
            return true;
        }
    }
    // Made at its own path: recorded and on disk first.
    if (pHow)
        pHow->bMustBeNew = true;
    return AppendNew(JOURNAL_NEW_FILE, relative) && FlushWritten();
}

bool CUpgradeJournal::AfterCreateFile(LPCSTR pszPath)
{
    // A staged new file is recorded once it stands in the staging folder:
    // until it takes its name, a rollback leaves whatever has that name alone.
    std::string relative;
    if (m_stagedNew.empty() || !RelativePath(pszPath, relative) || relative != m_stagedNew)
        return true;
    m_stagedNew.clear();
    if (!Append({ JOURNAL_NEW_FILE, m_nNewStaged, relative }))
        return false;
    CSingleLock lock(m_recordNumbersLock);
    m_newRecordNumbers[relative] = m_nWritten;
    return true;
}

bool CUpgradeJournal::PlaceNewFile(HANDLE hStaged, LPCSTR pszPath, const std::string& relative)
{
    // Its record on disk first (one flush for all written before it), then
    // a rename that never replaces: what stands there now stays.
    unsigned long nRecord = m_nWritten;
    {
        CSingleLock lock(m_recordNumbersLock);
        const auto it = m_newRecordNumbers.find(relative);
        if (it != m_newRecordNumbers.end()) {
            nRecord = it->second;
            m_newRecordNumbers.erase(it);
        }
    }
    if (FlushThrough(nRecord) && RenameOpenFile(hStaged, pszPath, /*bReplace=*/false))
        return true;
    return FailedToPlace(relative);
}

bool CUpgradeJournal::PlaceStagedFile(HANDLE hStaged, LPCSTR pszPath)
{
    std::string relative;
    if (!RelativePath(pszPath, relative))
        return false;
    const unsigned long nBackup = m_pPlan ? m_pPlan->FindReplaced(relative) : 0;
    if (nBackup == 0)
        return PlaceNewFile(hStaged, pszPath, relative);
    // Its record, when it was written during the extraction, on the disk first.
    if (!FlushThrough(RecordNumberOf(nBackup)))
        return FailedToPlace(relative);
    if (m_bLinksWork && LinkAside(pszPath, nBackup)) {
        // The old file lives on under its backup name; its own name now
        // reaches the new one, in one step.
        if (RenameOpenFile(hStaged, pszPath, /*bReplace=*/true))
            return true;
        // Opened by another program in the moment between: the second name
        // goes, and the file is moved aside as any other.
        if (!::DeleteFileA(BackupPath(m_installDir, nBackup).c_str()))
            return FailedToPlace(relative);
    }
    if (MoveAside(pszPath, nBackup) && RenameOpenFile(hStaged, pszPath, /*bReplace=*/false))
        return true;
    return FailedToPlace(relative);
}

bool CUpgradeJournal::MakeBackupFolder()
{
    if (m_bBackupFolderMade)
        return true;
    const std::string folder = JoinInstallPath(m_installDir, JOURNAL_BACKUP_FOLDER);
    if (!::CreateDirectoryA(folder.c_str(), nullptr) && !Exists(folder))
        return false;
    m_bBackupFolderMade = true;
    return true;
}

bool CUpgradeJournal::MakeBackupFolders()
{
    // Every subfolder that the plan's backups need, and the staging folder,
    // at once: the files are put in place on the flusher's threads.
    if (!MakeBackupFolder())
        return false;
    for (unsigned long nFolder = 0; nFolder <= m_nPlannedBackups / BACKUPS_PER_FOLDER; ++nFolder) {
        if (!MakeSubfolderFor(m_installDir, nFolder * BACKUPS_PER_FOLDER))
            return false;
    }
    const std::string staging = StagingFolder(m_installDir);
    m_bStagingFolderMade = ::CreateDirectoryA(staging.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
    m_bBackupFoldersMade = m_bStagingFolderMade;
    return m_bStagingFolderMade;
}

bool CUpgradeJournal::MakeBackupSubfolder(unsigned long nBackup)
{
    if (nBackup <= m_nPlannedBackups)
        return true;  // made when the journal began
    const unsigned long nFolder = nBackup / BACKUPS_PER_FOLDER;
    if (m_bSubfolderMade && nFolder == m_nSubfolder)
        return true;
    if (!MakeSubfolderFor(m_installDir, nBackup))
        return false;
    m_bSubfolderMade = true;
    m_nSubfolder = nFolder;
    return true;
}

bool CUpgradeJournal::MoveAside(LPCSTR pszPath, unsigned long nBackup)
{
    // A rename, cheap on one volume, that also works for a program that is
    // running; a file that another program holds for a moment is waited for.
    if (!MakeBackupSubfolder(nBackup))
        return false;
    const std::string backup = BackupPath(m_installDir, nBackup);
    return RetryWhileInUse(pszPath, [&] { return ::MoveFileA(pszPath, backup.c_str()) != FALSE; });
}

bool CUpgradeJournal::LinkAside(LPCSTR pszPath, unsigned long nBackup)
{
    // Opened with the right to delete it: a program that holds the file and
    // does not let it go is seen here (the file is then moved aside, waited
    // for), and while this handle is open no program can open it that way.
    // A second name made for a file held so could not be taken back.
    const CScopedFileHandle held(::CreateFileA(pszPath, DELETE | FILE_WRITE_ATTRIBUTES,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held.IsValid())
        return false;
    if (!LinkOpenFile(held.Get(), BackupPath(m_installDir, nBackup))) {
        // FAT, or a share without hard links: the rest is moved aside.
        m_bLinksWork = false;
        return false;
    }
    return true;
}
