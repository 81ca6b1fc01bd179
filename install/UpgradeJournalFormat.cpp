#include "install/UpgradeJournalFormat.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zip/ZipPath.h"
#include "zip/ZipSafeName.h"

namespace {

unsigned long Checksum(const std::string& text)
{
    return crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
}

// The fields of a JOURNAL_LEFT_ALONE record between N and PATH, each with the space after it.
const size_t LEFT_ALONE_FIELDS_SIZE = 9 + 3 * 17;
// The attributes that such a record may give a file.
const DWORD LEFT_ALONE_ATTRIBUTES =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

std::string RecordBody(const JournalRecord& record)
{
    char head[32];
    std::snprintf(head, sizeof head, "%c %lu ", static_cast<char>(record.op), record.nBackup);
    if (record.op != JOURNAL_LEFT_ALONE)
        return head + record.path;
    char fields[LEFT_ALONE_FIELDS_SIZE + 1];
    std::snprintf(fields, sizeof fields, "%08lx %016llx %016llx %016llx ",
                  static_cast<unsigned long>(record.dwAttributes), static_cast<unsigned long long>(record.nCreationTime),
                  static_cast<unsigned long long>(record.nAccessTime), static_cast<unsigned long long>(record.nWriteTime));
    return head + std::string(fields) + record.path;
}

bool IsKnownOp(char ch)
{
    return ch == JOURNAL_MOVED_ASIDE || ch == JOURNAL_NEW_FILE || ch == JOURNAL_NEW_DIRECTORY
           || ch == JOURNAL_COMPLETE || ch == JOURNAL_LEFT_ALONE;
}

// nDigits lowercase hex digits at text[at], then a space.
bool ParseHexField(const std::string& text, size_t at, size_t nDigits, unsigned long long& value)
{
    if (text.size() <= at + nDigits || text[at + nDigits] != ' ')
        return false;
    value = 0;
    for (size_t i = at; i < at + nDigits; ++i) {
        const char ch = text[i];
        const int n = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
        if (n < 0)
            return false;
        value = value * 16 + static_cast<unsigned long long>(n);
    }
    return true;
}

// The fields of a JOURNAL_LEFT_ALONE record at the start of rest; false when they are damaged.
bool ParseLeftAloneFields(const std::string& rest, JournalRecord& record)
{
    unsigned long long values[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t nDigits = i == 0 ? 8 : 16;
        if (!ParseHexField(rest, at, nDigits, values[i]))
            return false;
        at += nDigits + 1;
    }
    if (values[0] & ~static_cast<unsigned long long>(LEFT_ALONE_ATTRIBUTES))
        return false;
    record.dwAttributes = static_cast<DWORD>(values[0]);
    record.nCreationTime = values[1];
    record.nAccessTime = values[2];
    record.nWriteTime = values[3];
    record.path = rest.substr(LEFT_ALONE_FIELDS_SIZE);
    return true;
}

char Lower(char ch)
{
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

}  // namespace

std::string FormatJournalRecord(const JournalRecord& record)
{
    const std::string body = RecordBody(record);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lx ", Checksum(body));
    return crc + body + "\n";
}

bool ParseJournalRecord(const std::string& line, JournalRecord& record)
{
    // "xxxxxxxx O N PATH": checksum, op, backup number, path.
    if (line.size() < 13 || line[8] != ' ' || line[10] != ' ')
        return false;
    char* end = nullptr;
    const std::string crcText = line.substr(0, 8);
    const unsigned long nCrc = std::strtoul(crcText.c_str(), &end, 16);
    if (end != crcText.c_str() + 8)
        return false;
    const std::string body = line.substr(9);
    if (Checksum(body) != nCrc || !IsKnownOp(body[0]))
        return false;
    const size_t nSpace = body.find(' ', 2);
    if (nSpace == std::string::npos || nSpace == 2 || nSpace > 12)
        return false;
    for (size_t i = 2; i < nSpace; ++i) {
        if (body[i] < '0' || body[i] > '9')
            return false;
    }
    record.op = static_cast<JournalOp>(body[0]);
    record.nBackup = std::strtoul(body.c_str() + 2, nullptr, 10);
    record.path = body.substr(nSpace + 1);
    if (record.op == JOURNAL_COMPLETE)
        return record.path.empty() && record.nBackup == 0;
    if (record.op == JOURNAL_LEFT_ALONE) {
        if (record.nBackup != 0 || !ParseLeftAloneFields(body.substr(nSpace + 1), record))
            return false;
    }
    if (record.op == JOURNAL_MOVED_ASIDE ? record.nBackup == 0
                                         : record.op != JOURNAL_NEW_FILE && record.nBackup != 0)
        return false;
    // Spelled as the journal writes it: recovery makes a moved file's
    // folders anew at backslashes only, so a slash would stop it for good.
    return IsPlainRelativePath(record.path) && !IsJournalName(record.path.c_str()) &&
           NormalizeRelativePath(record.path.c_str()) == record.path;
}

bool IsPlainRelativePath(const std::string& path)
{
    if (path.empty() || path.size() >= ZIP_MAX_PATH || IsZipSeparator(path[0]))
        return false;
    for (char ch : path) {
        if (static_cast<unsigned char>(ch) < 0x20 || std::strchr("*?\"<>|", ch))
            return false;
    }
    if (!IsSafeItemPath(path.c_str()))  // no ':' and no device names
        return false;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsZipSeparator(path[i])) {
            if (!IsExactComponent(path.substr(start, i - start)))
                return false;
            start = i + 1;
        }
    }
    return true;
}

