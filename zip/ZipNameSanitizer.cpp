/*
 * Rewrites an item name in place until nothing in it climbs out of a directory or starts at a
 * root. Front rules are applied over and over, because cutting one prefix can expose another:
 * "C:\a\..\b" becomes "\a\..\b", then "a\..\b", then "b". Once no front rule matches, a final ".."
 * is the one form left to handle.
 */
#include "zip/ZipNameSanitizer.h"

#include <cstring>

#include "zip/ZipPath.h"

namespace {

void DropFront(LPSTR pszName, size_t nCount)
{
    // The ranges overlap, hence memmove; the extra byte carries the terminator along.
    std::memmove(pszName, pszName + nCount, std::strlen(pszName + nCount) + 1);
}

LPCSTR NextChar(UINT nCodePage, LPCSTR psz)
{
    return ::CharNextExA(static_cast<WORD>(nCodePage), psz, 0);
}

// The first occurrence of the four-byte pattern that starts on a character boundary.
LPCSTR FindOnBoundary(LPCSTR pszName, LPCSTR pszPattern, UINT nCodePage)
{
    const size_t nPattern = std::strlen(pszPattern);
    // Stepping by character keeps a trail byte equal to '\' from starting a match.
    for (LPCSTR p = pszName; *p != '\0'; p = NextChar(nCodePage, p)) {
        if (std::strncmp(p, pszPattern, nPattern) == 0)
            return p;
    }
    return nullptr;
}

bool DropThroughDotDotComponent(LPSTR pszName, UINT nCodePage)
{
    static const LPCSTR s_forms[] = { "\\..\\", "\\../", "/../", "/..\\" };
    for (LPCSTR pszForm : s_forms) {
        if (LPCSTR pMatch = FindOnBoundary(pszName, pszForm, nCodePage)) {
            DropFront(pszName, static_cast<size_t>(pMatch - pszName) + std::strlen(pszForm));
            return true;
        }
    }
    return false;
}

bool ApplyFrontRule(LPSTR pszName, UINT nCodePage)
{
    if (pszName[0] != '\0' && pszName[1] == ':') {
        DropFront(pszName, 2);
        return true;
    }
    if (IsZipSeparator(pszName[0])) {
        DropFront(pszName, 1);
        return true;
    }
    if (pszName[0] == '.' && pszName[1] == '.' && IsZipSeparator(pszName[2])) {
        DropFront(pszName, 3);
        return true;
    }
    return DropThroughDotDotComponent(pszName, nCodePage);
}

// Drops a final '..' that stands alone or after a separator (not after a trail byte).
void DropTrailingDotDot(LPSTR pszName, UINT nCodePage)
{
    if (std::strcmp(pszName, "..") == 0) {
        pszName[0] = '\0';
        return;
    }
    for (LPSTR p = pszName; *p != '\0'; p = const_cast<LPSTR>(NextChar(nCodePage, p))) {
        if (IsZipSeparator(p[0]) && std::strcmp(p + 1, "..") == 0) {
            // Keeps the separator, so "a\.." becomes "a\".
            p[1] = '\0';
            return;
        }
    }
}

}  // namespace

void SanitizeItemName(LPSTR pszName, UINT nCodePage)
{
    // Ends because each rule that reports true has shortened the name.
    while (ApplyFrontRule(pszName, nCodePage)) {
    }
    DropTrailingDotDot(pszName, nCodePage);
}
