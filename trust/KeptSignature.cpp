/*
 * Stores a release's signature text beside its package and later reads the trusted comment back
 * from it. Reading goes through a size limit, the minisign parser and the check of the global
 * signature before the comment is handed out. The package's own bytes are not hashed on this path.
 */
#include "trust/KeptSignature.h"

#include <windows.h>

#include "trust/Minisign.h"
#include "zip/ScopedFileHandle.h"

namespace {
const char KEPT_SUFFIX[] = ".minisig";

bool ReadSmallFile(LPCSTR path, size_t nMaxBytes, std::string& text)
{
    CScopedFileHandle file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, /*lpSecurityAttributes=*/nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr));
    if (!file.IsValid())
        return false;
    LARGE_INTEGER size;
    // The size is checked before the allocation, so a huge file costs no memory.
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
        static_cast<ULONGLONG>(size.QuadPart) > nMaxBytes)
        return false;
    text.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD nRead = 0;
    // An empty file counts as read; the parser then refuses it for lacking four lines.
    return text.empty() || (::ReadFile(file.Get(), &text[0], static_cast<DWORD>(text.size()), &nRead, nullptr) &&
                            nRead == text.size());
}

bool WriteWholeFile(LPCSTR path, const std::string& text)
{
    CScopedFileHandle file(::CreateFileA(path, GENERIC_WRITE, /*dwShareMode=*/0, /*lpSecurityAttributes=*/nullptr,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr));
    if (!file.IsValid())
        return false;
    DWORD nWritten = 0;
    // A short write counts as failure, and the flush runs only after a complete one.
    return ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &nWritten, nullptr) &&
           nWritten == text.size() && ::FlushFileBuffers(file.Get());
}
}  // namespace

bool ReadKeptSignatureComment(const CString& packagePath, const char* publicKeyBase64, std::string& comment)
{
    std::string text;
    CMinisignKey key;
    CMinisignSignature sig;
    // The checks run left to right and stop at the first failure, leaving comment untouched.
    if (!ReadSmallFile(packagePath + KEPT_SUFFIX, MAX_SIGNATURE_SIZE, text) ||
        !ParseMinisignKey(publicKeyBase64, key) || !ParseMinisignSignature(text, sig) ||
        !VerifyMinisignComment(key, sig))
        return false;
    comment = sig.trustedComment;
    return true;
}

CString KeptSignaturePath(const CString& packagePath)
{
    return packagePath + KEPT_SUFFIX;
}

bool WriteKeptSignature(const CString& keptPath, const std::string& signatureText)
{
    return WriteWholeFile(keptPath, signatureText);
}
