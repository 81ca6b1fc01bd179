// Stands in for a process that can write to the install directory and tries
// to swap the package between its check and its extraction:
//   swapper TITLE STATUS_ID PACKAGE EVIL LOG
// Waits until the status line of window TITLE shows the extraction, then, in
// rounds until one attempt goes through or the window is gone, tries to
//   write    open PACKAGE for writing (and on success overwrite it with EVIL),
//   rename   move PACKAGE away,
//   replace  move a copy of EVIL onto PACKAGE,
//   delete   delete PACKAGE,
// appending one line per attempt to LOG:
//   <op> ok=<0|1> error=<GetLastError> status=<status line text>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string StatusText(HWND h)
{
    WCHAR wide[1024] = L"";
    int n = ::InternalGetWindowText(h, wide, 1024);
    char narrow[4096] = "";
    ::WideCharToMultiByte(CP_ACP, 0, wide, n, narrow, sizeof narrow - 1, nullptr, nullptr);
    return narrow;
}

bool IsExtracting(const std::string& text)
{
    const std::string head = "unzipping scrivel.zip ";
    const std::string tail = "%) into chosen directory...";
    return text == "unzipping scrivel.zip into chosen directory..." ||
           (text.compare(0, head.size() + 1, head + "(") == 0 && text.size() > tail.size() &&
            text.compare(text.size() - tail.size(), tail.size(), tail) == 0);
}

bool OverwriteWith(HANDLE h, const char* source)
{
    HANDLE src = ::CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (src == INVALID_HANDLE_VALUE)
        return false;
    char buf[65536];
    DWORD n = 0, written = 0;
    bool ok = true;
    while (ok && ::ReadFile(src, buf, sizeof buf, &n, nullptr) && n > 0)
        ok = ::WriteFile(h, buf, n, &written, nullptr) && written == n;
    ::CloseHandle(src);
    return ok && ::SetEndOfFile(h);
}

// One attempt; true when it went through.
bool Attempt(const std::string& op, const char* package, const char* evil, DWORD* pError)
{
    BOOL ok = FALSE;
    if (op == "write") {
        HANDLE h = ::CreateFileA(package, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ok = h != INVALID_HANDLE_VALUE;
        if (ok) {
            OverwriteWith(h, evil);
            ::CloseHandle(h);
        }
    } else if (op == "rename") {
        ok = ::MoveFileExA(package, (std::string(package) + ".moved").c_str(), 0);
    } else if (op == "replace") {
        const std::string copy = std::string(evil) + ".copy";
        ::CopyFileA(evil, copy.c_str(), FALSE);
        ok = ::MoveFileExA(copy.c_str(), package, MOVEFILE_REPLACE_EXISTING);
    } else if (op == "delete") {
        ok = ::DeleteFileA(package);
    }
    *pError = ok ? 0 : ::GetLastError();
    return ok != FALSE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: swapper TITLE STATUS_ID PACKAGE EVIL LOG\n");
        return 2;
    }
    const char* package = argv[3];
    const char* evil = argv[4];
    FILE* log = std::fopen(argv[5], "ab");
    if (!log)
        return 1;

    HWND top = nullptr;
    for (DWORD start = ::GetTickCount(); !top && ::GetTickCount() - start < 120000; ::Sleep(20))
        top = ::FindWindowA(nullptr, argv[1]);
    HWND status = top ? ::GetDlgItem(top, std::atoi(argv[2])) : nullptr;
    if (!status) {
        std::fclose(log);
        return 1;
    }
    while (::IsWindow(status) && !IsExtracting(StatusText(status)))
        ::Sleep(1);

    const char* const ops[] = { "write", "rename", "replace", "delete" };
    bool done = false;
    while (!done && ::IsWindow(status)) {
        for (const char* op : ops) {
            DWORD error = 0;
            const bool ok = Attempt(op, package, evil, &error);
            std::fprintf(log, "%s ok=%d error=%lu status=%s\n", op, ok ? 1 : 0, error, StatusText(status).c_str());
            std::fflush(log);
            if (ok) {
                done = true;
                break;
            }
        }
        ::Sleep(5);
    }
    std::fclose(log);
    return 0;
}
