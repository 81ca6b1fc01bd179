// The extraction driver on a real status line: a STATIC window whose texts
// are recorded as WM_SETTEXT arrives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/CStatic.h"
#include "update/ExtractPackage.h"
#include "update/PackageHold.h"
#include "zip/ZipTestSupport.h"

namespace {

// Runs ExtractPackageInto against a real window and checks the texts it sets, the files it writes
// and how often it asks for the install directory. The fixture makes a STATIC window that records
// its texts and a scratch directory that is both the place of scrivel.zip and the usual target. A
// test copies an archive in with Package() and then calls Run(), which finds it by path; the hold
// tests pass an open handle instead. Failing packages go through the same fixture as a
// parameterized suite.
class CRecordingStatic : public CStatic {
public:
    std::vector<std::string> texts;

protected:
    // Records the text before passing the message on. The base call still has to happen, or the
    // window would not keep the text that GetWindowText() reads back in the one-item test.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETTEXT)
            texts.push_back(reinterpret_cast<LPCSTR>(lParam));
        return CStatic::WindowProc(message, wParam, lParam);
    }
};

class ExtractPackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RECT rc = { 0, 0, 400, 20 };
        // A failed assertion here makes GoogleTest skip the test body, so no test runs without its
        // window.
        ASSERT_TRUE(m_status.CreateEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, rc, nullptr, 0));
        m_install = ScratchDirectory();
    }
    void TearDown() override { m_status.DestroyWindow(); }

    // ASSERT_TRUE leaves only this helper, not the test that called it, which is why callers wrap
    // the call in ASSERT_NO_FATAL_FAILURE.
    void Package(const char* pszFixture)
    {
        ASSERT_TRUE(::CopyFileA(ZipFixture(pszFixture).c_str(), PackagePath().c_str(), FALSE));
    }
    std::string PackagePath() const { return m_install + "\\scrivel.zip"; }

    bool Run()
    {
        // Counts the driver's questions for the directory while giving the same answer each time.
        return ExtractPackageInto([this] { ++m_nDirectoryQueries; return CString(m_install.c_str()); }, &m_status);
    }

    // The exact text expected for a percentage, which is the share of items begun before the
    // current one, rounded down.
    static std::string Progress(int nPercent)
    {
        return "unzipping scrivel.zip (" + std::to_string(nPercent) + "%) into chosen directory...";
    }

    CRecordingStatic m_status;
    std::string m_install;
    // One query locates the package and one more follows per item: 2 for one item, 4 for three.
    int m_nDirectoryQueries = 0;
};

TEST_F(ExtractPackageTest, OneItemShowsZeroPercentOnce)
{
    ASSERT_NO_FATAL_FAILURE(Package("one.zip"));
    EXPECT_TRUE(Run());
    EXPECT_EQ(std::vector<std::string>{ Progress(0) }, m_status.texts);
    EXPECT_EQ(Progress(0), m_status.GetWindowText().GetString());
    EXPECT_EQ("the only item", ReadWholeFile(m_install + "\\only.txt"));
    EXPECT_EQ(2, m_nDirectoryQueries);
}

TEST_F(ExtractPackageTest, ThreeItemsShowShareOfItemsBegun)
{
    ASSERT_NO_FATAL_FAILURE(Package("three.zip"));
    EXPECT_TRUE(Run());
    // With three items the shares are 0/3, 1/3 and 2/3, so 0, 33 and 66; 100 is not shown, as the
    // text is set when an item begins.
    EXPECT_EQ((std::vector<std::string>{ Progress(0), Progress(33), Progress(66) }), m_status.texts);
    EXPECT_EQ("first", ReadWholeFile(m_install + "\\first.txt"));
    EXPECT_TRUE(IsDirectory(m_install + "\\docs"));
    EXPECT_EQ("docs a", ReadWholeFile(m_install + "\\docs\\a.txt"));
    EXPECT_EQ(4, m_nDirectoryQueries);
    // The reader is closed: the package can be replaced at once.
    EXPECT_TRUE(::DeleteFileA(PackagePath().c_str())) << ::GetLastError();
}

TEST_F(ExtractPackageTest, InstallDirectoryIsAskedAfreshForEveryItem)
{
    ASSERT_NO_FATAL_FAILURE(Package("three.zip"));
    const std::string elsewhere = m_install + "\\elsewhere";
    ::CreateDirectoryA(elsewhere.c_str(), nullptr);
    int nCalls = 0;
    // The first answer locates the package; later answers receive the items.
    EXPECT_TRUE(ExtractPackageInto([&] { return CString((nCalls++ == 0 ? m_install : elsewhere).c_str()); }, &m_status));
    EXPECT_EQ("docs a", ReadWholeFile(elsewhere + "\\docs\\a.txt"));
    // The first item must already use the second answer; an answer cached from locating the
    // package would put first.txt here.
    EXPECT_FALSE(PathExists(m_install + "\\first.txt"));
}

