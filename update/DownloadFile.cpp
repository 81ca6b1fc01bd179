#include "update/DownloadFile.h"

#include <memory>
#include <vector>

#include "framework/CInternetException.h"
#include "framework/CInternetFile.h"
#include "framework/CInternetSession.h"
#include "update/DownloadProgress.h"
#include "update/DownloadSettings.h"
#include "update/LocalFile.h"

namespace {
const UINT DOWNLOAD_PIECE_SIZE = 1024;
// Pieces are read one after another into a block, which goes to the file
// whole: one fwrite, and one system call, per block, not per piece.
const size_t WRITE_BLOCK_SIZE = 64 * 1024;

// Moves the body into the file; false on a failed read or write, or a body past the cap.
bool CopyBody(CInternetFile& stream, CLocalFile& file, CWnd* progressWnd)
{
    CDownloadProgress progress(progressWnd);
    const DWORD nMaxBytes = GetMaxDownloadSize();
    DWORD nTotal = 0;
    std::vector<char> block(WRITE_BLOCK_SIZE);
    size_t nBlock = 0;
    // Every piece read before a failure stays in the partial file.
    auto writeBlock = [&] {
        const size_t n = nBlock;
        nBlock = 0;
        return file.Write(block.data(), n) == n;
    };
    try {
        for (;;) {
            progress.Show(nTotal);
            if (block.size() - nBlock < DOWNLOAD_PIECE_SIZE && !writeBlock())
                return false;
            UINT nRead = stream.Read(block.data() + nBlock, DOWNLOAD_PIECE_SIZE);
            if (nRead == 0)
                return writeBlock();
            if (nRead > nMaxBytes - nTotal) {
                writeBlock();
                return false;
            }
            nBlock += nRead;
            nTotal += nRead;
        }
    } catch (CInternetException* e) {
        e->Delete();
        writeBlock();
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

    bool ok = CopyBody(*stream, file, progressWnd);
    stream->Close();
    stream.reset();
    // A close that loses buffered bytes leaves an incomplete package.
    if (!file.Close())
        ok = false;
    session.Close();
    return ok;
}
