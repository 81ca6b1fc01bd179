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
};
