#include "zip/ZipAttributes.h"

namespace {

bool IsDosLikeHost(BYTE nHost)
{
    // Read as DOS attribute bits: host 0 (MS-DOS, FAT), 7 (Macintosh), 11 (MVS)
    // and 14 (VFAT). Windows NTFS is host 10, which is not among them.
    return nHost == 0 || nHost == 7 || nHost == 11 || nHost == 14;
}

}  // namespace

DWORD MapItemAttributes(WORD wVersionMadeBy, DWORD dwExternalAttributes)
{
    const BYTE nHost = HIBYTE(wVersionMadeBy);
    bool bDirectory, bArchive, bHidden, bReadOnly, bSystem;
    if (IsDosLikeHost(nHost)) {
        bReadOnly = (dwExternalAttributes & 0x01) != 0;
        bHidden = (dwExternalAttributes & 0x02) != 0;
        bSystem = (dwExternalAttributes & 0x04) != 0;
        bDirectory = (dwExternalAttributes & 0x10) != 0;
        bArchive = (dwExternalAttributes & 0x20) != 0;
    } else {
        // Unix mode in the high 16 bits: 0x4000 directory, 0x0080 owner write.
        bDirectory = (dwExternalAttributes & 0x40000000) != 0;
        bReadOnly = (dwExternalAttributes & 0x00800000) == 0;
        bHidden = false;
        bSystem = false;
        bArchive = true;
    }
    DWORD dwAttributes = 0;
    if (bDirectory)
        dwAttributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (bArchive)
        dwAttributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (bHidden)
        dwAttributes |= FILE_ATTRIBUTE_HIDDEN;
    if (bReadOnly)
        dwAttributes |= FILE_ATTRIBUTE_READONLY;
    if (bSystem)
        dwAttributes |= FILE_ATTRIBUTE_SYSTEM;
    return dwAttributes;
}
