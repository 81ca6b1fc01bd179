// The floor under a whole-or-nothing extraction: what miniunz does (minizip's
// unzip API over the same zlib, each file given its item's time), and per
// file only what keeping the earlier release whole needs besides: a file
// that the item replaces gets a hard link in a backup folder, the new bytes
// are written in a staging folder and flushed to the disk, then renamed over
// the name through the open handle. No journal, no plan of the names, no checks of any kind: nothing
// that does the same work can take less.
//
// With FLUSH_THREADS, the flushes and renames run on that many threads
// beside the extraction (as the updater's run on four): still each rename
// after its file's flush.
//
// Usage: bare_floor ARCHIVE TARGET_DIRECTORY ASIDE_DIRECTORY [FLUSH_THREADS]
// ASIDE_DIRECTORY, on the target's volume, must hold empty folders "staging"
// and "backup".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/platform/BenchResult.h"
#include "bench/platform/StagedFiles.h"
#include "unzip.h"
// After unzip.h, which declares the file function table that it fills.
#include "iowin32.h"

namespace {

struct CZipCloser {
    void operator()(unzFile zip) const { ::unzClose(zip); }
};
using CZip = std::unique_ptr<void, CZipCloser>;

// Closes the item opened in the archive, checking its CRC-32 as miniunz does.
class CCurrentItem {
public:
    explicit CCurrentItem(unzFile zip) : m_zip(zip), m_bOpen(::unzOpenCurrentFile(zip) == UNZ_OK) {}
    CCurrentItem(const CCurrentItem&) = delete;
    CCurrentItem& operator=(const CCurrentItem&) = delete;
    ~CCurrentItem() { Close(); }
    bool IsOpen() const { return m_bOpen; }
    bool Close()
    {
        const bool bOk = !m_bOpen || ::unzCloseCurrentFile(m_zip) == UNZ_OK;
        m_bOpen = false;
        return bOk;
    }

private:
    unzFile m_zip;
    bool m_bOpen;
};

const DWORD BUFFER_SIZE = 64 * 1024;
// Under Wine a name that is not there yet costs a search through its whole
// folder, so neither folder grows with the release: a staging name is used
// again once its file has left (no more files than the slots are ever
// staged at once), and backups go 200 to a folder, as a release's files do.
const unsigned long STAGING_SLOTS = 2 * CStagedFiles::MAX_QUEUED;
const unsigned long BACKUPS_PER_FOLDER = 200;

void ToBackslashes(std::string& name)
{
    for (char& c : name) {
        if (c == '/')
            c = '\\';
    }
}

bool WriteItem(unzFile zip, HANDLE hFile, std::vector<char>& buffer)
{
    for (;;) {
        const int nRead = ::unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (nRead < 0)
            return false;
        if (nRead == 0)
            return true;
        DWORD nWritten = 0;
        if (!::WriteFile(hFile, buffer.data(), static_cast<DWORD>(nRead), &nWritten, nullptr) ||
            nWritten != static_cast<DWORD>(nRead))
            return false;
    }
}

bool SetItemTime(HANDLE hFile, uLong dosDate)
{
    FILETIME local;
    FILETIME utc;
    return ::DosDateTimeToFileTime(HIWORD(dosDate), LOWORD(dosDate), &local) &&
           ::LocalFileTimeToFileTime(&local, &utc) && ::SetFileTime(hFile, &utc, &utc, &utc);
}

bool ExtractFile(unzFile zip, const unz_file_info64& info, const std::string& target, size_t nTargetLength,
                 const std::string& staging, const std::string& backup, std::vector<char>& buffer,
                 CStagedFiles& staged)
{
    // A file of that name is kept whole under another name first.
    if (!::CreateHardLinkA(backup.c_str(), target.c_str(), nullptr) &&
        ::GetLastError() != ERROR_FILE_NOT_FOUND && ::GetLastError() != ERROR_PATH_NOT_FOUND)
        return false;
    CCurrentItem item(zip);
    if (!item.IsOpen())
        return false;
    // With the right to rename it through this handle.
    CStagedFile file(::CreateFileA(staging.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return false;
    }
    if (!WriteItem(zip, file.get(), buffer) || !item.Close() || !SetItemTime(file.get(), info.dosDate))
        return false;
    return staged.Put(CStaged{ std::move(file), staging, target, nTargetLength + 1 });
}

bool Extract(LPCSTR pszArchive, const std::string& targetDirectory, const std::string& asideDirectory,
             unsigned nFlushThreads)
{
    zlib_filefunc64_def files;
    ::fill_win32_filefunc64A(&files);
    CZip zip(::unzOpen2_64(pszArchive, &files));
    if (!zip)
        return false;
    CStagedFiles staged(nFlushThreads);
    std::vector<char> buffer(BUFFER_SIZE);
    unsigned long nItem = 0;
    unsigned long nBackupFolders = 0;
    for (int nAt = ::unzGoToFirstFile(zip.get()); nAt == UNZ_OK; nAt = ::unzGoToNextFile(zip.get()), ++nItem) {
        char name[MAX_PATH];
        unz_file_info64 info = {};
        if (::unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        std::string relative(name);
        ToBackslashes(relative);
        const std::string target = targetDirectory + "\\" + relative;
        if (!relative.empty() && relative.back() == '\\') {
            MakeParents(target, targetDirectory.size() + 1);
            continue;
        }
        const std::string backupFolder = asideDirectory + "\\backup\\" + std::to_string(nItem / BACKUPS_PER_FOLDER);
        if (nItem / BACKUPS_PER_FOLDER >= nBackupFolders) {
            ::CreateDirectoryA(backupFolder.c_str(), nullptr);
            nBackupFolders = nItem / BACKUPS_PER_FOLDER + 1;
        }
        if (!ExtractFile(zip.get(), info, target, targetDirectory.size(),
                         asideDirectory + "\\staging\\" + std::to_string(nItem % STAGING_SLOTS),
                         backupFolder + "\\" + std::to_string(nItem % BACKUPS_PER_FOLDER), buffer, staged)) {
            std::fprintf(stderr, "item %lu (%s) failed\n", nItem, name);
            return false;
        }
    }
    return staged.Finish();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: bare_floor ARCHIVE TARGET_DIRECTORY ASIDE_DIRECTORY [FLUSH_THREADS]\n");
        return 2;
    }
    const unsigned nFlushThreads = argc == 5 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 0;
    CBenchClock clock;
    const bool bOk = Extract(argv[1], argv[2], argv[3], nFlushThreads);
    PrintBenchResult(bOk, clock.Seconds());
    return bOk ? 0 : 1;
}
