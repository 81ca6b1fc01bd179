// Holds a file open without sharing, as another program may hold one of an
// installation's files, for the end-to-end tests.
//   holdfile PATH MS    opens PATH (read access, no sharing), prints "held",
//                       keeps it open for MS ms, then closes it
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: holdfile PATH MS\n");
        return 2;
    }
    HANDLE h = ::CreateFileA(argv[1], GENERIC_READ, /*dwShareMode=*/0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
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
