// The real ScrivelInstaller.exe given a command line that it does not take:
// it ends at once with its refusal code, writes no log file, starts nothing
// (a stand-in scrivel.exe in its directory would record a start) and writes
// nothing in the directory.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/RealExeSupport.h"

namespace {

const DWORD kRefused = 2;

struct RefusedCase {
    const char* name;
    const char* arguments;  // "{dir}": the run's directory (with spaces and '%')
};

std::ostream& operator<<(std::ostream& os, const RefusedCase& c) { return os << c.name; }

constexpr RefusedCase kRefusedLines[] = {
    { "NoArgument", "--elevated-upgrade" },
    { "MissingDirectory", "--elevated-upgrade \"{dir}\\missing\"" },
    { "RelativePath", "--elevated-upgrade \"Scrivel\"" },
    { "QuoteInThePath", "--elevated-upgrade \"{dir}\\\"x\"" },
    { "SpacesAndPercentNotQuoted", "--elevated-upgrade {dir}" },
    { "ExtraArgument", "--elevated-upgrade \"{dir}\" --open-manual extra" },
    { "Unknown", "--url http://127.0.0.1:1/other.zip" },
};

class CommandLineRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CommandLineRefusalTest, EndsAtOnceStartsAndWritesNothing)
{
    char temp[MAX_PATH] = "";
    ::GetTempPathA(MAX_PATH, temp);
    char unique[MAX_PATH] = "";
    ::GetTempFileNameA(temp, "cmd", 0, unique);
    ::DeleteFileA(unique);
    ASSERT_TRUE(::CreateDirectoryA(unique, nullptr));
    const std::string dir = std::string(unique) + "\\Scrivel 100% %TEMP%";
    ASSERT_TRUE(::CreateDirectoryA(dir.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileA(BuildPath("/tests/bin/recorder.exe").c_str(), (dir + "\\scrivel.exe").c_str(), TRUE));
    const std::string record = std::string(unique) + "\\started.txt";
    ::SetEnvironmentVariableA("SCRIVEL_RECORDER_LOG", record.c_str());

    std::string arguments = GetParam().arguments;
    for (size_t pos; (pos = arguments.find("{dir}")) != std::string::npos;)
        arguments.replace(pos, 5, dir);
    const std::string exe = BuildPath("/ScrivelInstaller.exe");
    std::string line = "\"" + exe + "\" " + arguments;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(::CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi))
        << "error " << ::GetLastError();
    ::CloseHandle(pi.hThread);
    // A bound only for a program that would show its dialog instead of ending.
    const DWORD dwWait = ::WaitForSingleObject(pi.hProcess, 120000);
    if (dwWait != WAIT_OBJECT_0)
        ::TerminateProcess(pi.hProcess, 99);
    DWORD dwCode = 0;
    ::GetExitCodeProcess(pi.hProcess, &dwCode);
    ::CloseHandle(pi.hProcess);
    ::SetEnvironmentVariableA("SCRIVEL_RECORDER_LOG", nullptr);

    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), dwWait) << "it did not end by itself";
    EXPECT_EQ(kRefused, dwCode);
    EXPECT_EQ(std::vector<std::string>{ "scrivel.exe" }, Listing(dir)) << "nothing written";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(record.c_str())) << "started: " << ReadAll(record);
    // A command line is an elevated instance's, or made to look like one:
    // such a process opens nothing by name in the user's temporary folder,
    // the log there included.
    const std::string log = ReadAll(std::string(temp) + "ScrivelInstaller.log");
    EXPECT_EQ(std::string::npos, log.find("[" + arguments + "]")) << "the refused run wrote the user's log";

    ::DeleteFileA((dir + "\\scrivel.exe").c_str());
    ::RemoveDirectoryA(dir.c_str());
    ::RemoveDirectoryA(unique);
}

INSTANTIATE_TEST_SUITE_P(Lines, CommandLineRefusalTest, ::testing::ValuesIn(kRefusedLines),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
