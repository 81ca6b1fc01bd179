#include "install/InstallPlan.h"

#include <utility>

#include "install/ProgramImage.h"
#include "install/UpgradeJournalFormat.h"
#include "zip/ZipArchiveReader.h"

namespace {

std::string Parent(const std::string& relative)
{
    const size_t n = relative.rfind('\\');
    return n == std::string::npos ? std::string() : relative.substr(0, n);
}

std::string LastComponent(const std::string& relative)
{
    const size_t n = relative.rfind('\\');
    return n == std::string::npos ? relative : relative.substr(n + 1);
}

// True when a path fits the system's buffers (MAX_PATH with its terminator).
bool Fits(const std::string& path)
{
    return path.size() < MAX_PATH;
}

}  // namespace

std::string CInstallPlan::Fold(const std::string& relative)
{
    std::string folded = relative;
    // CharUpperBuffA maps the ASCII letters a-z to A-Z and leaves the other
    // ASCII bytes, in every code page; a path of ASCII bytes (nearly every
    // one) is folded here without the call, which converts to UTF-16 and back.
    bool bAscii = true;
    for (char& ch : folded) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            bAscii = false;
            break;
        }
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    }
    if (!bAscii)
        ::CharUpperBuffA(&folded[0], static_cast<DWORD>(folded.size()));
    return folded;
}

