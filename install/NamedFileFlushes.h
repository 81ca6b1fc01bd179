// The extracted files that took their names before their data was forced to
// the disk: they are flushed together once every file has its name, opened
// again by that name, on several threads.
//
// A file's data need not be on the disk before it takes its name: until the
// completion mark is, a power cut rolls the upgrade back to the files kept in
// the backup, which are on the disk already. Only the mark waits for these
// flushes.
#pragma once

#include <string>

#include "framework/CCriticalSection.h"
#include "install/FrontCodedPaths.h"

// Flushes at a time: the disk commits several together.
const int FLUSH_THREADS = 4;

class CNamedFileFlushes {
public:
    // From any thread: the file at pszPath (closed, with its name) is to be flushed.
    void Add(const std::string& path);
    // Flushes every file added, on up to nThreads threads. True when each
    // could be opened for writing (waited for while another program holds
    // it) and flushed.
    bool FlushAll(int nThreads);
    size_t Count() const { return m_paths.Count(); }

private:
    static unsigned __stdcall WorkerThread(void* pParam);
    void Work();
    static bool FlushOne(const std::string& path);

    CCriticalSection m_lock;
    CFrontCodedPaths m_paths;
    bool m_bFailed = false;
};
