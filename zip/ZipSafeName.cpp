#include "zip/ZipSafeName.h"

#include <cstring>

#include "zip/ZipPath.h"

namespace {

char Upper(char ch)
{
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

bool IsDeviceDigit(char ch)
{
    // Windows counts the superscript digits of code page 1252 as well (COM¹).
    const unsigned char u = static_cast<unsigned char>(ch);
    return (ch >= '0' && ch <= '9') || u == 0xB9 || u == 0xB2 || u == 0xB3;
}

// One component of nLength characters: its name up to the first dot, with
// trailing spaces dropped, against the reserved names.
bool IsDeviceName(LPCSTR pComponent, size_t nLength)
{
    size_t nBase = 0;
    while (nBase < nLength && pComponent[nBase] != '.')
        ++nBase;
    while (nBase > 0 && pComponent[nBase - 1] == ' ')
        --nBase;
    char name[8] = {};
    if (nBase < 3 || nBase > 7)
        return false;
    for (size_t i = 0; i < nBase; ++i)
        name[i] = Upper(pComponent[i]);
    // The console's and the clock's own devices.
    if (std::strcmp(name, "CONIN$") == 0 || std::strcmp(name, "CONOUT$") == 0 || std::strcmp(name, "CLOCK$") == 0)
        return true;
    if (nBase > 4)
        return false;
    if (nBase == 3)
        return std::strcmp(name, "CON") == 0 || std::strcmp(name, "PRN") == 0 || std::strcmp(name, "AUX") == 0
               || std::strcmp(name, "NUL") == 0;
    return (std::strncmp(name, "COM", 3) == 0 || std::strncmp(name, "LPT", 3) == 0) && IsDeviceDigit(name[3]);
}

}  // namespace

bool IsSafeItemPath(LPCSTR pszPath)
{
    if (std::strchr(pszPath, ':') != nullptr)
        return false;
    LPCSTR pStart = pszPath;
    for (LPCSTR p = pszPath;; ++p) {
        if (*p == '\0' || IsZipSeparator(*p)) {
            if (IsDeviceName(pStart, static_cast<size_t>(p - pStart)))
                return false;
            if (*p == '\0')
                return true;
            pStart = p + 1;
        }
    }
}
