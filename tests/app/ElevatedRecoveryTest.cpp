// The real ScrivelInstaller.exe as the elevated instance of a recovery: given
// a directory with an unfinished upgrade's journal, it rolls the upgrade back
// without showing anything and ends with the code that says so.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/RealExeSupport.h"
#include "install/UpgradeJournalFormat.h"
#include "ui/ElevatedExitCode.h"

namespace {

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(ElevatedRecovery, RollsBackTheUnfinishedUpgradeAndSaysSo)
{
    char temp[MAX_PATH] = "";
    ::GetTempPathA(MAX_PATH, temp);
    char unique[MAX_PATH] = "";
    ::GetTempFileNameA(temp, "rec", 0, unique);
    ::DeleteFileA(unique);
    ASSERT_TRUE(::CreateDirectoryA(unique, nullptr));
    const std::string dir = std::string(unique) + "\\Program Files 100%";
    ASSERT_TRUE(::CreateDirectoryA(dir.c_str(), nullptr));
    WriteFile(dir + "\\new.txt", "made by the cut run");
    WriteFile(dir + "\\kept.txt", "the user's");
    WriteFile(dir + "\\" + JOURNAL_FILE_NAME,
              std::string(JOURNAL_HEADER) + FormatJournalRecord({ JOURNAL_NEW_FILE, 0, "new.txt" }));

    const std::string exe = BuildPath("/ScrivelInstaller.exe");
    std::string line = "\"" + exe + "\" --elevated-recovery \"" + dir + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(::CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, temp, &si, &pi))
        << "error " << ::GetLastError();
    ::CloseHandle(pi.hThread);
    // A bound only for a program that would show a dialog instead of ending.
    const DWORD dwWait = ::WaitForSingleObject(pi.hProcess, 120000);
    if (dwWait != WAIT_OBJECT_0)
        ::TerminateProcess(pi.hProcess, 99);
    DWORD dwCode = 0;
    ::GetExitCodeProcess(pi.hProcess, &dwCode);
    ::CloseHandle(pi.hProcess);

    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), dwWait) << "it did not end by itself";
    EXPECT_EQ(static_cast<DWORD>(ELEVATED_EXIT_RECOVERED), dwCode);
    EXPECT_FALSE(Exists(dir + "\\new.txt"));
    EXPECT_FALSE(Exists(dir + "\\" + JOURNAL_FILE_NAME));
    EXPECT_TRUE(Exists(dir + "\\kept.txt"));

    ::DeleteFileA((dir + "\\kept.txt").c_str());
    ::RemoveDirectoryA(dir.c_str());
    ::RemoveDirectoryA(unique);
}

}  // namespace
