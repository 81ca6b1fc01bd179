// The one result line every platform benchmark program prints, timed inside
// the program so that Wine's start-up stays outside the measurement:
//   bench-result ok|failed seconds S peak_working_set_kb K
#pragma once

#include <windows.h>

#include <psapi.h>

#include <cstdio>

class CBenchClock {
public:
    CBenchClock()
    {
        ::QueryPerformanceFrequency(&m_frequency);
        ::QueryPerformanceCounter(&m_start);
    }
    double Seconds() const
    {
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart - m_start.QuadPart) / static_cast<double>(m_frequency.QuadPart);
    }

private:
    LARGE_INTEGER m_frequency;
    LARGE_INTEGER m_start;
};

// Handles what the windows made so far have queued (their first paint above
// all), as a dialog that the user has been looking at has done long before.
inline void SettleWindows()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageA(&msg);
}

inline void PrintBenchResult(bool bOk, double seconds)
{
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
    std::printf("bench-result %s seconds %.6f peak_working_set_kb %lu\n", bOk ? "ok" : "failed", seconds,
                static_cast<unsigned long>(memory.PeakWorkingSetSize / 1024));
    std::fflush(stdout);
}
