// The updater's log: %TEMP%\ScrivelInstaller.log, one line per event, each run
// appended after a header (or a pipe to the process that writes it). Writing
// it never fails anything: a log that cannot be written is skipped. Safe to
// call from any thread.
#pragma once

#include <windows.h>

#include <string>

// Past this size the log moves to ScrivelInstaller.log.old (replacing it).
const DWORD UPDATE_LOG_MAX_SIZE = 1u << 20;

// The log file's path; by default in the user's temporary folder.
std::string UpdateLogPath();
void SetUpdateLogPath(const std::string& path);

// From now on the lines go to the named pipe pipeName (one message a line)
// and never to a file: a process with administrator rights opens nothing by
// name in the user's folders, so its lines are handed to the user's own
// process, which writes them (see AppendUpdateLogText). With an empty name,
// or a pipe that cannot be opened, the lines are dropped.
void SetUpdateLogPipe(const std::string& pipeName);
// Text that is whole lines already (another process's), appended as it is.
void AppendUpdateLogText(const std::string& text);

// The header of a run: time, the updater's version, install directory and URL.
void UpdateLogStartRun(LPCSTR pszInstallDir, LPCSTR pszUrl);
// One line, printf-style; the time goes in front.
void UpdateLog(LPCSTR pszFormat, ...) __attribute__((format(printf, 1, 2)));
// "what: Win32 error N: system text".
void UpdateLogError(LPCSTR pszWhat, DWORD dwError);
// The system's text of a Win32 error, without its line break.
std::string Win32ErrorText(DWORD dwError);

// A step of the work: logs its start, and its result with how long it took.
class CLoggedStep {
public:
    explicit CLoggedStep(LPCSTR pszName);
    ~CLoggedStep();
    CLoggedStep(const CLoggedStep&) = delete;
    CLoggedStep& operator=(const CLoggedStep&) = delete;

    // The step's result; a step that ends without one is logged as broken off.
    bool Done(bool bSucceeded);
    // A step that ends neither done nor failed: pszHow says how.
    void Ended(LPCSTR pszHow);

private:
    std::string m_name;
    ULONGLONG m_nStart;
    bool m_bDone = false;
};
