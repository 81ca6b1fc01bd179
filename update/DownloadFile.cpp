#include "update/DownloadFile.h"

#include <memory>

#include "framework/CInternetException.h"
#include "framework/CInternetFile.h"
#include "framework/CInternetSession.h"
#include "update/DownloadProgress.h"
#include "update/DownloadSettings.h"
#include "update/LocalFile.h"

namespace {
const UINT DOWNLOAD_PIECE_SIZE = 1024;
// Fewer, larger writes: each WriteFile costs a system call, dear under Wine.
const size_t FILE_BUFFER_SIZE = 64 * 1024;

// Moves the body into the file; false on a failed read or write, or a body past the cap.
bool CopyBody(CInternetFile& stream, CLocalFile& file, CWnd* progressWnd)
{
    CDownloadProgress progress(progressWnd);
    const DWORD nMaxBytes = GetMaxDownloadSize();
    DWORD nTotal = 0;
    char piece[DOWNLOAD_PIECE_SIZE];
    try {
        for (;;) {
            progress.Show(nTotal);
            UINT nRead = stream.Read(piece, sizeof piece);
            if (nRead == 0)
                return true;
            if (nRead > nMaxBytes - nTotal)
                return false;
            if (file.Write(piece, nRead) < nRead)
                return false;
            nTotal += nRead;
        }
    } catch (CInternetException* e) {
        e->Delete();
        return false;
    }
}
}  // namespace

bool DownloadFile(const CString& url, const CString& localPath, CWnd* progressWnd)
{
    CInternetSession session;  // a failure here is left to the framework's error box
    ConfigureDownloadSession(session);

    std::unique_ptr<CInternetFile> stream;
    try {
        stream.reset(session.OpenURL(url, /*dwContext=*/1, DOWNLOAD_OPEN_FLAGS,
                                     /*pstrHeaders=*/nullptr, /*dwHeadersLength=*/0));
    } catch (CInternetException* e) {
        e->Delete();
        session.Close();
        return false;
    }

    CLocalFile file;
    if (!file.Open(localPath, "wb")) {
        stream.reset();
        session.Close();
        return false;
    }
    file.SetBufferSize(FILE_BUFFER_SIZE);

    bool ok = CopyBody(*stream, file, progressWnd);
    stream->Close();
    stream.reset();
    // A close that loses buffered bytes leaves an incomplete package.
    if (!file.Close())
        ok = false;
    session.Close();
    return ok;
}
