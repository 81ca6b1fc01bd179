// Stands in for the shell while an object lives: ShellExecuteA records what
// would have been opened and opens nothing; ShellExecuteExA records its verb,
// file and parameters and, instead of the program, starts a process of the
// test's own that ends with the exit code the test asks for (or fails with
// the error it asks for, as when the user says No at the elevation prompt).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class CImportPatch;

struct CShellRun {
    std::string verb;
    std::string file;
    std::string parameters;
};

class CShellRecorder {
public:
    CShellRecorder();
    ~CShellRecorder();
    CShellRecorder(const CShellRecorder&) = delete;
    CShellRecorder& operator=(const CShellRecorder&) = delete;

    // What the next ShellExecuteExA does: fail with dwError when it is not 0,
    // else give a process that ends with dwExitCode.
    void NextElevated(DWORD dwError, DWORD dwExitCode);
    // The next elevated process is made suspended: it ends only after
    // ReleaseElevated, so the test sees the first instance while it waits.
    void HoldElevated();
    void ReleaseElevated();

    const std::vector<CShellRun>& Opened() const;    // ShellExecuteA
    const std::vector<CShellRun>& Elevated() const;  // ShellExecuteExA

private:
    std::vector<std::unique_ptr<CImportPatch>> m_patches;
};
