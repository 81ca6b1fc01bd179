// The platform's own download: InternetReadFile in 64 KiB reads straight into
// a file, nothing else. The yardstick for DownloadFile.
//
// Usage: bare_download URL LOCAL_PATH
#include <windows.h>

#include <wininet.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/platform/BenchResult.h"

namespace {

struct CInternetCloser {
    void operator()(HINTERNET h) const { ::InternetCloseHandle(h); }
};
using CInternet = std::unique_ptr<void, CInternetCloser>;

struct CFileCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using CFile = std::unique_ptr<void, CFileCloser>;

const DWORD READ_SIZE = 64 * 1024;

bool Download(LPCSTR pszUrl, LPCSTR pszPath)
{
    CInternet session(::InternetOpenA("bare_download", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session)
        return false;
    CInternet request(::InternetOpenUrlA(session.get(), pszUrl, /*lpszHeaders=*/nullptr, 0,
                                         INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_TRANSFER_BINARY, /*dwContext=*/1));
    if (!request)
        return false;
    HANDLE hFile = ::CreateFileA(pszPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    CFile file(hFile);
    std::vector<char> buffer(READ_SIZE);
    for (;;) {
        DWORD nRead = 0;
        if (!::InternetReadFile(request.get(), buffer.data(), READ_SIZE, &nRead))
            return false;
        if (nRead == 0)
            return true;
        DWORD nWritten = 0;
        if (!::WriteFile(file.get(), buffer.data(), nRead, &nWritten, nullptr) || nWritten != nRead)
            return false;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_download URL LOCAL_PATH\n");
        return 2;
    }
    CBenchClock clock;
    const bool bOk = Download(argv[1], argv[2]);
    PrintBenchResult(bOk, clock.Seconds());
    return bOk ? 0 : 1;
}
