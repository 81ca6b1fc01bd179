// What item extraction tells before it changes anything on disk, so that the
// change can be recorded and later undone.
#pragma once

#include <windows.h>

class IZipDiskJournal {
public:
    virtual ~IZipDiskJournal() = default;
    // Before the missing directory pszPath is made. False: it is not made.
    virtual bool BeforeCreateDirectory(LPCSTR pszPath) = 0;
    // Before the file pszPath is created, replacing whatever file is there.
    // False: it is not created, and the item fails to extract.
    virtual bool BeforeCreateFile(LPCSTR pszPath) = 0;
};
