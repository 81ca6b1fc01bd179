#include "install/DirectoryWriteProbe.h"

#include <cstdio>

namespace {

volatile LONG s_nProbes = 0;

std::string PathIn(const std::string& dir, const std::string& name)
{
    const bool bSeparator = !dir.empty() && (dir.back() == '\\' || dir.back() == '/');
    return dir + (bSeparator ? "" : "\\") + name;
}

std::string ProbePath(const std::string& dir)
{
    char name[96];
    std::snprintf(name, sizeof name, "%s%lu-%lu-%llu.tmp", DIRECTORY_PROBE_PREFIX, ::GetCurrentProcessId(),
                  static_cast<unsigned long>(::InterlockedIncrement(&s_nProbes)), ::GetTickCount64());
    return PathIn(dir, name);
}

// The upgrade also replaces the files that are there: a folder where users
// may make files but not change the administrator's refuses it all the same.
// The installed program is opened as the upgrade would open it, to write
// and to move, and closed again unchanged.
DirectoryWriteAccess ProbeInstalledFileWrite(const std::string& dir, DWORD* pdwError)
{
    const HANDLE h = ::CreateFileA(PathIn(dir, "scrivel.exe").c_str(), GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD dwError = ::GetLastError();
    if (h != INVALID_HANDLE_VALUE) {
        // Nothing was written: the file keeps its times.
        ::CloseHandle(h);
        return DIRECTORY_WRITABLE;
    }
    // A first install has nothing to replace; a file that another program
    // holds is no question of rights.
    if (dwError != ERROR_ACCESS_DENIED)
        return DIRECTORY_WRITABLE;
    if (pdwError)
        *pdwError = dwError;
    return DIRECTORY_ACCESS_DENIED;
}

}  // namespace

DirectoryWriteAccess ProbeDirectoryWrite(const std::string& dir, DWORD* pdwError)
{
    // A name that happens to be there already is tried again under another.
    for (int nTry = 0; nTry < 8; ++nTry) {
        // Removed by the system when the handle closes, even should this
        // process end in between: no probe is ever left behind.
        const HANDLE h = ::CreateFileA(ProbePath(dir).c_str(), GENERIC_WRITE | DELETE, /*dwShareMode=*/0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN |
                                           FILE_FLAG_DELETE_ON_CLOSE,
                                       nullptr);
        const DWORD dwError = ::GetLastError();
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
            return ProbeInstalledFileWrite(dir, pdwError);
        }
        if (dwError == ERROR_FILE_EXISTS || dwError == ERROR_ALREADY_EXISTS)
            continue;
        if (pdwError)
            *pdwError = dwError;
        return dwError == ERROR_ACCESS_DENIED ? DIRECTORY_ACCESS_DENIED : DIRECTORY_WRITE_FAILED;
    }
    if (pdwError)
        *pdwError = ERROR_FILE_EXISTS;
    return DIRECTORY_WRITE_FAILED;
}