bool CInstallPlan::Build(ZipArchiveReader& reader, LONG nCount, const std::string& installDir, std::string& why)
{
    m_installDir = installDir;
    m_names.clear();
    m_directoriesOnDisk.clear();
    m_replaced.clear();
    m_replaceableInPlace.clear();
    m_mayBeLeftAlone.clear();
    m_replacedAttributes.clear();
    m_bHasNewPaths = false;
    m_replacedNumbers.clear();
    m_listings.clear();
    for (LONG i = 0; i < nCount; ++i) {
        ZipItemInfo info = {};
        if (reader.GetItem(i, &info) != ZIPRES_OK) {
            why = "item " + std::to_string(i) + ": its record cannot be read";
            return false;
        }
        const bool bDirectory = (info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const std::string relative = NormalizeRelativePath(info.name);
        if (relative.empty() && bDirectory)
            continue;  // the install directory itself
        if (!IsPlainRelativePath(relative) || IsJournalName(relative.c_str())) {
            why = std::string("item \"") + info.name + "\": not an exact relative path";
            return false;
        }
        if (!Fits(JoinInstallPath(installDir, relative))) {
            why = std::string("item \"") + info.name + "\": its path in the install directory is too long";
            return false;
        }
        if (!AddName(relative, bDirectory, /*bItem=*/true, why, info.uncompressedSize))
            return false;
    }
    return true;
}

bool CInstallPlan::AddName(const std::string& relative, bool bDirectory, bool bItem, std::string& why,
                           ULONGLONG nItemSize)
{
    const std::string parent = Parent(relative);
    if (!parent.empty() && !AddName(parent, /*bDirectory=*/true, /*bItem=*/false, why))
        return false;

    std::string last = LastComponent(relative);
    const std::string folded = Fold(relative);
    auto it = m_names.find(folded);
    if (it != m_names.end()) {
        CName& known = it->second;
        // A directory may be named again (by its own item and as a parent),
        // but only in the same spelling; anything else is two items for one
        // file. The parents are spelled alike already: they were added first.
        if (!bDirectory || !known.bDirectory || known.lastSpelling != last || (bItem && known.bItem)) {
            why = "\"" + relative + "\" and \"" + (parent.empty() ? "" : parent + "\\") + known.lastSpelling +
                  "\" name one file";
            return false;
        }
        known.bItem = known.bItem || bItem;
        return true;
    }

    CEntry found{};
    std::string onDisk;
    if (!LookOnDisk(relative, bDirectory, found, onDisk, why))
        return false;
    const bool bOnDisk = !onDisk.empty();
    if (!bOnDisk) {
        m_bHasNewPaths = true;
    } else if (bDirectory) {
        m_directoriesOnDisk.emplace(folded, onDisk);
    } else {
        const unsigned long nReplaced = static_cast<unsigned long>(m_replaced.size()) + 1;
        if (!Fits(BackupPath(m_installDir, nReplaced))) {
            why = "\"" + relative + "\": the path of its backup would be too long";
            return false;
        }
        // The item spells the name as the disk does.
        const bool bSameSpelling = LastComponent(onDisk) == last;
        const DWORD dwUnplain = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_REPARSE_POINT;
        // Where the staged file's name would not fit, the old file is moved
        // aside instead (its backup's name is the shorter).
        m_replaceableInPlace.push_back(bSameSpelling && !(found.dwAttributes & dwUnplain) &&
                                       !IsProgramImage(relative) && Fits(StagingPath(m_installDir, nReplaced)));
        // Only a file of the item's size can hold its bytes; it keeps its
        // name as the disk spells it, so the item must spell it so too.
        m_mayBeLeftAlone.push_back(found.nSize == nItemSize && bSameSpelling &&
                                   !(found.dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT));
        m_replacedAttributes.push_back(found.dwAttributes);
        m_replaced.push_back(std::move(onDisk));
        m_replacedNumbers[folded] = nReplaced;
    }
    m_names.emplace(folded, CName{ std::move(last), bDirectory, bItem, bOnDisk });
    return true;
}

const CInstallPlan::CListing* CInstallPlan::Listing(const std::string& relativeDirectory)
{
    const std::string folded = Fold(relativeDirectory);
    auto it = m_listings.find(folded);
    if (it != m_listings.end())
        return &it->second;
    // One walk through the directory instead of one look per item: a release
    // has many items in few directories.
    const std::string pattern = relativeDirectory.empty() ? JoinInstallPath(m_installDir, "*")
                                                          : JoinInstallPath(m_installDir, relativeDirectory + "\\*");
    WIN32_FIND_DATAA fd;
    const HANDLE hFind = ::FindFirstFileA(pattern.c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return nullptr;
    CListing listing;
    do {
        const CEntry entry{ fd.cFileName, fd.dwFileAttributes,
                            (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow };
        listing.emplace(Fold(fd.cFileName), entry);
        // An item may name the 8.3 alias, which reaches the same file.
        if (fd.cAlternateFileName[0] != '\0')
            listing.emplace(Fold(fd.cAlternateFileName), entry);
    } while (::FindNextFileA(hFind, &fd));
    ::FindClose(hFind);
    return &m_listings.emplace(folded, std::move(listing)).first->second;
}

bool CInstallPlan::LookOnDisk(const std::string& relative, bool bDirectory, CEntry& found, std::string& onDisk,
                              std::string& why)
{
    const std::string parent = Parent(relative);
    std::string parentOnDisk;
    if (!parent.empty()) {
        const auto it = m_directoriesOnDisk.find(Fold(parent));
        if (it == m_directoriesOnDisk.end())
            return true;  // below a directory that is not there, nothing is
        parentOnDisk = it->second + "\\";
    }
    if (const CListing* pListing = Listing(parent)) {
        const auto it = pListing->find(Fold(LastComponent(relative)));
        if (it == pListing->end())
            return true;  // nothing of that name
        found = it->second;
    } else {
        // A directory that cannot be listed: the item's own name is looked at.
        WIN32_FIND_DATAA fd;
        const HANDLE hFind = ::FindFirstFileA(JoinInstallPath(m_installDir, relative).c_str(), &fd);
        if (hFind == INVALID_HANDLE_VALUE)
            return true;  // nothing of that name (or nothing that can be seen)
        ::FindClose(hFind);
        found = { fd.cFileName, fd.dwFileAttributes, (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow };
    }
    // Reached under another long name: an 8.3 alias of another file.
    if (::lstrcmpiA(found.longName.c_str(), LastComponent(relative).c_str()) != 0) {
        why = "\"" + relative + "\" reaches the existing \"" + parentOnDisk + found.longName + "\"";
        return false;
    }
    const bool bDirectoryOnDisk = (found.dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (bDirectoryOnDisk != bDirectory) {
        why = "\"" + relative + "\" is a " + (bDirectory ? "directory" : "file") + " in the package and a " +
              (bDirectoryOnDisk ? "directory" : "file") + " on disk";
        return false;
    }
    onDisk = parentOnDisk + found.longName;
    return true;
}

unsigned long CInstallPlan::FindReplaced(const std::string& relative) const
{
    const auto it = m_replacedNumbers.find(Fold(relative));
    return it == m_replacedNumbers.end() ? 0 : it->second;
}

bool CInstallPlan::IsReplaceableInPlace(unsigned long nReplaced) const
{
    return nReplaced >= 1 && nReplaced <= m_replaceableInPlace.size() && m_replaceableInPlace[nReplaced - 1];
}

bool CInstallPlan::MayBeLeftAlone(unsigned long nReplaced) const
{
    return nReplaced >= 1 && nReplaced <= m_mayBeLeftAlone.size() && m_mayBeLeftAlone[nReplaced - 1];
}

DWORD CInstallPlan::AttributesOnDisk(unsigned long nReplaced) const
{
    return nReplaced >= 1 && nReplaced <= m_replacedAttributes.size() ? m_replacedAttributes[nReplaced - 1] : 0;
}

bool CInstallPlan::IsNew(const std::string& relative, bool bDirectory) const
{
    const auto it = m_names.find(Fold(relative));
    return it != m_names.end() && !it->second.bOnDisk && it->second.bDirectory == bDirectory;
}
