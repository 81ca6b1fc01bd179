// Extracts a package the way the extraction driver does (count query, then
// GetItem and ExtractItem per item in rising order) and prints the time taken
// and the process's peak memory.
//
// Usage: extract_bench ARCHIVE TARGET_DIRECTORY
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <string>

#include "zip/ZipArchiveReader.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: extract_bench ARCHIVE TARGET_DIRECTORY\n");
        return 2;
    }
    const std::string target = argv[2];
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);

    std::unique_ptr<ZipArchiveReader> reader = ZipArchiveReader::OpenArchive(argv[1]);
    if (!reader) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    ZipItemInfo count = {};
    reader->GetItem(-1, &count);
    LONG nFailed = 0;
    for (LONG i = 0; i < count.index; ++i) {
        ZipItemInfo info = {};
        reader->GetItem(i, &info);
        if (reader->ExtractItem(i, (target + "\\" + info.name).c_str()) != ZIPRES_OK)
            ++nFailed;
    }
    reader->Close();
    reader.reset();

    ::QueryPerformanceCounter(&end);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
    std::printf("items %ld failed %ld seconds %.3f peak_working_set_kb %lu peak_pagefile_kb %lu\n",
                static_cast<long>(count.index), static_cast<long>(nFailed),
                static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart),
                static_cast<unsigned long>(memory.PeakWorkingSetSize / 1024),
                static_cast<unsigned long>(memory.PeakPagefileUsage / 1024));
    return nFailed == 0 ? 0 : 1;
}
