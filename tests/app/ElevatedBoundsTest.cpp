// The real ScrivelInstaller.exe as another program of the user's could start
// it with administrator rights: it works only in a directory that holds a
// Scrivel installation and is reached through no link, and it opens no file
// by name in the user's temporary folder, where a planted link would turn
// its log into a file written with administrator rights anywhere.
//
// With the first instance's pipe, its lines reach the user's log through the
// first instance (here, this test) and only so.
//
// Links are Unix symbolic links (Wine shows them as reparse points; its
// CreateSymbolicLink makes none), made by /bin/ln, which Wine runs as it is.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/RealExeSupport.h"
#include "ui/ElevatedLogRelay.h"
#include "update/UpdateLog.h"

namespace {

const DWORD kRefused = 3;  // the directory refused

// Starts a Linux program (by its Linux path). Wine can neither wait for such
// a program nor tell its exit code: the caller waits for what it makes.
void RunUnix(const std::string& program, std::string line)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessA(LinuxToWindows(program).c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          &pi))
        return;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
}

DWORD Attributes(const std::string& linuxPath) { return ::GetFileAttributesA(LinuxToWindows(linuxPath).c_str()); }

// A symbolic link at linuxLink to linuxTarget, once it is there.
bool MakeLink(const std::string& linuxTarget, const std::string& linuxLink)
{
    RunUnix("/bin/ln", "ln -s " + linuxTarget + " " + linuxLink);
    for (int i = 0; i < 600; ++i) {
        if (Attributes(linuxLink) != INVALID_FILE_ATTRIBUTES)
            return true;
        ::Sleep(100);
    }
    return false;
}

// A copy of this process's environment with TEMP and TMP set to temp.
std::vector<char> EnvironmentWithTemp(const std::string& temp)
{
    std::vector<char> block;
    LPCH env = ::GetEnvironmentStringsA();
    for (LPCH p = env; *p; p += std::strlen(p) + 1) {
        const std::string entry = p;
        if (_strnicmp(p, "TEMP=", 5) == 0 || _strnicmp(p, "TMP=", 4) == 0)
            continue;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back('\0');
    }
    ::FreeEnvironmentStringsA(env);
    for (const char* name : { "TEMP=", "TMP=" }) {
        const std::string entry = name + temp;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back('\0');
    }
    block.push_back('\0');
    return block;
}

struct BoundsCase {
    const char* name;
    bool bInstalled;    // the directory holds scrivel.exe
    bool bThroughLink;  // its path, as given, passes through a link to it
    bool bRefused;
    bool bLogPipe;      // this process serves the pipe, as the first instance does
};

std::ostream& operator<<(std::ostream& os, const BoundsCase& c) { return os << c.name; }

constexpr BoundsCase kCases[] = {
    // Runs (and fails to download: no server): the log is the question.
    { "Installation", true, false, false, false },
    { "InstallationWithTheFirstInstancesPipe", true, false, false, true },
    { "NoInstallation", false, false, true, false },
    { "InstallationThroughALink", true, true, true, false },
};

class ElevatedBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(ElevatedBoundsTest, WorksOnlyInAnInstallationAndWritesNothingByNameInTemp)
{
    const BoundsCase& c = GetParam();
    // A folder of this run's own: what an earlier run left goes in the background.
    const std::string cases = BinaryDir() + "/tests/app/elevated-bounds";
    const std::string root = cases + "/" + c.name + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::GetTickCount());
    ::CreateDirectoryA(LinuxToWindows(cases).c_str(), nullptr);
    for (const char* sub : { "", "/real", "/real/Scrivel", "/temp" })
        ::CreateDirectoryA(LinuxToWindows(root + sub).c_str(), nullptr);
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, Attributes(root + "/real/Scrivel"));
    const std::string real = LinuxToWindows(root + "/real/Scrivel");
    if (c.bInstalled)
        WriteAll(real + "\\scrivel.exe", "MZ stand-in");
    ASSERT_TRUE(MakeLink(root + "/real", root + "/link"));
    ASSERT_TRUE(Attributes(root + "/link") & FILE_ATTRIBUTE_REPARSE_POINT) << "Wine shows a link to a folder as one";
    const std::string dir = c.bThroughLink ? LinuxToWindows(root + "/link/Scrivel") : real;

    // The user's temporary folder, with its log file a link to another file.
    const std::string temp = LinuxToWindows(root + "/temp");
    WriteAll(LinuxToWindows(root + "/target.txt"), "not the log");
    ASSERT_TRUE(MakeLink(root + "/target.txt", root + "/temp/ScrivelInstaller.log"));
    ASSERT_EQ("not the log", ReadAll(temp + "\\ScrivelInstaller.log"));
    const std::vector<std::string> installedBefore = Listing(real);

    const std::string exe = BuildPath("/ScrivelInstaller.exe");
    std::string line = "\"" + exe + "\" --elevated-upgrade \"" + dir + "\"";
    // The first instance's log, written by this process from the pipe.
    const std::string userLog = LinuxToWindows(root + "/user.log");
    SetUpdateLogPath(userLog);
    CElevatedLogRelay relay;
    if (c.bLogPipe) {
        const std::string id = relay.Start();
        ASSERT_FALSE(id.empty());
        line += " --log-pipe " + id;
    }
    std::vector<char> environment = EnvironmentWithTemp(temp);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(::CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, environment.data(), temp.c_str(),
                                 &si, &pi))
        << "error " << ::GetLastError();
    ::CloseHandle(pi.hThread);
    // A bound only for a program that would wait for input instead of ending.
    const DWORD dwWait = ::WaitForSingleObject(pi.hProcess, 180000);
    if (dwWait != WAIT_OBJECT_0)
        ::TerminateProcess(pi.hProcess, 99);
    DWORD dwCode = 0;
    ::GetExitCodeProcess(pi.hProcess, &dwCode);
    ::CloseHandle(pi.hProcess);
    relay.Finish();
    SetUpdateLogPath(std::string());

    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), dwWait) << "it did not end by itself";
    const std::string handed = ReadAll(userLog);
    if (c.bLogPipe) {
        // Its lines, whole and in order, in the user's log.
        const size_t header = handed.find("install directory: " + dir + "\r\n");
        EXPECT_NE(std::string::npos, header) << handed;
        EXPECT_NE(std::string::npos, handed.find("run ended: the package was not retrieved\r\n", header)) << handed;
    } else {
        EXPECT_EQ("", handed);
    }
    if (c.bRefused) {
        EXPECT_EQ(kRefused, dwCode);
        EXPECT_EQ(installedBefore, Listing(real)) << "nothing written in the directory";
    } else {
        EXPECT_NE(kRefused, dwCode);
    }
    EXPECT_EQ("not the log", ReadAll(LinuxToWindows(root + "/target.txt"))) << "written through the planted link";
    EXPECT_EQ(std::vector<std::string>{ "ScrivelInstaller.log" }, Listing(temp)) << "a file made in TEMP";
    RunUnix("/bin/rm", "rm -rf " + root);
}

INSTANTIATE_TEST_SUITE_P(Directories, ElevatedBoundsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.name); });

}  // namespace
