// Whether a directory can be written, as Windows answers a probe file made
// and removed there. The suite runs as root under Wine (no UAC), so a refusal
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

HANDLE WINAPI RefusingCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                                 DWORD flags, HANDLE templ)
{
    if (g_dwRefusal && std::string(name).find(DIRECTORY_PROBE_PREFIX) != std::string::npos) {
        ::SetLastError(g_dwRefusal);
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<decltype(&RefusingCreateFile)>(g_pCreateFile)(name, access, share, sa, disposition, flags,
                                                                          templ);
}

struct ProbeCase {
    const char* name;
    const char* sub;    // below the scratch directory; "" for itself
    DWORD dwRefusal;    // what the patched CreateFileA answers the probe with
    DirectoryWriteAccess expected;
};

std::ostream& operator<<(std::ostream& os, const ProbeCase& c) { return os << c.name; }

constexpr ProbeCase kProbes[] = {
    { "Writable", "", 0, DIRECTORY_WRITABLE },
    { "AccessDenied", "", ERROR_ACCESS_DENIED, DIRECTORY_ACCESS_DENIED },
    { "OtherErrorFailsAsToday", "", ERROR_WRITE_PROTECT, DIRECTORY_WRITE_FAILED },
    { "Missing", "\\missing", 0, DIRECTORY_WRITE_FAILED },
    { "AFile", "\\file.txt", 0, DIRECTORY_WRITE_FAILED },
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

    DWORD dwError = 0;
    DirectoryWriteAccess access;
    {
        CImportPatch patch("kernel32.dll", "CreateFileA", reinterpret_cast<void*>(&RefusingCreateFile));
        ASSERT_LT(0u, patch.Count());
        g_pCreateFile = patch.Original();
        g_dwRefusal = c.dwRefusal;
        access = ProbeDirectoryWrite(dir + c.sub, &dwError);
        g_dwRefusal = 0;
    }
    EXPECT_EQ(c.expected, access) << "error " << dwError;
    if (c.dwRefusal) {
        EXPECT_EQ(c.dwRefusal, dwError);
    }

    // Only the file of the test is there: the probe has gone.
    WIN32_FIND_DATAA data;
    HANDLE hFind = ::FindFirstFileA((dir + "\\*").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFind);
    int nOthers = 0;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != ".." && name != "file.txt")
            ++nOthers;
    } while (::FindNextFileA(hFind, &data));
    ::FindClose(hFind);
    EXPECT_EQ(0, nOthers);
    ::DeleteFileA(file.c_str());
    ::RemoveDirectoryA(dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(Directories, DirectoryWriteProbeTest, ::testing::ValuesIn(kProbes),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

}  // namespace
