// The program that this process has just started, given the machine for its
// start: work that would compete with it (thousands of files flushed, each a
// call into the system) waits until it is ready for input.
#pragma once

#include <windows.h>

enum class CStartedProgram {
    NotFound,  // no running program of that name that this process started
    Ready,     // it waits for input, or has ended
    GaveUp,    // still starting after the longest wait
    Stopped,   // *pStop was set meanwhile
};

// Waits until the program named pszImageName (its file name, "scrivel.exe")
// that this process started is ready for input or has ended, for at most
// dwMaxMs, and no longer once *pStop is non-zero.
CStartedProgram WaitForStartedProgram(LPCSTR pszImageName, DWORD dwMaxMs, const volatile LONG* pStop);
