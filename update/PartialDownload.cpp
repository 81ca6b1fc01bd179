/*
 * Saves, loads and deletes the small text record that lets a stopped download go on. Writer and
 * reader share three keys, and the reader hands out a record only when it has found them all;
 * otherwise the caller's record stays untouched. Each function derives the file's name from the
 * package path through PartialDownloadPath, so they meet at the same file.
 */
#include "update/PartialDownload.h"

#include <cstdio>

#include "update/HttpHeaderValues.h"
#include "update/LocalFile.h"

namespace {
const size_t MAX_SIDE_FILE_SIZE = 8192;
}

CString PartialDownloadPath(const CString& localPath) { return localPath + ".partial"; }

bool ReadPartialDownload(const CString& localPath, CPartialDownload& partial)
{
    CLocalFile file;
    if (!file.Open(PartialDownloadPath(localPath), "rb"))
        return false;
    char buffer[MAX_SIDE_FILE_SIZE];
    const size_t n = file.Read(buffer, sizeof buffer);
    // A full buffer may mean that more follows, so a file of 8192 bytes or more is refused rather
    // than parsed cut short.
    if (n == sizeof buffer)
        return false;
    CPartialDownload read;
    bool bUrl = false, bLength = false, bValidator = false;
    const std::string text(buffer, n);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the first '=' splits the line, so a URL keeps its own: "url=x?a=b" gives the value
        // "x?a=b".
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // Unknown keys are passed over; of a repeated key, the last line counts.
        if (key == "url") {
            read.strUrl = value;
            bUrl = true;
        } else if (key == "length") {
            bLength = ParseDecimal(value, read.nLength);
        } else if (key == "validator") {
            read.strValidator = value;
            bValidator = !value.empty();
        }
    }
    if (!bUrl || !bLength || !bValidator)
        return false;
    partial = read;
    return true;
}

bool WritePartialDownload(const CString& localPath, const CPartialDownload& partial)
{
    CLocalFile file;
    if (!file.Open(PartialDownloadPath(localPath), "wb"))
        return false;
    char length[32];
    std::snprintf(length, sizeof length, "%llu", partial.nLength);
    const std::string text = "url=" + partial.strUrl + "\r\nlength=" + length + "\r\nvalidator=" +
                             partial.strValidator + "\r\n";
    const bool bWritten = file.Write(text.data(), text.size()) == text.size();
    // Close stands first so that it runs after a short write too; its own failure also makes the
    // result false.
    return file.Close() && bWritten;
}

bool RemovePartialDownload(const CString& localPath)
{
    if (::DeleteFileA(PartialDownloadPath(localPath)))
        return true;
    const DWORD dwError = ::GetLastError();
    // No file is already the wanted state, so removing twice succeeds.
    if (dwError == ERROR_FILE_NOT_FOUND)
        return true;
    ::SetLastError(dwError);
    return false;
}
