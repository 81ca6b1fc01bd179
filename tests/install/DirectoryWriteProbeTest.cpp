// Whether a directory can be written, as Windows answers a probe file made
// and removed there, and an installed file opened for writing. The suite runs as root under Wine (no UAC), so a refusal
// comes from a patched CreateFileA.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

#include "controls/ImportPatch.h"
#include "install/DirectoryWriteProbe.h"
#include "zip/ZipTestSupport.h"

namespace {

void* g_pCreateFile = nullptr;
DWORD g_dwRefusal = 0;

const char* g_pszRefused = DIRECTORY_PROBE_PREFIX;  // the name whose opens for writing are refused

HANDLE WINAPI RefusingCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                                 DWORD flags, HANDLE templ)
{
    if (g_dwRefusal && std::string(name).find(g_pszRefused) != std::string::npos &&
        (access & (GENERIC_WRITE | FILE_WRITE_DATA | DELETE))) {
        ::SetLastError(g_dwRefusal);
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<decltype(&RefusingCreateFile)>(g_pCreateFile)(name, access, share, sa, disposition, flags,
                                                                          templ);
}

struct ProbeCase {
    const char* name;
    const char* sub;      // below the scratch directory; "" for itself
    DWORD dwRefusal;      // what the patched CreateFileA answers with
    const char* refused;  // for opens of this name
    DirectoryWriteAccess expected;
};

std::ostream& operator<<(std::ostream& os, const ProbeCase& c) { return os << c.name; }

constexpr ProbeCase kProbes[] = {
    { "Writable", "", 0, DIRECTORY_PROBE_PREFIX, DIRECTORY_WRITABLE },
    { "AccessDenied", "", ERROR_ACCESS_DENIED, DIRECTORY_PROBE_PREFIX, DIRECTORY_ACCESS_DENIED },
    { "OtherErrorFailsAsToday", "", ERROR_WRITE_PROTECT, DIRECTORY_PROBE_PREFIX, DIRECTORY_WRITE_FAILED },
    { "Missing", "\\missing", 0, DIRECTORY_PROBE_PREFIX, DIRECTORY_WRITE_FAILED },
    { "AFile", "\\file.txt", 0, DIRECTORY_PROBE_PREFIX, DIRECTORY_WRITE_FAILED },
    // New files may be made, the administrator's may not be replaced.
    { "InstalledFileRefused", "", ERROR_ACCESS_DENIED, "scrivel.exe", DIRECTORY_ACCESS_DENIED },
    // Held by another program: no question of rights; the upgrade deals with it.
    { "InstalledFileBusy", "", ERROR_SHARING_VIOLATION, "scrivel.exe", DIRECTORY_WRITABLE },
};

class DirectoryWriteProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(DirectoryWriteProbeTest, TakesWindowsAnswerAndLeavesNothing)
{
    const ProbeCase& c = GetParam();
    const std::string dir = ScratchDirectory();
    const std::string file = dir + "\\file.txt";
    const HANDLE h = ::CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    ::CloseHandle(h);
    const std::string installed = dir + "\\scrivel.exe";
    WriteWholeFile(installed, "MZ installed");
    WIN32_FILE_ATTRIBUTE_DATA before = {};
    ASSERT_TRUE(::GetFileAttributesExA(installed.c_str(), GetFileExInfoStandard, &before));

    DWORD dwError = 0;
    DirectoryWriteAccess access;
    {
        CImportPatch patch("kernel32.dll", "CreateFileA", reinterpret_cast<void*>(&RefusingCreateFile));
        ASSERT_LT(0u, patch.Count());
        g_pCreateFile = patch.Original();
        g_dwRefusal = c.dwRefusal;
        g_pszRefused = c.refused;
        access = ProbeDirectoryWrite(dir + c.sub, &dwError);
        g_dwRefusal = 0;
    }
    EXPECT_EQ(c.expected, access) << "error " << dwError;
    if (c.dwRefusal && c.expected != DIRECTORY_WRITABLE) {
        EXPECT_EQ(c.dwRefusal, dwError);
    }
    // The installed file is opened, never changed.
    EXPECT_EQ("MZ installed", ReadWholeFile(installed));
    WIN32_FILE_ATTRIBUTE_DATA after = {};
    ASSERT_TRUE(::GetFileAttributesExA(installed.c_str(), GetFileExInfoStandard, &after));
    EXPECT_EQ(0, ::CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime));

    // Only the file of the test is there: the probe has gone.
    WIN32_FIND_DATAA data;
    HANDLE hFind = ::FindFirstFileA((dir + "\\*").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFind);
    int nOthers = 0;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != ".." && name != "file.txt" && name != "scrivel.exe")
            ++nOthers;
    } while (::FindNextFileA(hFind, &data));
    ::FindClose(hFind);
    EXPECT_EQ(0, nOthers);
    ::DeleteFileA(file.c_str());
    ::DeleteFileA(installed.c_str());
    ::RemoveDirectoryA(dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(Directories, DirectoryWriteProbeTest, ::testing::ValuesIn(kProbes),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

}  // namespace
