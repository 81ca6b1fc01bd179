/*
 * Compares a name's last extension, ignoring case, with a fixed list: "a.EXE" matches, "a.dll.bak"
 * and a name without a dot do not.
 */
#include "install/ProgramImage.h"

#include <windows.h>

bool IsProgramImage(const std::string& name)
{
    static const char* const s_extensions[] = { ".exe", ".dll", ".ocx", ".cpl", ".scr", ".sys", ".drv" };
    const size_t nDot = name.rfind('.');
    if (nDot == std::string::npos)
        return false;
    for (const char* pszExtension : s_extensions) {
        if (::lstrcmpiA(name.c_str() + nDot, pszExtension) == 0)
            return true;
    }
    return false;
}
