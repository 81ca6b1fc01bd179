// What item extraction tells before it changes anything on disk, so that the
// change can be recorded and later undone.
#pragma once

#include <windows.h>

#include <string>

// How the file of an item is to be created, as the journal decides.
struct CZipFileCreation {
    // Set: the file is created at this path instead (with DELETE access),
    // and PlaceStagedFile then gives it its own name: in place of the file
    // there, or where nothing is.
    std::string staged;
    // Created only if nothing is there yet (CREATE_NEW).
    bool bMustBeNew = false;
};

// What a file that already holds exactly an item's bytes is to take from the
// item, as extracting it would have given them: the item's attributes
// (FILE_ATTRIBUTE_READONLY/HIDDEN/SYSTEM/ARCHIVE) and times (UTC; a zero
// time is unknown, and the file gets the time of the extraction instead).
struct CZipLeftAlone {
    DWORD dwAttributes;
    FILETIME creationTime;
    FILETIME accessTime;
    FILETIME writeTime;
};

class IZipDiskJournal {
public:
    virtual ~IZipDiskJournal() = default;
    // Before the missing directory pszPath is made. False: it is not made.
    virtual bool BeforeCreateDirectory(LPCSTR pszPath) = 0;
    // The directory pszPath stands already where one is needed. False when
    // this run meant to make it itself: it has appeared since the names were
    // checked, or it is another name of a directory that this run made.
    virtual bool AcceptExistingDirectory(LPCSTR pszPath) = 0;
    // Before the file pszPath is created, replacing whatever file is there.
    // False: it is not created, and the item fails to extract. pHow, when
    // given, tells how to create it.
    virtual bool BeforeCreateFile(LPCSTR pszPath, CZipFileCreation* pHow = nullptr) = 0;
    // The file for pszPath has been created (at its staged path, if any).
    // False: the item fails.
    virtual bool AfterCreateFile(LPCSTR pszPath) = 0;
    // The file or directory pszPath, named by the last call before, was not
    // made after all (it was there already, or making it failed): what was
    // recorded for it is taken back.
    virtual void NotCreated(LPCSTR pszPath) = 0;
    // The staged file hStaged, written and still open, takes the name
    // pszPath. It is called on a flusher's threads, for several files at a
    // time, once the file is on the disk. False: it does not, and the item
    // fails.
    virtual bool PlaceStagedFile(HANDLE hStaged, LPCSTR pszPath) = 0;
    // Asked before BeforeCreateFile: true when the file at pszPath, should it
    // already hold exactly the item's bytes, may stay as it is. Nothing is
    // recorded for it until BeforeCreateFile or LeaveAlone is called.
    virtual bool MayLeaveAlone(LPCSTR pszPath)
    {
        (void)pszPath;
        return false;
    }
    // As MayLeaveAlone, by what was planned only, and from any thread while
    // the extraction runs: true when the file at pszPath may be compared
    // with its item ahead of its turn.
    virtual bool MayCompare(LPCSTR pszPath) const
    {
        (void)pszPath;
        return false;
    }
    // The file at pszPath, which MayLeaveAlone allowed, holds exactly the
    // item's bytes (compared as they were inflated, and the item's CRC-32
    // held): it is neither created nor written, and BeforeCreateFile is not
    // called for it. Its times and attributes are to become what's. False:
    // the item fails.
    virtual bool LeaveAlone(LPCSTR pszPath, const CZipLeftAlone& what)
    {
        (void)pszPath;
        (void)what;
        return false;
    }
};
