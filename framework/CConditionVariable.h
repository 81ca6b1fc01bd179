// A condition variable for threads that share a CCriticalSection. Waiting
// and waking cost no call into the Wine server (an event does, each time it
// is set, reset or waited on).
#pragma once

#include <windows.h>

#include "framework/CCriticalSection.h"

class CConditionVariable {
public:
    CConditionVariable() { ::InitializeConditionVariable(&m_cv); }
    CConditionVariable(const CConditionVariable&) = delete;
    CConditionVariable& operator=(const CConditionVariable&) = delete;

    // Leaves cs (held by the caller), waits for a wake, and takes cs again.
    // May return without a wake: the caller checks its condition in a loop.
    void Wait(CCriticalSection& cs) { ::SleepConditionVariableCS(&m_cv, cs.Native(), INFINITE); }
    // As Wait, for at most dwMilliseconds.
    void Wait(CCriticalSection& cs, DWORD dwMilliseconds)
    {
        ::SleepConditionVariableCS(&m_cv, cs.Native(), dwMilliseconds);
    }
    void WakeOne() { ::WakeConditionVariable(&m_cv); }
    void WakeAll() { ::WakeAllConditionVariable(&m_cv); }

private:
    CONDITION_VARIABLE m_cv;
};
