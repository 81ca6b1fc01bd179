#include "ui/ElevatedLogRelay.h"

#include <cstdio>
#include <vector>

#include "update/UpdateLog.h"

namespace {

const char PIPE_PREFIX[] = "\\\\.\\pipe\\ScrivelInstaller-log-";
// A line of the log is far shorter; a longer message comes in pieces.
const DWORD MESSAGE_BUFFER = 4096;

volatile LONG s_nRelays = 0;

bool IsDigits(const std::string& s)
{
    return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

// Once the writer has ended, a pending read ends at once (with its last
// message, or the broken pipe); only another program holding the writer's
// end could keep it waiting.
const DWORD FINISH_GRACE_MS = 2000;

// Waits for an overlapped call to end, or for finish (and then grace ms
// more); false when finish came first and nothing is pending any more.
bool WaitFor(HANDLE hPipe, OVERLAPPED& ov, HANDLE hFinish, DWORD dwGraceMs, DWORD& nBytes)
{
    const HANDLE events[2] = { ov.hEvent, hFinish };
    DWORD dwWait = ::WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (dwWait != WAIT_OBJECT_0 && dwGraceMs > 0)
        dwWait = ::WaitForSingleObject(ov.hEvent, dwGraceMs);
    if (dwWait != WAIT_OBJECT_0) {
        ::CancelIo(hPipe);
        ::GetOverlappedResult(hPipe, &ov, &nBytes, TRUE);
        return false;
    }
    return ::GetOverlappedResult(hPipe, &ov, &nBytes, FALSE) != FALSE || ::GetLastError() == ERROR_MORE_DATA;
}

}  // namespace

std::string ElevatedLogPipeName(const std::string& id) { return PIPE_PREFIX + id; }

bool IsElevatedLogPipeId(const std::string& id)
{
    const size_t dash = id.find('-');
    return dash != std::string::npos && IsDigits(id.substr(0, dash)) && IsDigits(id.substr(dash + 1));
}

std::string CElevatedLogRelay::Start()
{
    char id[32];
    std::snprintf(id, sizeof id, "%lu-%lu", ::GetCurrentProcessId(),
                  static_cast<unsigned long>(::InterlockedIncrement(&s_nRelays)));
    // One instance, made here first, read by this process only; no remote writer.
    m_pipe.Reset(::CreateNamedPipeA(ElevatedLogPipeName(id).c_str(),
                                    PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                    PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                    /*nMaxInstances=*/1, /*nOutBufferSize=*/0, /*nInBufferSize=*/64 * 1024,
                                    /*nDefaultTimeOut=*/0, /*lpSecurityAttributes=*/nullptr));
    if (!m_pipe.IsValid()) {
        UpdateLogError("the elevated instance's log pipe cannot be made; it logs nothing", ::GetLastError());
        return std::string();
    }
    m_finish.Attach(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!m_finish.IsValid()) {
        m_pipe.Close();
        return std::string();
    }
    m_thread = std::thread([this] { Relay(); });
    return id;
}

void CElevatedLogRelay::Relay()
{
    CKernelHandle event(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!event.IsValid())
        return;
    OVERLAPPED ov = {};
    ov.hEvent = event.Get();
    DWORD nBytes = 0;
    if (!::ConnectNamedPipe(m_pipe.Get(), &ov)) {
        const DWORD dwError = ::GetLastError();
        if (dwError == ERROR_IO_PENDING) {
            if (!WaitFor(m_pipe.Get(), ov, m_finish.Get(), /*dwGraceMs=*/0, nBytes))
                return;
        } else if (dwError != ERROR_PIPE_CONNECTED) {
            return;
        }
    }
    std::vector<char> buffer(MESSAGE_BUFFER);
    for (;;) {
        ::ResetEvent(event.Get());
        nBytes = 0;
        if (!::ReadFile(m_pipe.Get(), buffer.data(), MESSAGE_BUFFER, &nBytes, &ov)) {
            const DWORD dwError = ::GetLastError();
            if (dwError == ERROR_IO_PENDING) {
                if (!WaitFor(m_pipe.Get(), ov, m_finish.Get(), FINISH_GRACE_MS, nBytes))
                    return;
            } else if (dwError != ERROR_MORE_DATA) {
                return;  // the writer has closed its end
            }
        }
        if (nBytes > 0)
            AppendUpdateLogText(std::string(buffer.data(), nBytes));
    }
}

void CElevatedLogRelay::Finish()
{
    if (!m_thread.joinable())
        return;
    ::SetEvent(m_finish.Get());
    m_thread.join();
    m_pipe.Close();
    m_finish.Close();
}
