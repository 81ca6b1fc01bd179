#include "install/FileFlusher.h"

#include <process.h>

#include "install/ProgramImage.h"

namespace {
// Files written and not yet closed: enough to keep the flushes going, few
// enough for any process's handle table.
const size_t MAX_WAITING_FILES = 256;
// Flushed files whose next steps are taken together: the journal flush that
// the first of them needs covers the records of the others.
const size_t NEXT_STEP_BATCH = 32;
}  // namespace

CFileFlusher::CFileFlusher()
{
    for (int i = 0; i < FLUSH_THREADS; ++i) {
        const uintptr_t h = ::_beginthreadex(nullptr, /*stack_size=*/64 * 1024, &WorkerThread, this, 0, nullptr);
        if (h == 0)
            break;
        m_threads.push_back(reinterpret_cast<HANDLE>(h));
    }
    if (m_threads.empty())
        m_bFailed = true;
}

CFileFlusher::~CFileFlusher()
{
    Finish();
}

unsigned __stdcall CFileFlusher::WorkerThread(void* pParam)
{
    static_cast<CFileFlusher*>(pParam)->Work();
    return 0;
}

void CFileFlusher::Work()
{
    for (;;) {
        CTask task{ INVALID_HANDLE_VALUE, nullptr, std::string(), false };
        std::vector<CTask> batch;
        bool bEnd = false;
        {
            CSingleLock lock(m_lock);
            while (m_queue.empty() && !m_bStopping) {
                ++m_nIdleThreads;
                m_workQueued.Wait(m_lock);
                --m_nIdleThreads;
            }
            if (m_queue.empty()) {
                // The next steps of the files that still wait, on whichever
                // thread ends last.
                batch.swap(m_flushed);
                bEnd = true;
            } else {
                task = std::move(m_queue.front());
                m_queue.pop_front();
                ++m_nBusy;
            }
        }
        if (bEnd) {
            RunWaitingSteps(batch);
            return;
        }
        if (!task.then) {
            Finished(1, Run(task));
            continue;
        }
        // A file that is not on the disk never replaces another, unless it is
        // flushed before the completion mark.
        if (!task.bFlushLater && ::FlushFileBuffers(task.hFile) == FALSE) {
            ::CloseHandle(task.hFile);
            Finished(1, false);
            continue;
        }
        {
            CSingleLock lock(m_lock);
            m_flushed.push_back(std::move(task));
            if (m_flushed.size() >= NEXT_STEP_BATCH || (m_bStopping && m_queue.empty()))
                batch.swap(m_flushed);
        }
        RunWaitingSteps(batch);
    }
}

void CFileFlusher::RunWaitingSteps(std::vector<CTask>& batch)
{
    if (batch.empty())
        return;
    bool bAllDone = true;
    for (CTask& waiting : batch)
        bAllDone = RunNextStep(waiting) && bAllDone;
    Finished(static_cast<DWORD>(batch.size()), bAllDone);
}

void CFileFlusher::Finished(DWORD nTasks, bool bAllDone)
{
    CSingleLock lock(m_lock);
    m_nBusy -= nTasks;
    if (!bAllDone)
        m_bFailed = true;
    if (m_nHandingOverWaiting > 0)
        m_filesClosed.WakeAll();
}

bool CFileFlusher::Run(CTask& task)
{
    // A file that is not on the disk never replaces another, unless it is
    // flushed before the completion mark.
    const bool bFlushed = task.bFlushLater || ::FlushFileBuffers(task.hFile) != FALSE;
    const bool bDone = bFlushed && (!task.then || task.then(task.hFile));
    return Close(task, bDone);
}

bool CFileFlusher::RunNextStep(CTask& task)
{
    return Close(task, task.then(task.hFile));
}

bool CFileFlusher::Close(CTask& task, bool bDone)
{
    const bool bClosed = ::CloseHandle(task.hFile) != FALSE;
    if (bClosed && bDone && task.bFlushLater)
        m_pLater->Add(task.name);
    return bClosed && bDone;
}

void CFileFlusher::FlushAndClose(HANDLE hFile, LPCSTR pszName, DWORD dwAttributes, std::function<bool(HANDLE)> then)
{
    // A program's code is mapped when it starts, and then cannot be opened
    // for writing; nor can a read-only file: both are on the disk before
    // they take their names.
    const bool bFlushLater =
        m_pLater && !(dwAttributes & FILE_ATTRIBUTE_READONLY) && !IsProgramImage(pszName);
    CTask task{ hFile, std::move(then), bFlushLater ? std::string(pszName) : std::string(), bFlushLater };
    if (m_threads.empty()) {  // no thread to do it: done here, at once
        if (!Run(task))
            m_bFailed = true;
        return;
    }
    CSingleLock lock(m_lock);
    while (m_queue.size() + m_nBusy >= MAX_WAITING_FILES) {
        ++m_nHandingOverWaiting;
        m_filesClosed.Wait(m_lock);
        --m_nHandingOverWaiting;
    }
    m_queue.push_back(std::move(task));
    if (m_nIdleThreads > 0)
        m_workQueued.WakeOne();
}

bool CFileFlusher::Finish()
{
    if (!m_threads.empty()) {
        {
            CSingleLock lock(m_lock);
            m_bStopping = true;
            m_workQueued.WakeAll();
        }
        ::WaitForMultipleObjects(static_cast<DWORD>(m_threads.size()), m_threads.data(), TRUE, INFINITE);
        for (HANDLE h : m_threads)
            ::CloseHandle(h);
        m_threads.clear();
    }
    CSingleLock lock(m_lock);
    return !m_bFailed;
}
