// The platform's own download: InternetReadFile in 64 KiB reads straight into
// a file, nothing else. The yardstick for DownloadFile. With "texts", a
// status line also gets every count text that a download in 1 KiB pieces
// shows (whole KiB up to 1024, then whole MiB), each set with
// SetWindowTextA after the read that reaches it: what those texts cost the
// platform itself.
//
// Usage: bare_download URL LOCAL_PATH [texts]
#include <windows.h>

#include <wininet.h>

#include <cstdio>
#include <memory>
#include <string>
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

// The count shown for nBytes: whole KiB up to 1024 KiB, then whole MiB.
DWORD ShownValue(DWORD nBytes)
{
    const DWORD nKiB = nBytes >> 10;
    return nKiB <= 1024 ? nKiB : 1024 + (nKiB >> 10);
}

void ShowCountsUpTo(HWND hStatus, DWORD nBytes, DWORD& nNextValue)
{
    for (; hStatus && nNextValue <= ShownValue(nBytes); ++nNextValue) {
        char text[96];
        if (nNextValue <= 1024)
            std::snprintf(text, sizeof text, "unzipping scrivel.zip (%luKB) into chosen directory...", nNextValue);
        else
            std::snprintf(text, sizeof text, "unzipping scrivel.zip (%luMB) into chosen directory...",
                          nNextValue - 1024);
        ::SetWindowTextA(hStatus, text);
    }
}

bool Download(LPCSTR pszUrl, LPCSTR pszPath, HWND hStatus)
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
    DWORD nTotal = 0;
    DWORD nNextValue = 0;
    ShowCountsUpTo(hStatus, nTotal, nNextValue);
    for (;;) {
        DWORD nRead = 0;
        if (!::InternetReadFile(request.get(), buffer.data(), READ_SIZE, &nRead))
            return false;
        nTotal += nRead;
        ShowCountsUpTo(hStatus, nTotal, nNextValue);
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
    const bool bTexts = argc == 4 && std::string(argv[3]) == "texts";
    if (argc != 3 && !bTexts) {
        std::fprintf(stderr, "usage: bare_download URL LOCAL_PATH [texts]\n");
        return 2;
    }
    HWND hTop = nullptr;
    HWND hStatus = nullptr;
    if (bTexts) {
        hTop = ::CreateWindowExA(0, "STATIC", "bare download", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 120,
                                 nullptr, nullptr, nullptr, nullptr);
        hStatus = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 10, 400, 20, hTop, nullptr, nullptr,
                                    nullptr);
        if (!hStatus) {
            std::fprintf(stderr, "cannot create the status line\n");
            return 2;
        }
        SettleWindows();
    }
    CBenchClock clock;
    const bool bOk = Download(argv[1], argv[2], hStatus);
    PrintBenchResult(bOk, clock.Seconds());
    if (hTop)
        ::DestroyWindow(hTop);
    return bOk ? 0 : 1;
}
