#include "install/NamedFileFlushes.h"

#include <windows.h>

#include <process.h>

#include <vector>

#include "update/UpdateLog.h"
#include "zip/FileInUseRetry.h"
#include "zip/ScopedFileHandle.h"

void CNamedFileFlushes::Add(const std::string& path)
{
    CSingleLock lock(m_lock);
    m_paths.Add(path);
}

bool CNamedFileFlushes::FlushOne(const std::string& path)
{
    // Any handle that may write the file flushes all of its data, whichever
    // handle wrote it. Shared every way: a program that has the file open
    // (the one just started, say) keeps it open.
    CScopedFileHandle file;
    const bool bOpened = RetryWhileInUse(path.c_str(), [&] {
        file.Reset(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 /*hTemplateFile=*/nullptr));
        return file.IsValid();
    });
    if (bOpened && ::FlushFileBuffers(file.Get()) && file.Close())
        return true;
    UpdateLogError(("flushing \"" + path + "\"").c_str(), ::GetLastError());
    return false;
}

unsigned __stdcall CNamedFileFlushes::WorkerThread(void* pParam)
{
    static_cast<CNamedFileFlushes*>(pParam)->Work();
    return 0;
}

void CNamedFileFlushes::Work()
{
    for (;;) {
        std::string path;
        {
            CSingleLock lock(m_lock);
            if (m_bFailed || !m_paths.TakeNext(path))
                return;  // after a failure the mark is not written: the rest need not wait
        }
        if (!FlushOne(path)) {
            CSingleLock lock(m_lock);
            m_bFailed = true;
        }
    }
}

bool CNamedFileFlushes::FlushAll(int nThreads)
{
    std::vector<HANDLE> threads;
    for (int i = 1; i < nThreads && static_cast<size_t>(i) < m_paths.Count(); ++i) {
        const uintptr_t h = ::_beginthreadex(nullptr, /*stack_size=*/64 * 1024, &WorkerThread, this, 0, nullptr);
        if (h == 0)
            break;
        threads.push_back(reinterpret_cast<HANDLE>(h));
    }
    Work();  // this thread too; alone, when no thread could start
    if (!threads.empty())
        ::WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE h : threads)
        ::CloseHandle(h);
    CSingleLock lock(m_lock);
    m_paths.Clear();
    return !m_bFailed;
}
