/*
 * Names an open file through NtSetInformationFile, which takes the handle and the new path in
 * native form. Both public functions go through SetFileName, which converts the path, fills one
 * buffer and turns a failing status into the Win32 error. They differ only in the information
 * class and the replace flag.
 */
#include "install/OpenFileNames.h"

#include <winternl.h>

#include <cstring>
#include <vector>

namespace {

// FILE_LINK_INFORMATION and FILE_RENAME_INFORMATION share this layout.
struct CFileNameInformation {
    BOOLEAN bReplaceIfExists;
    HANDLE hRootDirectory;
    ULONG nFileNameLength;  // in bytes
    WCHAR szFileName[1];
};

const int FILE_RENAME_INFORMATION_CLASS = 10;
const int FILE_LINK_INFORMATION_CLASS = 11;

using NtSetInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);

template <class Fn>
Fn NtdllFunction(const char* pszName)
{
    // Windows maps ntdll.dll into every process, so its handle is looked up without a load and
    // needs no release.
    const HMODULE hNtdll = ::GetModuleHandleA("ntdll.dll");
    return hNtdll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(hNtdll, pszName))) : nullptr;
}

// The path as the native calls take it: "\??\C:\dir\name", "\??\UNC\server\share\name".
std::wstring NativePath(const std::string& path)
{
    char szFull[MAX_PATH * 2];
    const DWORD n = ::GetFullPathNameA(path.c_str(), sizeof szFull, szFull, nullptr);
    // A count that reaches the buffer size is the size needed, not a length: a path that does not
    // fit gives an empty string, which SetFileName refuses.
    if (n == 0 || n >= sizeof szFull)
        return std::wstring();
    std::string full(szFull, n);
    // Tested before the plain double backslash, which this prefix also starts with.
    // "\\server\share\a" becomes "UNC\server\share\a".
    if (full.compare(0, 4, "\\\\?\\") == 0)
        full = full.substr(4);
    else if (full.compare(0, 2, "\\\\") == 0)
        full = "UNC\\" + full.substr(2);
    const int nWide = ::MultiByteToWideChar(CP_ACP, 0, full.c_str(), static_cast<int>(full.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(nWide), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, full.c_str(), static_cast<int>(full.size()), &wide[0], nWide);
    return L"\\??\\" + wide;
}

bool SetFileName(HANDLE hFile, const std::string& path, bool bReplace, int nClass)
{
    const auto pSet = NtdllFunction<NtSetInformationFileFn>("NtSetInformationFile");
    const auto pToDos = NtdllFunction<RtlNtStatusToDosErrorFn>("RtlNtStatusToDosError");
    const std::wstring name = NativePath(path);
    if (!pSet || !pToDos || name.empty()) {
        ::SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    const ULONG nNameBytes = static_cast<ULONG>(name.size() * sizeof(WCHAR));
    // Header and name share one block. The name's length is passed in bytes, so it needs no
    // terminating null: 10 characters count as 20.
    std::vector<BYTE> buffer(sizeof(CFileNameInformation) + nNameBytes);
    auto* pInfo = reinterpret_cast<CFileNameInformation*>(buffer.data());
    pInfo->bReplaceIfExists = bReplace ? TRUE : FALSE;
    pInfo->hRootDirectory = nullptr;
    pInfo->nFileNameLength = nNameBytes;
    std::memcpy(pInfo->szFileName, name.data(), nNameBytes);
    IO_STATUS_BLOCK io = {};
    const NTSTATUS status = pSet(hFile, &io, pInfo, static_cast<ULONG>(buffer.size()), nClass);
    // Only warning and error statuses are negative.
    if (status < 0) {
        ::SetLastError(pToDos(status));
        return false;
    }
    return true;
}

}  // namespace

bool LinkOpenFile(HANDLE hFile, const std::string& path)
{
    return SetFileName(hFile, path, /*bReplace=*/false, FILE_LINK_INFORMATION_CLASS);
}

bool RenameOpenFile(HANDLE hFile, const std::string& path, bool bReplace)
{
    return SetFileName(hFile, path, bReplace, FILE_RENAME_INFORMATION_CLASS);
}
