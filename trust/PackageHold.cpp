/*
 * Locks a package through its share mode: opens that ask to write or delete fail.
 */
#include "trust/PackageHold.h"

bool CPackageHold::Open(LPCSTR path)
{
    m_file.Reset(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr));
    return m_file.IsValid();
}
