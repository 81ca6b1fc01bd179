/*
 * Formats log lines and appends them to a file or sends them to a pipe. UpdateLog and the
 * functions built on it, CLoggedStep among them, end in WriteLine, which holds one lock while it
 * picks the target and writes. The file is opened anew for each line and moved aside when it would
 * grow too large. Once a pipe has been set, the file is not used again in this process, even if
 * the pipe breaks.
 */
#include "update/UpdateLog.h"

#include <cstdarg>
#include <cstdio>

#include "framework/CCriticalSection.h"
#include "zip/ScopedFileHandle.h"

namespace {

const char LOG_FILE_NAME[] = "ScrivelInstaller.log";
const char UPDATER_VERSION[] = "1.0.0.1";

CCriticalSection& LogLock()
{
    // Created at the first call, so logging also works while other files' static objects are still
    // being constructed.
    static CCriticalSection cs;
    return cs;
}

std::string& LogPathSetting()
{
    static std::string path;
    return path;
}

// Where the lines go instead of the file, once SetUpdateLogPipe was called:
// the pipe's handle, or none (the lines are dropped).
struct CLogPipe {
    // Set once and not cleared, apart from the handle's own state: true with no valid handle means
    // that lines are dropped.
    bool bInUse = false;
    CScopedFileHandle pipe;
};

CLogPipe& LogPipe()
{
    static CLogPipe pipe;
    return pipe;
}

ULONGLONG NowMs()
{
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    // FILETIME counts units of 100 ns, so 10000 of them make a millisecond.
    return ((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000;
}

std::string TimePrefix()
{
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, ::GetCurrentProcessId());
    return text;
}

HANDLE OpenForAppend(const std::string& path)
{
    // With FILE_APPEND_DATA alone, each write goes to the file's current end, so several processes
    // can log without overwriting each other. Sharing deletion lets one of them rename the file
    // while another has it open.
    return ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         /*lpSecurityAttributes=*/nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         /*hTemplateFile=*/nullptr);
}

void WriteLine(const std::string& line)
{
    CSingleLock lock(LogLock());
    if (LogPipe().bInUse) {
        // A failed write closes the pipe, so later lines stop here without another attempt.
        if (LogPipe().pipe.IsValid()) {
            DWORD nWritten = 0;
            // One message a line: the reader appends each whole.
            if (!::WriteFile(LogPipe().pipe.Get(), line.data(), static_cast<DWORD>(line.size()), &nWritten, nullptr))
                LogPipe().pipe.Close();
        }
        return;
    }
    const std::string path = UpdateLogPath();
    if (path.empty())
        return;
    CScopedFileHandle file(OpenForAppend(path));
    if (!file.IsValid())
        return;
    const DWORD nSize = ::GetFileSize(file.Get(), nullptr);
    // The line about to be written counts too: at 1048500 bytes, a line of 100 would make 1048600,
    // over the limit of 1048576, so the file moves first.
    if (nSize != INVALID_FILE_SIZE && nSize + line.size() > UPDATE_LOG_MAX_SIZE) {
        file.Close();
        ::MoveFileExA(path.c_str(), (path + ".old").c_str(), MOVEFILE_REPLACE_EXISTING);
        // A handle follows its file through a rename, so the path is opened again to start a new
        // file. If the move failed, this opens the old file and the line is still appended.
        file.Reset(OpenForAppend(path));
        if (!file.IsValid())
            return;
    }
    DWORD nWritten = 0;
    ::WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &nWritten, nullptr);
}

}  // namespace

std::string UpdateLogPath()
{
    if (!LogPathSetting().empty())
        return LogPathSetting();
    char dir[MAX_PATH + 1];
    const DWORD n = ::GetTempPathA(sizeof dir, dir);
    // When the buffer is too small, GetTempPathA returns the size it needs, so a large n means
    // that dir holds no path. WriteLine skips the line on an empty result.
    if (n == 0 || n >= sizeof dir)
        return std::string();
    return std::string(dir) + LOG_FILE_NAME;
}

void SetUpdateLogPath(const std::string& path)
{
    CSingleLock lock(LogLock());
    LogPathSetting() = path;
}

void SetUpdateLogPipe(const std::string& pipeName)
{
    CSingleLock lock(LogLock());
    CLogPipe& pipe = LogPipe();
    pipe.bInUse = true;
    // An earlier pipe is given up even when the new name is empty or cannot be opened.
    pipe.pipe.Close();
    if (pipeName.empty())
        return;
    // Identification only: whoever serves the pipe learns who writes, and
    // cannot act with the writer's rights.
    pipe.pipe.Reset(::CreateFileA(pipeName.c_str(), GENERIC_WRITE, /*dwShareMode=*/0,
                                  /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                                  SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, /*hTemplateFile=*/nullptr));
    if (pipe.pipe.IsValid()) {
        DWORD dwMode = PIPE_READMODE_MESSAGE;
        ::SetNamedPipeHandleState(pipe.pipe.Get(), &dwMode, nullptr, nullptr);
    }
}

void AppendUpdateLogText(const std::string& text)
{
    WriteLine(text);
}

void UpdateLogStartRun(LPCSTR pszInstallDir, LPCSTR pszUrl)
{
    // Goes straight to WriteLine so that the blank line between runs carries no time.
    WriteLine("\r\n");
    UpdateLog("==== ScrivelInstaller %s", UPDATER_VERSION);
    UpdateLog("install directory: %s", pszInstallDir);
    UpdateLog("package URL: %s", pszUrl);
}

void UpdateLog(LPCSTR pszFormat, ...)
{
    char text[1024];
    va_list args;
    va_start(args, pszFormat);
    // Cuts a message at 1023 characters. The line break is added afterwards, so a cut message
    // still ends its line.
    std::vsnprintf(text, sizeof text, pszFormat, args);
    va_end(args);
    WriteLine(TimePrefix() + text + "\r\n");
}

std::string Win32ErrorText(DWORD dwError)
{
    char text[512] = {};
    // Without IGNORE_INSERTS, a system text with placeholders such as %1 would look for arguments
    // that are not passed.
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError,
                                     /*dwLanguageId=*/0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s.empty() ? "no system text" : s;
}

void UpdateLogError(LPCSTR pszWhat, DWORD dwError)
{
    UpdateLog("%s: Win32 error %lu: %s", pszWhat, dwError, Win32ErrorText(dwError).c_str());
}

CLoggedStep::CLoggedStep(LPCSTR pszName) : m_name(pszName), m_nStart(NowMs())
{
    UpdateLog("%s ...", m_name.c_str());
}

CLoggedStep::~CLoggedStep()
{
    // Reached with m_bDone false when the scope is left by an early return or an exception before
    // Done or Ended.
    if (!m_bDone)
        UpdateLog("%s: broken off after %llu ms", m_name.c_str(), NowMs() - m_nStart);
}

void CLoggedStep::Ended(LPCSTR pszHow)
{
    m_bDone = true;
    UpdateLog("%s: %s after %llu ms", m_name.c_str(), pszHow, NowMs() - m_nStart);
}

bool CLoggedStep::Done(bool bSucceeded)
{
    m_bDone = true;
    UpdateLog("%s: %s in %llu ms", m_name.c_str(), bSucceeded ? "done" : "FAILED", NowMs() - m_nStart);
    // Hands the result back so that a caller can log and return it in one statement.
    return bSucceeded;
}
