// Where ExtractItem hands a written file, when asked to, instead of closing
// it: the receiver forces the file to the disk and closes it, in its own time.
#pragma once

#include <windows.h>

#include <functional>

class IZipFileFlusher {
public:
    virtual ~IZipFileFlusher() = default;
    // Takes over hFile (all of the item's data written to it); it is flushed
    // and closed later. Between the two, the step then (when given) is taken
    // with the file. pszName is the name the file has once that step is
    // taken, dwAttributes the attributes it was created with. The receiver
    // reports a failure of any of them itself.
    virtual void FlushAndClose(HANDLE hFile, LPCSTR pszName, DWORD dwAttributes,
                               std::function<bool(HANDLE)> then = nullptr) = 0;
};
