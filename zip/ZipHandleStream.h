// minizip's file functions over an already open Win32 file handle, so the
// container reader reads through the very handle the reader opened. The
// handle stays owned by the caller; closing the container does not close it.
//
// minizip reads its records a few bytes at a time and moves back and forth
// between the central directory and the items, so reads are served from a
// few cached blocks of the file: each ReadFile costs a system call, and the
// archive cannot change while it is open (others may only read it).
#pragma once

#include <windows.h>

#include <ioapi.h>

#include <memory>

struct ZipStreamCounters {
    LONG nReads = 0;      // reads asked for by the container reader or ReadAt
    LONG nSeeks = 0;      // moves of the position asked for by them
    LONG nFileReads = 0;  // ReadFile calls on the archive beneath
};

// Blocks of the archive held in memory: one for the central directory, one
// for the item being read, and spares for names and headers between them.
constexpr DWORD ZIP_STREAM_BLOCK_SIZE = 64 * 1024;
constexpr int ZIP_STREAM_BLOCKS = 4;

class CZipHandleStream {
public:
    explicit CZipHandleStream(HANDLE hFile) : m_hFile(hFile) {}
    CZipHandleStream(const CZipHandleStream&) = delete;
    CZipHandleStream& operator=(const CZipHandleStream&) = delete;

    // Fills pDef so that minizip's open function hands back this stream.
    void FillFileFunc(zlib_filefunc64_def* pDef);

    // Reads exactly nSize bytes at an absolute offset; false otherwise.
    bool ReadAt(ULONGLONG offset, void* pBuffer, DWORD nSize);
    // Up to nSize bytes from the current position, which moves past them; 0 at the end.
    DWORD ReadSome(void* pBuffer, DWORD nSize);
    // Moves the position like SetFilePointer; false for a position before the start.
    bool SeekTo(LONGLONG offset, DWORD dwMoveMethod);
    ULONGLONG GetPosition() const { return m_position; }

    const ZipStreamCounters& GetCounters() const { return m_counters; }

private:
    static voidpf ZCALLBACK Open(voidpf opaque, const void* filename, int mode);
    static uLong ZCALLBACK Read(voidpf opaque, voidpf stream, void* buf, uLong size);
    static uLong ZCALLBACK Write(voidpf opaque, voidpf stream, const void* buf, uLong size);
    static ZPOS64_T ZCALLBACK Tell(voidpf opaque, voidpf stream);
    static long ZCALLBACK Seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
    static int ZCALLBACK CloseStream(voidpf opaque, voidpf stream);
    static int ZCALLBACK TestError(voidpf opaque, voidpf stream);

    struct CBlock {
        ULONGLONG offset = 0;
        DWORD nBytes = 0;      // fewer than the block size only at the end of the file
        ULONGLONG nLastUse = 0;  // 0: empty
        std::unique_ptr<BYTE[]> data;
    };
    // The block that starts at offset (a multiple of the block size); null when it cannot be read.
    const CBlock* BlockAt(ULONGLONG offset);
    bool ReadFileAt(ULONGLONG offset, BYTE* pBuffer, DWORD nSize, DWORD& nRead);

    HANDLE m_hFile;
    ULONGLONG m_position = 0;
    ULONGLONG m_nUses = 0;
    CBlock m_blocks[ZIP_STREAM_BLOCKS];
    ZipStreamCounters m_counters;
};
