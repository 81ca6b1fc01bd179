// Forces written files to the disk on threads of their own, while the
// extraction goes on with the next items: one flush after another would
// make the extraction wait for the disk once per file. Several flushes at
// a time also let the file system commit them together. A file's next step
// (putting it in place of the one it replaces) follows its flush there too,
// for several flushed files together: a step that needs the upgrade journal
// on the disk first then costs one flush of the journal for all of them,
// not one per file.
//
// With FlushAfterNames, a file takes its next step (its name) without a
// flush, and is flushed later, with the others (CNamedFileFlushes): only
// the files that a program maps when it starts, and read-only ones (which
// cannot be opened for writing again), are flushed before they take their
// names.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "framework/CConditionVariable.h"
#include "framework/CCriticalSection.h"
#include "install/NamedFileFlushes.h"
#include "zip/ZipFileFlusher.h"

class CFileFlusher : public IZipFileFlusher {
public:
    CFileFlusher();
    ~CFileFlusher() override;
    CFileFlusher(const CFileFlusher&) = delete;
    CFileFlusher& operator=(const CFileFlusher&) = delete;

    // The files handed over from now on that need no flush before their
    // names go to pLater once they have their names (closed).
    void FlushAfterNames(CNamedFileFlushes* pLater) { m_pLater = pLater; }
    // Waits while too many files are still open, then queues hFile.
    void FlushAndClose(HANDLE hFile, LPCSTR pszName, DWORD dwAttributes,
                       std::function<bool(HANDLE)> then = nullptr) override;
    // Waits until every file handed over is flushed and closed. True when
    // every flush and every close succeeded (and the threads could start).
    bool Finish();

private:
    static unsigned __stdcall WorkerThread(void* pParam);
    void Work();

    CCriticalSection m_lock;
    struct CTask {
        HANDLE hFile;
        std::function<bool(HANDLE)> then;
        std::string name;   // with bFlushLater: the name it has after then
        bool bFlushLater;
    };
    // Flushes the file (unless later), takes its next step and closes it;
    // false when one fails.
    bool Run(CTask& task);
    // Takes the next step of a flushed file (or one flushed later) and
    // closes it; false when one fails.
    bool RunNextStep(CTask& task);
    // Closes the file, whose step is taken; bDone: the steps before went well.
    bool Close(CTask& task, bool bDone);
    // Takes the next steps of the files flushed and waiting, and closes them.
    void RunWaitingSteps(std::vector<CTask>& batch);
    // nTasks taken off the queue are closed; bAllDone false when one failed.
    void Finished(DWORD nTasks, bool bAllDone);

    CNamedFileFlushes* m_pLater = nullptr;
    std::deque<CTask> m_queue;
    // Flushed files whose next steps wait to be taken together.
    std::vector<CTask> m_flushed;
    DWORD m_nBusy = 0;        // files taken off the queue and not yet closed
    bool m_bStopping = false;
    bool m_bFailed = false;
    // Woken one at a time, only when a thread waits: one file wakes one
    // thread, not all of them.
    CConditionVariable m_workQueued;
    DWORD m_nIdleThreads = 0;
    CConditionVariable m_filesClosed;
    DWORD m_nHandingOverWaiting = 0;
    std::vector<HANDLE> m_threads;
};
