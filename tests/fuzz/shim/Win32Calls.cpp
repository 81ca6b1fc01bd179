// The Win32 calls of shim/windows.h. The fuzz targets reach only the parsers
// of the files they compile, never these file calls: a call means a target
// went where it should not, and stops the run.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void NotReached(const char* pszCall)
{
    std::fprintf(stderr, "fuzz shim: %s called, which no fuzz target should reach\n", pszCall);
    std::abort();
}
}  // namespace

DWORD GetFileAttributesA(LPCSTR) { NotReached("GetFileAttributesA"); }
HANDLE FindFirstFileA(LPCSTR, WIN32_FIND_DATAA*) { NotReached("FindFirstFileA"); }
BOOL FindNextFileA(HANDLE, WIN32_FIND_DATAA*) { NotReached("FindNextFileA"); }
BOOL FindClose(HANDLE) { NotReached("FindClose"); }
BOOL RemoveDirectoryA(LPCSTR) { NotReached("RemoveDirectoryA"); }
BOOL MoveFileA(LPCSTR, LPCSTR) { NotReached("MoveFileA"); }
DWORD GetCurrentDirectoryA(DWORD, LPSTR) { NotReached("GetCurrentDirectoryA"); }
BOOL SetFilePointerEx(HANDLE, LARGE_INTEGER, LARGE_INTEGER*, DWORD) { NotReached("SetFilePointerEx"); }
BOOL ReadFile(HANDLE, LPVOID, DWORD, LPDWORD, OVERLAPPED*) { NotReached("ReadFile"); }