TEST_F(ExtractPackageTest, ItemInUseIsPassedOverAndTheRestExtracted)
{
    ASSERT_NO_FATAL_FAILURE(Package("three.zip"));
    const std::string held = m_install + "\\first.txt";
    WriteWholeFile(held, "running");
    // Sharing for reading only makes a later open for writing, or a delete, fail as long as this
    // handle is open, as with a program that is running.
    HANDLE hHeld = ::CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
    EXPECT_TRUE(Run());
    ::CloseHandle(hHeld);
    EXPECT_EQ("running", ReadWholeFile(held));
    EXPECT_EQ("docs a", ReadWholeFile(m_install + "\\docs\\a.txt"));
    // The item passed over still has its progress text, so the count stays at three.
    EXPECT_EQ(3u, m_status.texts.size());
}

TEST_F(ExtractPackageTest, HeldPackageIsReadThroughItsHandleNotReopenedByPath)
{
    // The path names one archive, the hold has another open: the held one is unpacked.
    ASSERT_NO_FATAL_FAILURE(Package("three.zip"));
    const std::string heldPath = m_install + "\\held.zip";
    ASSERT_TRUE(::CopyFileA(ZipFixture("one.zip").c_str(), heldPath.c_str(), FALSE));
    CPackageHold hold;
    ASSERT_TRUE(hold.Open(heldPath.c_str()));

    // The directory callback still chooses the target; only the source of the archive changes.
    // only.txt can come from the held one.zip alone, first.txt from the three.zip at the path.
    EXPECT_TRUE(ExtractPackageInto([this] { return CString(m_install.c_str()); }, &m_status, hold.Get()));
    EXPECT_EQ("the only item", ReadWholeFile(m_install + "\\only.txt"));
    EXPECT_FALSE(PathExists(m_install + "\\first.txt"));

    // The hold is still the caller's, and the reader let go of its own handle.
    EXPECT_FALSE(::DeleteFileA(heldPath.c_str()));
    hold.Close();
    EXPECT_TRUE(::DeleteFileA(heldPath.c_str())) << ::GetLastError();
}

TEST_F(ExtractPackageTest, HeldFileThatIsNoArchiveCannotBeUnzipped)
{
    // A good archive lies at the usual path, so falling back to it when the held file is refused
    // would show up as an extracted first.txt.
    ASSERT_NO_FATAL_FAILURE(Package("three.zip"));
    const std::string heldPath = m_install + "\\held.zip";
    ASSERT_TRUE(::CopyFileA(ZipFixture("notzip.zip").c_str(), heldPath.c_str(), FALSE));
    CPackageHold hold;
    ASSERT_TRUE(hold.Open(heldPath.c_str()));
    EXPECT_FALSE(ExtractPackageInto([this] { return CString(m_install.c_str()); }, &m_status, hold.Get()));
    EXPECT_EQ(std::vector<std::string>{ "ZIP file cannot be unzipped" }, m_status.texts);
    EXPECT_FALSE(PathExists(m_install + "\\first.txt"));
}

struct FailingPackage {
    const char* pszLabel;
    const char* pszFixture;  // null: no package at all
};

// GoogleTest prints the parameter with this, so a failure shows the label instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const FailingPackage& c)
{
    return os << c.pszLabel;
}

constexpr FailingPackage s_failing[] = {
    { "archive without items", "empty.zip" },
    { "file that is no ZIP archive", "notzip.zip" },
    { "no package", nullptr },
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ExtractPackageFailureTest : public ExtractPackageTest, public ::testing::WithParamInterface<FailingPackage> {};

TEST_P(ExtractPackageFailureTest, ReportsCannotBeUnzippedAndClosesTheFile)
{
    if (GetParam().pszFixture) {
        ASSERT_NO_FATAL_FAILURE(Package(GetParam().pszFixture));
    }
    EXPECT_FALSE(Run());
    EXPECT_EQ(std::vector<std::string>{ "ZIP file cannot be unzipped" }, m_status.texts);
    // Without a package there is nothing to delete. Otherwise the delete fails if the failure path
    // left the file open.
    if (GetParam().pszFixture) {
        EXPECT_TRUE(::DeleteFileA(PackagePath().c_str())) << ::GetLastError();
    }
}

// No name generator is given, so the cases are numbered; the labels contain spaces, which test
// names may not have.
INSTANTIATE_TEST_SUITE_P(Packages, ExtractPackageFailureTest, ::testing::ValuesIn(s_failing));

}  // namespace
