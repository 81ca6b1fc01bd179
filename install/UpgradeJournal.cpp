#include "install/UpgradeJournal.h"

#include <cstring>

#include "install/UpgradeRecovery.h"
#include "zip/ZipPath.h"

namespace {

bool Exists(const std::string& path)
{
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Separators as backslashes, runs of them as one, none at the end.
std::string NormalizeSeparators(LPCSTR psz)
{
    std::string out;
    for (LPCSTR p = psz; *p; ++p) {
        if (IsZipSeparator(*p)) {
            if (!out.empty() && out.back() != '\\')
                out += '\\';
        } else {
            out += *p;
        }
    }
    if (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

}  // namespace

CUpgradeJournal::CUpgradeJournal(const std::string& installDir) : m_installDir(installDir) {}

bool CUpgradeJournal::Begin()
{
    const std::string journalPath = JoinInstallPath(m_installDir, JOURNAL_FILE_NAME);
    if (Exists(journalPath)) {
        RecoverUpgrade(m_installDir);
        if (Exists(journalPath))
            return false;
    }
    if (!PrepareBackupFolder())
        return false;
    m_file.Reset(::CreateFileA(journalPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, /*lpSecurityAttributes=*/nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr));
    if (!m_file.IsValid())
        return false;
    DWORD nWritten = 0;
    const DWORD nHeader = static_cast<DWORD>(std::strlen(JOURNAL_HEADER));
    return ::WriteFile(m_file.Get(), JOURNAL_HEADER, nHeader, &nWritten, nullptr) && nWritten == nHeader;
}

bool CUpgradeJournal::PrepareBackupFolder()
{
    // A backup folder without a journal is left over by a journal that was
    // set aside as damaged: it is kept under another name, never emptied.
    const std::string folder = JoinInstallPath(m_installDir, JOURNAL_BACKUP_FOLDER);
    if (!Exists(folder) || ::RemoveDirectoryA(folder.c_str()))
        return true;
    for (int i = 1; i < 100; ++i) {
        const std::string aside = folder + ".old" + std::to_string(i);
        if (!Exists(aside))
            return ::MoveFileA(folder.c_str(), aside.c_str()) != FALSE;
    }
    return false;
}

bool CUpgradeJournal::MarkComplete()
{
    // On disk before the backups go: after a power loss the mark, not the
    // backups, decides. The records before it share this one flush. Without
    // backups nothing is deleted after the mark, and there is nothing to order.
    if (!Append({ JOURNAL_COMPLETE, 0, std::string() }))
        return false;
    return m_nBackups == 0 || ::FlushFileBuffers(m_file.Get());
}

bool CUpgradeJournal::Append(const JournalRecord& record)
{
    if (!m_file.IsValid())
        return false;
    // One unbuffered write per record, before the step it names: the record
    // is in the system's hands when the step is taken, so a process that dies
    // leaves at most the last line incomplete, and that step untaken.
    const std::string line = FormatJournalRecord(record);
    DWORD nWritten = 0;
    return ::WriteFile(m_file.Get(), line.data(), static_cast<DWORD>(line.size()), &nWritten, nullptr)
           && nWritten == line.size();
}

bool CUpgradeJournal::RelativePath(LPCSTR pszPath, std::string& relative) const
{
    const size_t nDir = m_installDir.size();
    if (nDir == 0 || std::strncmp(pszPath, m_installDir.c_str(), nDir) != 0)
        return false;
    if (!IsZipSeparator(m_installDir[nDir - 1]) && !IsZipSeparator(pszPath[nDir]))
        return false;
    relative = NormalizeSeparators(pszPath + nDir);
    return IsPlainRelativePath(relative) && !IsJournalName(relative.c_str());
}

bool CUpgradeJournal::BeforeCreateDirectory(LPCSTR pszPath)
{
    std::string relative;
    if (!RelativePath(pszPath, relative) || !Append({ JOURNAL_NEW_DIRECTORY, 0, relative }))
        return false;
    m_madeDirectories.insert(relative);
    return true;
}

bool CUpgradeJournal::BeforeCreateFile(LPCSTR pszPath)
{
    std::string relative;
    if (!RelativePath(pszPath, relative))
        return false;
    // A directory that this upgrade made held nothing before it: what is in
    // it now, this upgrade put there, and is recorded already. (Paths that
    // differ in case only are looked at on disk.)
    const size_t nSeparator = relative.rfind('\\');
    if (nSeparator != std::string::npos && m_madeDirectories.count(relative.substr(0, nSeparator)) &&
        !m_madeDirectories.count(relative))
        return Append({ JOURNAL_NEW_FILE, 0, relative });
    const DWORD dwAttributes = ::GetFileAttributesA(pszPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return Append({ JOURNAL_NEW_FILE, 0, relative });
    if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return true;  // the file cannot be created, and nothing is moved

    // The file an item replaces moves aside: a rename, cheap on one volume,
    // that also works for a program that is running.
    if (!m_bBackupFolderMade) {
        const std::string folder = JoinInstallPath(m_installDir, JOURNAL_BACKUP_FOLDER);
        if (!::CreateDirectoryA(folder.c_str(), nullptr) && !Exists(folder))
            return false;
        m_bBackupFolderMade = true;
    }
    const unsigned long nBackup = ++m_nBackups;
    if (!Append({ JOURNAL_MOVED_ASIDE, nBackup, relative }))
        return false;
    return ::MoveFileA(pszPath, BackupPath(m_installDir, nBackup).c_str()) != FALSE;
}
