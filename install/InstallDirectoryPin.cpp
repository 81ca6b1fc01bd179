#include "install/InstallDirectoryPin.h"

#include <windows.h>

#include <cstring>

#include "install/PackageFileName.h"
#include "install/UpgradeJournalFormat.h"
#include "trust/KeptSignature.h"

namespace {

// The folders of an absolute path from its root: "C:\", "C:\a", "C:\a\b";
// for "\\server\share\a": "\\server\share\", "\\server\share\a".
std::vector<std::string> PathFolders(const std::string& dir)
{
    std::vector<std::string> folders;
    size_t nRootEnd = 0;
    if (dir.size() >= 3 && dir[1] == ':' && dir[2] == '\\') {
        nRootEnd = 3;
    } else if (dir.size() > 2 && dir[0] == '\\' && dir[1] == '\\') {
        const size_t server = dir.find('\\', 2);
        if (server == std::string::npos)
            return folders;
        const size_t share = dir.find('\\', server + 1);
        nRootEnd = share == std::string::npos ? dir.size() : share + 1;
    } else {
        return folders;
    }
    folders.push_back(dir.substr(0, nRootEnd) + (dir.size() == nRootEnd || dir[nRootEnd - 1] == '\\' ? "" : "\\"));
    for (size_t at = nRootEnd; at < dir.size();) {
        size_t next = dir.find('\\', at);
        if (next == std::string::npos)
            next = dir.size();
        if (next > at)
            folders.push_back(dir.substr(0, next));
        at = next + 1;
    }
    return folders;
}

bool SamePath(std::string a, std::string b)
{
    while (a.size() > 3 && a.back() == '\\')
        a.pop_back();
    while (b.size() > 3 && b.back() == '\\')
        b.pop_back();
    return a.size() == b.size() && ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(),
                                                    static_cast<int>(a.size()), b.c_str(),
                                                    static_cast<int>(b.size())) == CSTR_EQUAL;
}

// The path that the system reached through the handle, in the form the
// command line gives ("C:\...", "\\server\share\...").
std::string FinalPath(HANDLE h)
{
    char path[MAX_PATH * 2];
    const DWORD n = ::GetFinalPathNameByHandleA(h, path, sizeof path, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= sizeof path)
        return std::string();
    std::string s(path, n);
    if (s.compare(0, 8, "\\\\?\\UNC\\") == 0)
        return "\\\\" + s.substr(8);
    if (s.compare(0, 4, "\\\\?\\") == 0)
        return s.substr(4);
    return s;
}

bool IsPlainFile(const std::string& path)
{
    const DWORD dwAttributes = ::GetFileAttributesA(path.c_str());
    return dwAttributes != INVALID_FILE_ATTRIBUTES &&
           !(dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

}  // namespace

bool CInstallDirectoryPin::HoldPath(const std::string& dir, std::string& why)
{
    const std::vector<std::string> folders = PathFolders(dir);
    if (folders.empty()) {
        why = "the directory is not absolute";
        return false;
    }
    for (const std::string& folder : folders) {
        // A drive's root is the drive, whatever the system maps it to (Wine
        // shows its drives as links); what lies below it is checked.
        const bool bRoot = &folder == &folders.front();
        const DWORD dwAttributes = ::GetFileAttributesA(folder.c_str());
        if (dwAttributes == INVALID_FILE_ATTRIBUTES || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            why = folder + " is no folder";
            return false;
        }
        if (!bRoot && (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            why = folder + " is a link";
            return false;
        }
        // The link itself, were one put there since: never what it points to.
        auto pFolder = std::make_unique<CScopedFileHandle>(::CreateFileA(
            folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
            /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
            /*hTemplateFile=*/nullptr));
        BY_HANDLE_FILE_INFORMATION info = {};
        if (!pFolder->IsValid() || !::GetFileInformationByHandle(pFolder->Get(), &info)) {
            why = folder + " cannot be held";
            return false;
        }
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (!bRoot && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
            why = folder + " is a link";
            return false;
        }
        m_folders.push_back(std::move(pFolder));
    }
    // What the held handle reached is the path asked for, and no other.
    if (!SamePath(FinalPath(m_folders.back()->Get()), dir)) {
        why = "the directory is reached through a link, at " + FinalPath(m_folders.back()->Get());
        return false;
    }
    return true;
}

bool CInstallDirectoryPin::Pin(const std::string& dir, const char* publicKeyBase64, bool bRecovery,
                               std::string& why)
{
    m_folders.clear();
    if (!HoldPath(dir, why)) {
        m_folders.clear();
        return false;
    }
    const std::string base = dir.back() == '\\' ? dir : dir + "\\";
    const bool bProgram = IsPlainFile(base + "scrivel.exe");
    const bool bJournal = bRecovery && IsPlainFile(base + JOURNAL_FILE_NAME);
    if (!bProgram && !bJournal) {
        why = "the directory holds no Scrivel installation (no scrivel.exe)";
        m_folders.clear();
        return false;
    }
    const std::string package = base + PACKAGE_FILE_NAME;
    std::string comment;
    if (::GetFileAttributesA(KeptSignaturePath(package.c_str())) != INVALID_FILE_ATTRIBUTES &&
        !ReadKeptSignatureComment(package.c_str(), publicKeyBase64, comment)) {
        why = "the directory's kept signature is not one of Scrivel's";
        m_folders.clear();
        return false;
    }
    return true;
}
