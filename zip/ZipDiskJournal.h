// What item extraction tells before it changes anything on disk, so that the
// change can be recorded and later undone.
#pragma once

#include <windows.h>

#include <string>

class IZipDiskJournal {
public:
    virtual ~IZipDiskJournal() = default;
    // Before the missing directory pszPath is made. False: it is not made.
    virtual bool BeforeCreateDirectory(LPCSTR pszPath) = 0;
    // Before the file pszPath is created, replacing whatever file is there.
    // False: it is not created, and the item fails to extract. When pStaged
    // is given and gets set, the file is created at that path instead (with
    // DELETE access), and PlaceStagedFile then puts it at pszPath, in place
    // of the file there.
    virtual bool BeforeCreateFile(LPCSTR pszPath, std::string* pStaged = nullptr) = 0;
    // The staged file hStaged, written and still open, takes the place of
    // pszPath. It is called on a flusher's threads, for several files at a
    // time, once the file is on the disk. False: it does not, and the item
    // fails.
    virtual bool PlaceStagedFile(HANDLE hStaged, LPCSTR pszPath) = 0;
};
