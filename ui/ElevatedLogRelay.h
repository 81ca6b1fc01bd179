// The log lines of an elevated instance, written by this (the user's)
// process: the elevated one opens nothing by name in the user's folders (see
// SetUpdateLogPipe), so it hands its lines to a pipe that this process
// serves, and a thread of ours appends each to the user's log.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

#include "framework/CKernelHandle.h"
#include "zip/ScopedFileHandle.h"

// The pipe's full name for the id on the command line ("PID-N").
std::string ElevatedLogPipeName(const std::string& id);
// An id as FormatElevatedCommandLine writes it: two decimal numbers and a dash.
bool IsElevatedLogPipeId(const std::string& id);

class CElevatedLogRelay {
public:
    CElevatedLogRelay() = default;
    ~CElevatedLogRelay() { Finish(); }
    CElevatedLogRelay(const CElevatedLogRelay&) = delete;
    CElevatedLogRelay& operator=(const CElevatedLogRelay&) = delete;

    // Makes the pipe and starts the thread; the id for the command line. An
    // empty id when the pipe cannot be made: the elevated instance then logs
    // nothing.
    std::string Start();
    // After the elevated instance has ended: the lines it sent are in the
    // log, the thread has ended and the pipe is gone. Bounded whoever holds
    // the pipe's other end: a read still waiting is given up after a grace.
    void Finish();

private:
    void Relay();

    CScopedFileHandle m_pipe;
    CKernelHandle m_finish;  // set by Finish: read what has come, then end
    std::thread m_thread;
};
