// The flusher that closes (and flushes, and puts in place) the extracted
// files beside the extraction: more files than it keeps open at a time must
// all pass through it, each step taken once, every handle closed, and one
// failed step must fail the whole.
#include <gtest/gtest.h>

#include <process.h>

#include <string>

#include "install/FileFlusher.h"
#include "install/NamedFileFlushes.h"
#include "zip/ZipTestSupport.h"

namespace {

struct FlusherCase {
    const char* what;
    bool bFlushAfterNames;
    int nFailingStep;  // the file whose step fails, or -1
};

// More than the flusher keeps open at once: the hand-over waits for it.
const int FILE_COUNT = 700;

std::string FileName(const std::string& dir, int i)
{
    // Every seventh a program's library: flushed before its step, also after names.
    return dir + "\\f" + std::to_string(i) + (i % 7 == 0 ? ".dll" : ".txt");
}

TEST(FileFlusherTest, EveryFileHandedOverIsStepped_Closed_AndCountedOnce)
{
    const FlusherCase cases[] = {
        { "flushed before the steps", false, -1 },
        { "flushed after the names", true, -1 },
        { "one step fails", true, 346 },
    };
    for (const FlusherCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = ScratchDirectory();
        CNamedFileFlushes later;
        volatile LONG nSteps = 0;
        bool bFinished = false;
        {
            CFileFlusher flusher;
            if (c.bFlushAfterNames)
                flusher.FlushAfterNames(&later);
            for (int i = 0; i < FILE_COUNT; ++i) {
                const std::string name = FileName(dir, i);
                const HANDLE h = ::CreateFileA(name.c_str(), GENERIC_WRITE, /*dwShareMode=*/0, nullptr, CREATE_NEW,
                                               FILE_ATTRIBUTE_NORMAL, nullptr);
                ASSERT_NE(INVALID_HANDLE_VALUE, h) << name;
                DWORD nWritten = 0;
                ASSERT_TRUE(::WriteFile(h, name.data(), static_cast<DWORD>(name.size()), &nWritten, nullptr));
                // Every other file has a step after its flush.
                std::function<bool(HANDLE)> then;
                if (i % 2 == 0)
                    then = [&nSteps, i, &c](HANDLE) { ::InterlockedIncrement(&nSteps); return i != c.nFailingStep; };
                flusher.FlushAndClose(h, name.c_str(), FILE_ATTRIBUTE_NORMAL, std::move(then));
            }
            bFinished = flusher.Finish();
        }
        EXPECT_EQ(c.nFailingStep < 0, bFinished);
        EXPECT_EQ(FILE_COUNT / 2, nSteps);
        // Only the files that are no program's code are left to flush after their names.
        int nLater = 0;
        for (int i = 0; i < FILE_COUNT; ++i)
            nLater += (i % 7 != 0 && i != c.nFailingStep) ? 1 : 0;
        EXPECT_EQ(c.bFlushAfterNames ? static_cast<size_t>(nLater) : 0u, later.Count());
        // Every handle is closed: each file opens again without sharing.
        for (int i = 0; i < FILE_COUNT; ++i) {
            const std::string name = FileName(dir, i);
            const HANDLE h = ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, h) << name << " is still open";
            ::CloseHandle(h);
        }
        if (c.bFlushAfterNames) {
            EXPECT_TRUE(later.FlushAll(FLUSH_THREADS));
        }
    }
}

struct StallingSteps {
    HANDLE hGate = ::CreateEventA(nullptr, /*bManualReset=*/TRUE, FALSE, nullptr);
    volatile LONG nHandingOver = -1;  // the file the test is handing over
    LONG nLast = 0;                   // the last file it hands over
    ~StallingSteps() { ::CloseHandle(hGate); }
};

// Opens the gate once the hand-over has stopped moving (it waits for room),
// or has reached the last file. A machine so slow that the hand-over seems
// to stop before it waits gets the gate opened sooner: the test passes then
// too, only testing less.
unsigned __stdcall OpenGateOnceStuck(void* pParam)
{
    StallingSteps& steps = *static_cast<StallingSteps*>(pParam);
    for (;;) {
        const LONG nBefore = steps.nHandingOver;
        ::Sleep(300);
        if (steps.nHandingOver == nBefore || steps.nHandingOver >= steps.nLast)
            break;
    }
    ::SetEvent(steps.hGate);
    return 0;
}

TEST(FileFlusherTest, AHandOverThatWaitsForRoomGoesOnOnceFilesClose)
{
    // Every step waits at a gate: the threads stop at their first steps, and
    // the files handed over after them fill the flusher until it takes no
    // more. The gate opens once the hand-over waits.
    const std::string dir = ScratchDirectory();
    StallingSteps steps;
    const int nFiles = 600;
    steps.nLast = nFiles - 1;
    const uintptr_t opener = ::_beginthreadex(nullptr, 0, &OpenGateOnceStuck, &steps, 0, nullptr);
    ASSERT_NE(0u, opener);
    volatile LONG nSteps = 0;
    CFileFlusher flusher;
    for (int i = 0; i < nFiles; ++i) {
        const std::string name = FileName(dir, i);
        const HANDLE h = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << name;
        ::InterlockedExchange(&steps.nHandingOver, i);
        flusher.FlushAndClose(h, name.c_str(), FILE_ATTRIBUTE_NORMAL, [&steps, &nSteps](HANDLE) {
            ::WaitForSingleObject(steps.hGate, INFINITE);
            ::InterlockedIncrement(&nSteps);
            return true;
        });
    }
    EXPECT_TRUE(flusher.Finish());
    EXPECT_EQ(nFiles, nSteps);
    ::WaitForSingleObject(reinterpret_cast<HANDLE>(opener), INFINITE);
    ::CloseHandle(reinterpret_cast<HANDLE>(opener));
}

}  // namespace
