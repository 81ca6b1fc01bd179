// minizip's file functions over an already open Win32 file handle, so the
// container reader reads through the very handle the reader opened. The
// handle stays owned by the caller; closing the container does not close it.
#pragma once

#include <windows.h>

#include <ioapi.h>

struct ZipStreamCounters {
    LONG nReads = 0;  // ReadFile calls made for the container reader or ReadAt
    LONG nSeeks = 0;  // SetFilePointer calls
};

class CZipHandleStream {
public:
    explicit CZipHandleStream(HANDLE hFile) : m_hFile(hFile) {}
    CZipHandleStream(const CZipHandleStream&) = delete;
    CZipHandleStream& operator=(const CZipHandleStream&) = delete;

    // Fills pDef so that minizip's open function hands back this stream.
    void FillFileFunc(zlib_filefunc64_def* pDef);

    // Reads exactly nSize bytes at an absolute offset; false otherwise.
    bool ReadAt(ULONGLONG offset, void* pBuffer, DWORD nSize);

    const ZipStreamCounters& GetCounters() const { return m_counters; }

private:
    static voidpf ZCALLBACK Open(voidpf opaque, const void* filename, int mode);
    static uLong ZCALLBACK Read(voidpf opaque, voidpf stream, void* buf, uLong size);
    static uLong ZCALLBACK Write(voidpf opaque, voidpf stream, const void* buf, uLong size);
    static ZPOS64_T ZCALLBACK Tell(voidpf opaque, voidpf stream);
    static long ZCALLBACK Seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
    static int ZCALLBACK CloseStream(voidpf opaque, voidpf stream);
    static int ZCALLBACK TestError(voidpf opaque, voidpf stream);

    bool SeekTo(LONGLONG offset, DWORD dwMoveMethod);
    DWORD ReadSome(void* pBuffer, DWORD nSize);

    HANDLE m_hFile;
    ZipStreamCounters m_counters;
};
