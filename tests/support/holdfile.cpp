// Holds a file open, as another program may hold one of an installation's
// files, for the end-to-end tests and the install tests.
//   holdfile PATH MS [read]
//       opens PATH (read access; no sharing, or sharing reading only with
//       "read"), prints "held", keeps it open for MS ms, then closes it
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3 || (argc > 3 && std::strcmp(argv[3], "read") != 0)) {
        std::fprintf(stderr, "usage: holdfile PATH MS [read]\n");
        return 2;
    }
    const DWORD dwShare = argc > 3 ? FILE_SHARE_READ : 0;
    HANDLE h = ::CreateFileA(argv[1], GENERIC_READ, dwShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s: %lu\n", argv[1], static_cast<unsigned long>(::GetLastError()));
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    ::Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    ::CloseHandle(h);
    return 0;
}
