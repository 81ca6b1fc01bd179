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
    // with the file. The receiver reports a failure of any of them itself.
    virtual void FlushAndClose(HANDLE hFile, std::function<bool(HANDLE)> then = nullptr) = 0;
};
