// Extracts a package the way the extraction driver does (count query, then
// GetItem and ExtractItem per item in rising order) and prints the time taken
// and the process's peak memory. With "upgrade", runs the extraction driver
// itself on TARGET_DIRECTORY\scrivel.zip instead: journal, backups of the
// files it replaces and the status texts included.
//
// Usage: extract_bench ARCHIVE TARGET_DIRECTORY [upgrade]
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <string>

#include "framework/CStatic.h"
#include "update/ExtractPackage.h"
#include "zip/ZipArchiveReader.h"

namespace {

LONG ExtractWithReader(LPCSTR archive, const std::string& target, LONG& nFailed)
{
    std::unique_ptr<ZipArchiveReader> reader = ZipArchiveReader::OpenArchive(archive);
    if (!reader) {
        std::fprintf(stderr, "cannot open %s\n", archive);
        return -1;
    }
    ZipItemInfo count = {};
    reader->GetItem(-1, &count);
    for (LONG i = 0; i < count.index; ++i) {
        ZipItemInfo info = {};
        reader->GetItem(i, &info);
        if (reader->ExtractItem(i, (target + "\\" + info.name).c_str()) != ZIPRES_OK)
            ++nFailed;
    }
    reader->Close();
    return count.index;
}

bool UpgradeWithDriver(const std::string& target)
{
    CStatic status;
    RECT rc = { 0, 0, 400, 20 };
    if (!status.CreateEx(0, "STATIC", "", WS_POPUP, rc, nullptr, 0))
        return false;
    const bool bOk = ExtractPackageInto([&] { return CString(target.c_str()); }, &status);
    status.DestroyWindow();
    return bOk;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool bUpgrade = argc == 4 && std::string(argv[3]) == "upgrade";
    if (argc != 3 && !bUpgrade) {
        std::fprintf(stderr, "usage: extract_bench ARCHIVE TARGET_DIRECTORY [upgrade]\n");
        return 2;
    }
    const std::string target = argv[2];
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);

    LONG nItems = 0;
    LONG nFailed = 0;
    if (bUpgrade) {
        nFailed = UpgradeWithDriver(target) ? 0 : 1;
    } else {
        nItems = ExtractWithReader(argv[1], target, nFailed);
        if (nItems < 0)
            return 1;
    }

    ::QueryPerformanceCounter(&end);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
    std::printf("items %ld failed %ld seconds %.3f peak_working_set_kb %lu peak_pagefile_kb %lu\n",
                static_cast<long>(nItems), static_cast<long>(nFailed),
                static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart),
                static_cast<unsigned long>(memory.PeakWorkingSetSize / 1024),
                static_cast<unsigned long>(memory.PeakPagefileUsage / 1024));
    return nFailed == 0 ? 0 : 1;
}
