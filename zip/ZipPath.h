// Path pieces of the zip layer: separators of both kinds, absolute paths and
// joining into fixed buffers of ZIP_MAX_PATH characters.
#pragma once

#include <windows.h>

#include <cstddef>

#include "zip/ZipItemInfo.h"

inline bool IsZipSeparator(char ch)
{
    return ch == '\\' || ch == '/';
}

// A path that starts with a separator (UNC included) or has ':' as its second character.
inline bool IsAbsoluteZipPath(LPCSTR pszPath)
{
    return IsZipSeparator(pszPath[0]) || (pszPath[0] != '\0' && pszPath[1] == ':');
}

// The byte offset of the last separator, scanning byte by byte; -1 when there is none.
int FindLastZipSeparator(LPCSTR pszPath);

// Joins up to three parts into pszOut (ZIP_MAX_PATH characters). False, with
// pszOut made empty, when the result and its terminator do not fit.
bool JoinZipPath(char (&pszOut)[ZIP_MAX_PATH], LPCSTR pszFirst, LPCSTR pszSecond = "",
                 LPCSTR pszThird = "");

// The first nLength characters of pszPath as a path of their own; false when they do not fit.
bool CopyZipPathPrefix(char (&pszOut)[ZIP_MAX_PATH], LPCSTR pszPath, size_t nLength);

// Turns a current directory into a base directory that ends in a separator.
// False when the directory, with the separator it needs, does not fit.
bool MakeBaseDirectory(LPCSTR pszCurrentDirectory, char (&pszBase)[ZIP_MAX_PATH]);

// The process's current directory as a base directory; false when it does not fit.
bool CaptureBaseDirectory(char (&pszBase)[ZIP_MAX_PATH]);
