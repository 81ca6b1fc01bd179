// The first pass over a package: every item's name is checked against the
// rules of the install directory and against what is on disk, before the
// first change. It also tells, for every item, which existing file it replaces.
#pragma once

#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

class ZipArchiveReader;

class CInstallPlan {
public:
    // Reads the records of items 0 to nCount - 1. False when one cannot be
    // read or its name is refused; why then says which and for what reason:
    // a name that is not an exact relative path, two items (or an item and a
    // directory that another one needs) that Windows takes for one name, an
    // item that reaches an existing file or directory of another long name
    // (a short-name alias), and a file where a directory stands, or the reverse.
    bool Build(ZipArchiveReader& reader, LONG nCount, const std::string& installDir, std::string& why);

    // True when the items make a file or directory where nothing is yet.
    bool HasNewPaths() const { return m_bHasNewPaths; }

    // The existing files that the items replace, relative to the install
    // directory and spelled as on disk, in the order of their items.
    const std::vector<std::string>& ReplacedFiles() const { return m_replaced; }
    // The number (from 1, in ReplacedFiles) of the existing file that the
    // relative path replaces; 0 when the plan has no such file.
    unsigned long FindReplaced(const std::string& relative) const;
    // True when the replaced file of that number may keep its name while its
    // content changes: the item spells its last component as the disk does,
    // and it is a plain file (not read-only, hidden, system or a link) and
    // no program's code, which a replacing rename takes on every system.
    bool IsReplaceableInPlace(unsigned long nReplaced) const;
    // True when the replaced file of that number may stay as it is, should
    // it hold exactly its item's bytes: it has the item's size, the item
    // spells its last component as the disk does, and it is no link. Then
    // it is not recorded as replaced when the journal begins: the extraction
    // compares it with the item first.
    bool MayBeLeftAlone(unsigned long nReplaced) const;
    // The attributes that the replaced file of that number had when the
    // names were checked; 0 when the plan has no such file.
    DWORD AttributesOnDisk(unsigned long nReplaced) const;
    // True when the relative path is among NewPaths, as a directory or a file.
    bool IsNew(const std::string& relative, bool bDirectory) const;

    // A relative path in the form that Windows compares names in.
    static std::string Fold(const std::string& relative);

private:
    // One per item and parent directory, so kept small: a package may hold
    // tens of thousands of items.
    struct CName {
        // The last component as the package spells it. The components
        // before it are spelled as their own names are: a second spelling
        // of a directory is refused.
        std::string lastSpelling;
        bool bDirectory;
        bool bItem;    // named by an item, not only needed as a parent
        bool bOnDisk;  // something of that name is there
    };

    // What one directory on disk holds: by folded long name, and by folded
    // short name too, each to the entry's long name and attributes.
    struct CEntry {
        std::string longName;
        DWORD dwAttributes;
        ULONGLONG nSize;
    };
    using CListing = std::unordered_map<std::string, CEntry>;

    // nItemSize: the uncompressed size of a file item.
    bool AddName(const std::string& relative, bool bDirectory, bool bItem, std::string& why,
                 ULONGLONG nItemSize = 0);
    // What is on disk at the relative path, which the package names as a
    // directory or a file: onDisk is the path as the disk spells it, empty
    // when nothing is there. False when what is there cannot take the item.
    bool LookOnDisk(const std::string& relative, bool bDirectory, CEntry& found, std::string& onDisk,
                    std::string& why);
    // The listing of a directory below the install directory ("" for itself),
    // read once; null when it cannot be read.
    const CListing* Listing(const std::string& relativeDirectory);

    std::string m_installDir;
    std::unordered_map<std::string, CName> m_names;  // by folded path
    // The directories that are there, as the disk spells them, by folded path.
    std::unordered_map<std::string, std::string> m_directoriesOnDisk;
    std::vector<std::string> m_replaced;
    std::vector<bool> m_replaceableInPlace;  // by number - 1, as m_replaced
    std::vector<bool> m_mayBeLeftAlone;      // likewise
    std::vector<DWORD> m_replacedAttributes; // likewise
    bool m_bHasNewPaths = false;
    std::unordered_map<std::string, unsigned long> m_replacedNumbers;  // by folded path
    std::unordered_map<std::string, CListing> m_listings;  // by folded directory path
};