bool IsExactComponent(const std::string& part)
{
    // Windows drops trailing dots and spaces when it opens a name, so such a
    // component would reach a file of another name ("." and ".." included).
    return !part.empty() && part.back() != '.' && part.back() != ' ' && !CouldBeShortName(part);
}

bool CouldBeShortName(const std::string& part)
{
    // Every scheme that makes 8.3 aliases puts a '~' in them (Windows
    // "SCRIVE~1.INI", Wine "SCRI~LLK.INI"): such a name may reach a file or
    // folder of another long name, one made by the same package or one of
    // the updater's own, whatever file system the directory is on.
    if (part.find('~') == std::string::npos)
        return false;
    const size_t nDot = part.find('.');
    if (nDot != part.rfind('.'))
        return false;
    const size_t nBase = nDot == std::string::npos ? part.size() : nDot;
    const size_t nExtension = nDot == std::string::npos ? 0 : part.size() - nDot - 1;
    return nBase >= 1 && nBase <= 8 && nExtension <= 3 && part.find(' ') == std::string::npos;
}

std::string NormalizeRelativePath(LPCSTR pszPath)
{
    std::string out;
    for (LPCSTR p = pszPath; *p; ++p) {
        if (IsZipSeparator(*p)) {
            if (!out.empty() && out.back() != '\\')
                out += '\\';
        } else {
            out += *p;
        }
    }
    if (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

bool IsJournalName(LPCSTR pszItemName)
{
    const size_t n = std::strlen(JOURNAL_NAME_PREFIX);
    for (size_t i = 0; i < n; ++i) {
        if (Lower(pszItemName[i]) != JOURNAL_NAME_PREFIX[i])
            return false;
    }
    return true;
}

std::string JoinInstallPath(const std::string& dir, const std::string& name)
{
    return dir + "\\" + name;
}

std::string BackupPath(const std::string& installDir, unsigned long nBackup, bool bFlat)
{
    const std::string folder = JoinInstallPath(installDir, JOURNAL_BACKUP_FOLDER);
    if (bFlat)
        return JoinInstallPath(folder, std::to_string(nBackup));
    return JoinInstallPath(JoinInstallPath(folder, std::to_string(nBackup / BACKUPS_PER_FOLDER)),
                           std::to_string(nBackup));
}

std::string StagingFolder(const std::string& installDir)
{
    return JoinInstallPath(JoinInstallPath(installDir, JOURNAL_BACKUP_FOLDER), JOURNAL_STAGING_FOLDER);
}

std::string StagingPath(const std::string& installDir, unsigned long nBackup)
{
    return JoinInstallPath(StagingFolder(installDir), std::to_string(nBackup) + ".staged");
}

std::string NewStagingPath(const std::string& installDir, unsigned long n)
{
    return JoinInstallPath(StagingFolder(installDir), std::to_string(n) + ".new");
}

bool ClearBackupFolder(const std::string& installDir)
{
    const std::string folder = JoinInstallPath(installDir, JOURNAL_BACKUP_FOLDER);
    if (::GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    // Its subfolders go first, those that are empty.
    WIN32_FIND_DATAA fd;
    const HANDLE hFind = ::FindFirstFileA(JoinInstallPath(folder, "*").c_str(), &fd);
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = fd.cFileName;
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
                ::RemoveDirectoryA(JoinInstallPath(folder, name).c_str());
        } while (::FindNextFileA(hFind, &fd));
        ::FindClose(hFind);
    }
    if (::RemoveDirectoryA(folder.c_str()))
        return true;
    for (unsigned long n = 1; n < 1000; ++n) {
        const std::string aside = folder + ".old" + std::to_string(n);
        if (::GetFileAttributesA(aside.c_str()) == INVALID_FILE_ATTRIBUTES)
            return ::MoveFileA(folder.c_str(), aside.c_str()) != FALSE;
    }
    return false;
}
