/*
 * Keeps one Win32 handle to a package file through writing, checking and renaming. Open or
 * OpenForRename has to come first, since the other methods work on that handle. Write goes on from
 * the file pointer, which KeepFirst sets and ReadAt moves, so a Write that follows a ReadAt needs
 * a KeepFirst between them to land in the right place.
 */
#include "update/PackageFile.h"

#include <cstring>
#include <vector>

bool CPackageFile::Open(LPCSTR path)
{
    m_file.Reset(::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, /*lpSecurityAttributes=*/nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr));
    return m_file.IsValid();
}

bool CPackageFile::OpenForRename(LPCSTR path)
{
    // SetFileInformationByHandle renames only through a handle with DELETE access. Such a handle
    // also shuts out readers that do not share deletion; the one from Open lets them in.
    m_file.Reset(::CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                               /*lpSecurityAttributes=*/nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               /*hTemplateFile=*/nullptr));
    return m_file.IsValid();
}

bool CPackageFile::Flush() { return ::FlushFileBuffers(m_file.Get()) != FALSE; }

bool CPackageFile::RenameTo(LPCSTR path)
{
    // The handle keeps its hold: the file is not closed and opened again by name.
    const int nWide = ::MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (nWide <= 0)
        return false;
    std::vector<WCHAR> name(static_cast<size_t>(nWide));
    ::MultiByteToWideChar(CP_ACP, 0, path, -1, name.data(), nWide);
    // Counted in bytes, without the terminator: "a.zip" gives nWide 6, so 10 bytes.
    const DWORD nNameBytes = static_cast<DWORD>((nWide - 1) * sizeof(WCHAR));
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + nNameBytes);
    auto* pInfo = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    pInfo->ReplaceIfExists = TRUE;
    pInfo->RootDirectory = nullptr;
    pInfo->FileNameLength = nNameBytes;
    std::memcpy(pInfo->FileName, name.data(), nNameBytes);
    return ::SetFileInformationByHandle(m_file.Get(), FileRenameInfo, pInfo, static_cast<DWORD>(buffer.size())) !=
           FALSE;
}

bool CPackageFile::GetSize(ULONGLONG& nSize) const
{
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(m_file.Get(), &size))
        return false;
    nSize = static_cast<ULONGLONG>(size.QuadPart);
    return true;
}

bool CPackageFile::KeepFirst(ULONGLONG nBytes)
{
    // SetEndOfFile cuts at the file pointer: of 1000 bytes, KeepFirst(600) leaves 600, and the
    // next Write starts at offset 600.
    LARGE_INTEGER at = {};
    at.QuadPart = static_cast<LONGLONG>(nBytes);
    return ::SetFilePointerEx(m_file.Get(), at, /*lpNewFilePointer=*/nullptr, FILE_BEGIN) &&
           ::SetEndOfFile(m_file.Get());
}

bool CPackageFile::Write(const void* pData, size_t nBytes)
{
    const char* p = static_cast<const char*>(pData);
    while (nBytes > 0) {
        DWORD nWritten = 0;
        if (!::WriteFile(m_file.Get(), p, static_cast<DWORD>(nBytes), &nWritten, /*lpOverlapped=*/nullptr) ||
            nWritten == 0)
            return false;
        p += nWritten;
        nBytes -= nWritten;
    }
    return true;
}

bool CPackageFile::ReadAt(ULONGLONG nAt, void* pBuffer, DWORD nBytes)
{
    // On this synchronous handle the OVERLAPPED only carries the offset: 0x100000010 becomes
    // Offset 0x10 and OffsetHigh 1.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(nAt);
    at.OffsetHigh = static_cast<DWORD>(nAt >> 32);
    DWORD nRead = 0;
    return ::ReadFile(m_file.Get(), pBuffer, nBytes, &nRead, &at) && nRead == nBytes;
}
