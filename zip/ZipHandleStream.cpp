#include "zip/ZipHandleStream.h"

void CZipHandleStream::FillFileFunc(zlib_filefunc64_def* pDef)
{
    pDef->zopen64_file = &CZipHandleStream::Open;
    pDef->zread_file = &CZipHandleStream::Read;
    pDef->zwrite_file = &CZipHandleStream::Write;
    pDef->ztell64_file = &CZipHandleStream::Tell;
    pDef->zseek64_file = &CZipHandleStream::Seek;
    pDef->zclose_file = &CZipHandleStream::CloseStream;
    pDef->zerror_file = &CZipHandleStream::TestError;
    pDef->opaque = this;
}

bool CZipHandleStream::ReadAt(ULONGLONG offset, void* pBuffer, DWORD nSize)
{
    if (offset > static_cast<ULONGLONG>(MAXLONGLONG) || !SeekTo(static_cast<LONGLONG>(offset), FILE_BEGIN))
        return false;
    return ReadSome(pBuffer, nSize) == nSize;
}

bool CZipHandleStream::SeekTo(LONGLONG offset, DWORD dwMoveMethod)
{
    ++m_counters.nSeeks;
    LONG nHigh = static_cast<LONG>(offset >> 32);
    DWORD dwLow = ::SetFilePointer(m_hFile, static_cast<LONG>(offset & 0xFFFFFFFF), &nHigh, dwMoveMethod);
    return !(dwLow == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR);
}

DWORD CZipHandleStream::ReadSome(void* pBuffer, DWORD nSize)
{
    ++m_counters.nReads;
    DWORD nRead = 0;
    if (!::ReadFile(m_hFile, pBuffer, nSize, &nRead, nullptr))
        return 0;
    return nRead;
}

voidpf ZCALLBACK CZipHandleStream::Open(voidpf opaque, const void* /*filename*/, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    return opaque;
}

uLong ZCALLBACK CZipHandleStream::Read(voidpf /*opaque*/, voidpf stream, void* buf, uLong size)
{
    return static_cast<CZipHandleStream*>(stream)->ReadSome(buf, size);
}

uLong ZCALLBACK CZipHandleStream::Write(voidpf, voidpf, const void*, uLong)
{
    return 0;  // the archive is opened for reading only
}

ZPOS64_T ZCALLBACK CZipHandleStream::Tell(voidpf /*opaque*/, voidpf stream)
{
    CZipHandleStream* pThis = static_cast<CZipHandleStream*>(stream);
    LONG nHigh = 0;
    DWORD dwLow = ::SetFilePointer(pThis->m_hFile, 0, &nHigh, FILE_CURRENT);
    if (dwLow == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR)
        return static_cast<ZPOS64_T>(-1);
    return (static_cast<ZPOS64_T>(static_cast<DWORD>(nHigh)) << 32) | dwLow;
}

long ZCALLBACK CZipHandleStream::Seek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin)
{
    DWORD dwMoveMethod;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: dwMoveMethod = FILE_BEGIN; break;
    case ZLIB_FILEFUNC_SEEK_CUR: dwMoveMethod = FILE_CURRENT; break;
    case ZLIB_FILEFUNC_SEEK_END: dwMoveMethod = FILE_END; break;
    default: return -1;
    }
    // minizip passes relative moves as unsigned; the bits are those of a signed offset.
    return static_cast<CZipHandleStream*>(stream)->SeekTo(static_cast<LONGLONG>(offset), dwMoveMethod) ? 0 : -1;
}

int ZCALLBACK CZipHandleStream::CloseStream(voidpf, voidpf)
{
    return 0;  // the handle belongs to the reader
}

int ZCALLBACK CZipHandleStream::TestError(voidpf, voidpf)
{
    return 0;
}
