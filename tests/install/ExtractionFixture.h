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

    CStatic m_status;
    std::string m_install;
};
