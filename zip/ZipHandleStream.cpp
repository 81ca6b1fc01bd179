/*
 * Lets minizip read an already open file handle through a small cache of blocks. Open returns the
 * stream object itself, so the other callbacks get it back as their stream argument and forward to
 * SeekTo and ReadSome. SeekTo changes only m_position; the file pointer moves in ReadFileAt, just
 * before each read. Position, blocks and counters are shared without a lock, so the stream must be
 * used by one thread at a time.
 */
#include "zip/ZipHandleStream.h"

#include <cstring>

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
    // An offset above MAXLONGLONG would turn negative in the cast. The position moved here is the
    // one minizip's callbacks use, and it stays moved afterwards, even when the read comes up
    // short.
    if (offset > static_cast<ULONGLONG>(MAXLONGLONG) || !SeekTo(static_cast<LONGLONG>(offset), FILE_BEGIN))
        return false;
    return ReadSome(pBuffer, nSize) == nSize;
}

bool CZipHandleStream::SeekTo(LONGLONG offset, DWORD dwMoveMethod)
{
    ++m_counters.nSeeks;
    LONGLONG origin = 0;
    if (dwMoveMethod == FILE_CURRENT) {
        origin = static_cast<LONGLONG>(m_position);
    } else if (dwMoveMethod == FILE_END) {
        LARGE_INTEGER size;
        if (!::GetFileSizeEx(m_hFile, &size))
            return false;
        origin = size.QuadPart;
    } else if (dwMoveMethod != FILE_BEGIN) {
        return false;
    }
    // Both are at most MAXLONGLONG apart from 0, so only a sum past the top can wrap.
    if (offset > 0 && origin > MAXLONGLONG - offset)
        return false;
    const LONGLONG target = origin + offset;
    if (target < 0)
        return false;
    // A target past the end of the file is accepted; reading there then yields 0 bytes.
    m_position = static_cast<ULONGLONG>(target);
    return true;
}

DWORD CZipHandleStream::ReadSome(void* pBuffer, DWORD nSize)
{
    ++m_counters.nReads;
    BYTE* pOut = static_cast<BYTE*>(pBuffer);
    DWORD nTotal = 0;
    while (nTotal < nSize) {
        // Reading 200000 bytes from position 70000 starts 4464 bytes into the block at 65536:
        // 61072 bytes come from that block, 131072 are read directly, and the last 7856 come from
        // the block at 262144.
        const ULONGLONG blockOffset = m_position - m_position % ZIP_STREAM_BLOCK_SIZE;
        const DWORD nWithin = static_cast<DWORD>(m_position - blockOffset);
        const DWORD nWanted = nSize - nTotal;
        if (nWithin == 0 && nWanted >= ZIP_STREAM_BLOCK_SIZE) {
            // Whole blocks go straight into the caller's buffer.
            DWORD nRead = 0;
            const DWORD nDirect = nWanted - nWanted % ZIP_STREAM_BLOCK_SIZE;
            if (!ReadFileAt(m_position, pOut + nTotal, nDirect, nRead))
                break;
            m_position += nRead;
            nTotal += nRead;
            // A short direct read means the file has ended; otherwise the loop goes on with the
            // part that is less than a block.
            if (nRead < nDirect)
                break;
            continue;
        }
        const CBlock* pBlock = BlockAt(blockOffset);
        // Stops at or past the end of the file; without this test the unsigned subtraction below
        // would wrap.
        if (!pBlock || nWithin >= pBlock->nBytes)
            break;
        const DWORD n = nWanted < pBlock->nBytes - nWithin ? nWanted : pBlock->nBytes - nWithin;
        std::memcpy(pOut + nTotal, pBlock->data.get() + nWithin, n);
        m_position += n;
        nTotal += n;
    }
    return nTotal;
}

// The returned block is valid only until the next call, which may refill it. Empty blocks have
// nLastUse 0 and so are chosen before the least recently used one.
const CZipHandleStream::CBlock* CZipHandleStream::BlockAt(ULONGLONG offset)
{
    CBlock* pVictim = &m_blocks[0];
    for (CBlock& block : m_blocks) {
        if (block.nLastUse != 0 && block.offset == offset) {
            block.nLastUse = ++m_nUses;
            return &block;
        }
        if (block.nLastUse < pVictim->nLastUse)
            pVictim = &block;
    }
    if (!pVictim->data)
        pVictim->data.reset(new BYTE[ZIP_STREAM_BLOCK_SIZE]);
    // Marked empty before the read, since a failed read may leave the buffer changed while the old
    // offset would still match.
    pVictim->nLastUse = 0;
    DWORD nRead = 0;
    if (!ReadFileAt(offset, pVictim->data.get(), ZIP_STREAM_BLOCK_SIZE, nRead))
        return nullptr;
    pVictim->offset = offset;
    pVictim->nBytes = nRead;
    pVictim->nLastUse = ++m_nUses;
    return pVictim;
}

bool CZipHandleStream::ReadFileAt(ULONGLONG offset, BYTE* pBuffer, DWORD nSize, DWORD& nRead)
{
    ++m_counters.nFileReads;
    nRead = 0;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    // A duplicated handle shares its file pointer with the original, so the pointer is set for
    // every read. At the end of the file ReadFile succeeds with nRead 0.
    return ::SetFilePointerEx(m_hFile, position, nullptr, FILE_BEGIN)
           && ::ReadFile(m_hFile, pBuffer, nSize, &nRead, nullptr);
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
    return static_cast<CZipHandleStream*>(stream)->m_position;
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

// No error is ever reported here, so minizip sees a failed ReadFile only as a short count from
// Read.
int ZCALLBACK CZipHandleStream::TestError(voidpf, voidpf)
{
    return 0;
}
