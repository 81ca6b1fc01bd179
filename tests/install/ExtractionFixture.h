// A run of the extraction driver over a scratch install directory, with a
// hidden status line (a shown one would take the activation from windows of
// tests that run beside it).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/CStatic.h"
#include "install/ExtractPackage.h"
#include "zip/ZipTestSupport.h"

class CExtractionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RECT rc = { 0, 0, 400, 20 };
        ASSERT_TRUE(m_status.CreateEx(0, "STATIC", "", WS_POPUP, rc, nullptr, 0));
        m_install = ScratchDirectory();
    }
    void TearDown() override { m_status.DestroyWindow(); }

    std::string Path(const std::string& relative) const { return m_install + "\\" + relative; }
    void Package(const char* pszFixture)
    {
        ASSERT_TRUE(::CopyFileA(ZipFixture(pszFixture).c_str(), Path("scrivel.zip").c_str(), FALSE));
    }
    // With onItem called as item n (from 0) is begun.
    bool Run(const std::function<void(int)>& onItem = nullptr)
    {
        int nCall = 0;
        return ExtractPackageInto(
            [&] {
                // The first call names the package; each item's follows.
                if (nCall > 0 && onItem)
                    onItem(nCall - 1);
                ++nCall;
                return CString(m_install.c_str());
            },
            &m_status);
    }

    // The release that release.zip and badcrc.zip upgrade, with its signature.
    void InstallRelease()
    {
        ::CreateDirectoryA(Path("docs").c_str(), nullptr);
        WriteWholeFile(Path("first.txt"), "old first");
        WriteWholeFile(Path("docs\\a.txt"), "old docs a");
        WriteWholeFile(Path("scrivel.zip.minisig"), "old signature");
    }

    // Gives a file all three times at the start of that year (UTC).
    static void SetOldTimes(const std::string& path, WORD year)
    {
        const HANDLE h = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << path;
        const ULONGLONG nTicks = UtcTicks(year, 1, 1, 0, 0, 0);
        const FILETIME ft = { static_cast<DWORD>(nTicks), static_cast<DWORD>(nTicks >> 32) };
        ::SetFileTime(h, &ft, &ft, &ft);
        ::CloseHandle(h);
    }

    // The release that release.zip installs, as it was installed at another
    // time: first.txt (read-only here) and last.txt (hidden here) hold their
    // items' bytes, docs\a.txt has been edited (its size kept), and
    // docs\deep\b.txt is missing; with all, docs\a.txt and b.txt hold
    // their items' bytes too.
    void InstallSameRelease(bool bAll)
    {
        ::CreateDirectoryA(Path("docs").c_str(), nullptr);
        WriteWholeFile(Path("first.txt"), "new first");
        WriteWholeFile(Path("docs\\a.txt"), bAll ? "new docs a" : "NEW DOCS A");
        WriteWholeFile(Path("last.txt"), "the last item");
        if (bAll) {
            ::CreateDirectoryA(Path("docs\\deep").c_str(), nullptr);
            WriteWholeFile(Path("docs\\deep\\b.txt"), "new deep b");
            ASSERT_NO_FATAL_FAILURE(SetOldTimes(Path("docs\\deep\\b.txt"), 2004));
        }
        WriteWholeFile(Path("scrivel.zip.minisig"), "old signature");
        ASSERT_NO_FATAL_FAILURE(SetOldTimes(Path("first.txt"), 2001));
        ASSERT_NO_FATAL_FAILURE(SetOldTimes(Path("docs\\a.txt"), 2002));
        ASSERT_NO_FATAL_FAILURE(SetOldTimes(Path("last.txt"), 2003));
        ASSERT_TRUE(::SetFileAttributesA(Path("first.txt").c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(::SetFileAttributesA(Path("last.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    }

    // The files that routes.zip replaces: each holds "old " and its name.
    struct CRouteFile {
        const char* pszName;
        DWORD dwAttributes;
    };
    static constexpr CRouteFile s_routeFiles[] = {
        { "plain.txt", FILE_ATTRIBUTE_ARCHIVE },
        { "readonly.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE },
        { "hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE },
        { "tool.exe", FILE_ATTRIBUTE_ARCHIVE },
        { "readme.txt", FILE_ATTRIBUTE_ARCHIVE },  // the package spells it README.TXT
    };
    void InstallRouteFiles()
    {
        for (const CRouteFile& file : s_routeFiles) {
            WriteWholeFile(Path(file.pszName), std::string("old ") + file.pszName);
            ASSERT_TRUE(::SetFileAttributesA(Path(file.pszName).c_str(), file.dwAttributes));
        }
    }

    CStatic m_status;
    std::string m_install;
};
