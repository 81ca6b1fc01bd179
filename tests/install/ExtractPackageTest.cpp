// The extraction driver on a real status line: a STATIC window whose texts
// are recorded as WM_SETTEXT arrives.
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <string>
#include <vector>

#include "framework/CStatic.h"
#include "install/ExtractPackage.h"
#include "install/PendingUpgrade.h"
#include "install/UpgradeRecovery.h"
#include "trust/PackageHold.h"
#include "install/TreeSnapshot.h"
#include "zip/ScopedFileHandle.h"
#include "zip/ZipTestSupport.h"

namespace {

// Copies each WM_SETTEXT string before the base class handles it, because the pointer in lParam
// need not outlive the message. The message is still passed on, so the window really takes the
// text and GetWindowText agrees with the last entry of texts.
class CRecordingStatic : public CStatic {
public:
    std::vector<std::string> texts;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETTEXT)
            texts.push_back(reinterpret_cast<LPCSTR>(lParam));
        return CStatic::WindowProc(message, wParam, lParam);
    }
};

// Gives each test a hidden status window and a scratch directory that serves as the install
// directory. The package lies in that same directory as scrivel.zip, so snapshots of the
// installation contain it as well.
class ExtractPackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RECT rc = { 0, 0, 400, 20 };
        // Hidden: a shown window would take the activation from windows of
        // tests that run beside this one.
        ASSERT_TRUE(m_status.CreateEx(0, "STATIC", "", WS_POPUP, rc, nullptr, 0));
        m_install = ScratchDirectory();
    }
    void TearDown() override { m_status.DestroyWindow(); }

    // An ASSERT in a helper leaves only the helper, so callers wrap this in
    // ASSERT_NO_FATAL_FAILURE to stop the test itself. FALSE lets the copy replace a scrivel.zip
    // that is already there.
    void Package(const char* pszFixture)
    {
        ASSERT_TRUE(::CopyFileA(ZipFixture(pszFixture).c_str(), PackagePath().c_str(), FALSE));
    }
    std::string PackagePath() const { return m_install + "\\scrivel.zip"; }

    // Counts how often the driver asks for the install directory: once to find the package, then
    // once for each item, so n items give n + 1 queries.
    bool Run()
    {
        return ExtractPackageInto([this] { ++m_nDirectoryQueries; return CString(m_install.c_str()); }, &m_status);
    }

    // The exact text the driver must show; a change of its wording has to be made here too. The
    // percentage is the items begun earlier over all items, rounded down: with three items 0/3,
    // 1/3 and 2/3 give 0, 33 and 66, and 100 is never shown.
    static std::string Progress(int nPercent)
    {
        return "unzipping scrivel.zip (" + std::to_string(nPercent) + "%) into chosen directory...";
    }

    CRecordingStatic m_status;
    std::string m_install;
    int m_nDirectoryQueries = 0;
};

TEST_F(ExtractPackageTest, OneItemShowsZeroPercentOnce)
{
    ASSERT_NO_FATAL_FAILURE(Package("one.zip"));
    EXPECT_TRUE(Run());
    EXPECT_EQ(std::vector<std::string>{ Progress(0) }, m_status.texts);
    EXPECT_EQ(Progress(0), m_status.GetWindowText().GetString());
    EXPECT_EQ("the only item", ReadWholeFile(m_install + "\\only.txt"));
    // One query for the package and one for the single item.
    EXPECT_EQ(2, m_nDirectoryQueries);
}

TEST_F(ExtractPackageTest, ThreeItemsShowShareOfItemsBegun)
{
    ASSERT_NO_FATAL_FAILURE(Package("three.zip"));
    EXPECT_TRUE(Run());
    // Directories count as items too: first.txt, docs and docs\a.txt make the three steps.
    EXPECT_EQ((std::vector<std::string>{ Progress(0), Progress(33), Progress(66) }), m_status.texts);
    EXPECT_EQ("first", ReadWholeFile(m_install + "\\first.txt"));
    EXPECT_TRUE(IsDirectory(m_install + "\\docs"));
    EXPECT_EQ("docs a", ReadWholeFile(m_install + "\\docs\\a.txt"));
    EXPECT_EQ(4, m_nDirectoryQueries);
    // The reader is closed: the package can be replaced at once.
    EXPECT_TRUE(::DeleteFileA(PackagePath().c_str())) << ::GetLastError();
}

// An item that finds its own bytes already on the disk still counts as begun, so the percentages
// match those of a fresh installation.
TEST_F(ExtractPackageTest, ItemsWhoseFilesAreLeftAloneShowTheSameShares)
{
    // The same release installed already: every file holds its item's bytes.
    ASSERT_NO_FATAL_FAILURE(Package("three.zip"));
    ::CreateDirectoryA((m_install + "\\docs").c_str(), nullptr);
    WriteWholeFile(m_install + "\\first.txt", "first");
    WriteWholeFile(m_install + "\\docs\\a.txt", "docs a");
    EXPECT_TRUE(Run());
    EXPECT_EQ((std::vector<std::string>{ Progress(0), Progress(33), Progress(66) }), m_status.texts);
    EXPECT_EQ("first", ReadWholeFile(m_install + "\\first.txt"));
    EXPECT_EQ("docs a", ReadWholeFile(m_install + "\\docs\\a.txt"));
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
    EXPECT_FALSE(PathExists(m_install + "\\first.txt"));
}

TEST_F(ExtractPackageTest, HeldPackageIsReadThroughItsHandleNotReopenedByPath)
{
    // The path names one archive, the hold has another open: the held one is unpacked.
    ASSERT_NO_FATAL_FAILURE(Package("three.zip"));
    const std::string heldPath = m_install + "\\held.zip";
    ASSERT_TRUE(::CopyFileA(ZipFixture("one.zip").c_str(), heldPath.c_str(), FALSE));
    CPackageHold hold;
    ASSERT_TRUE(hold.Open(heldPath.c_str()));

    EXPECT_TRUE(ExtractPackageInto([this] { return CString(m_install.c_str()); }, &m_status, hold.Get()));
    EXPECT_EQ("the only item", ReadWholeFile(m_install + "\\only.txt"));
    EXPECT_FALSE(PathExists(m_install + "\\first.txt"));

    // The hold is still the caller's, and the reader let go of its own handle.
    EXPECT_FALSE(::DeleteFileA(heldPath.c_str()));
    hold.Close();
    EXPECT_TRUE(::DeleteFileA(heldPath.c_str())) << ::GetLastError();
}

// A good three.zip waits at the usual path, so this also shows that the driver does not fall back
// to the path when the held file turns out to be unreadable.
TEST_F(ExtractPackageTest, HeldFileThatIsNoArchiveCannotBeUnzipped)
{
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

// GoogleTest prints a parameter through this operator, so a failing case is named by its label and
// not by the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const FailingPackage& c)
{
    return os << c.pszLabel;
}

constexpr FailingPackage s_failing[] = {
    { "archive without items", "empty.zip" },
    { "file that is no ZIP archive", "notzip.zip" },
    { "no package", nullptr },
};

class ExtractPackageFailureTest : public ExtractPackageTest, public ::testing::WithParamInterface<FailingPackage> {};

TEST_P(ExtractPackageFailureTest, ReportsCannotBeUnzippedAndClosesTheFile)
{
    if (GetParam().pszFixture) {
        ASSERT_NO_FATAL_FAILURE(Package(GetParam().pszFixture));
    }
    EXPECT_FALSE(Run());
    // The message must be the only text: no percentage may be shown before the archive has been
    // opened and found to have items.
    EXPECT_EQ(std::vector<std::string>{ "ZIP file cannot be unzipped" }, m_status.texts);
    if (GetParam().pszFixture) {
        EXPECT_TRUE(::DeleteFileA(PackagePath().c_str())) << ::GetLastError();
    }
}

INSTANTIATE_TEST_SUITE_P(Packages, ExtractPackageFailureTest, ::testing::ValuesIn(s_failing));

// ---- whole or nothing ----------------------------------------------------------

void SetTimes(const std::string& path, WORD year)
{
    HANDLE h = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    SYSTEMTIME st = { year, 5, 0, 6, 7, 8, 9, 0 };
    FILETIME ft;
    ::SystemTimeToFileTime(&st, &ft);
    ::SetFileTime(h, &ft, &ft, &ft);
    ::CloseHandle(h);
}

enum class Fault { NONE, HELD_OPEN, DIRECTORY_IN_THE_WAY };

struct WholeOrNothing {
    const char* pszLabel;
    const char* pszFixture;
    Fault fault;
};

std::ostream& operator<<(std::ostream& os, const WholeOrNothing& c)
{
    return os << c.pszLabel;
}

// The cases fail at different depths: some in the names or the end record, some in the data of the
// first or the last item, some only when a file is to be put in place. The outcome asked of them
// is the same.
constexpr WholeOrNothing s_wholeOrNothing[] = {
    { "CRC of the last item", "badcrc.zip", Fault::NONE },
    { "CRC of the first item, 6 MB inflated behind it", "badcrc-first.zip", Fault::NONE },
    { "file held open by another program", "release.zip", Fault::HELD_OPEN },
    { "directory standing where the release has a file", "release.zip", Fault::DIRECTORY_IN_THE_WAY },
    { "device name after three items", "device.zip", Fault::NONE },
    { "new directories: a name twice, then a file where one was made", "newdirs.zip", Fault::NONE },
    { "end record claims 65535 items over 3", "claims65535.zip", Fault::NONE },
    { "ZIP64 end record claims 2^31-1 items over 3", "claims2g.zip", Fault::NONE },
};

class ExtractWholeOrNothingTest : public ExtractPackageTest,
                                  public ::testing::WithParamInterface<WholeOrNothing> {
protected:
    // The installed release: files the new one replaces, one it keeps, a read-only one.
    void InstallOldRelease()
    {
        ::CreateDirectoryA((m_install + "\\docs").c_str(), nullptr);
        WriteWholeFile(m_install + "\\first.txt", "old first");
        WriteWholeFile(m_install + "\\docs\\a.txt", "old docs a");
        WriteWholeFile(m_install + "\\keep.txt", "not in the release");
        // Old years, different for each file, set these files apart from anything written during
        // the test, so a file that was rewritten with the same bytes need not pass for an
        // untouched one.
        SetTimes(m_install + "\\first.txt", 2001);
        SetTimes(m_install + "\\docs\\a.txt", 2002);
        SetTimes(m_install + "\\keep.txt", 2003);
        ::SetFileAttributesA((m_install + "\\first.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    }
};

TEST_P(ExtractWholeOrNothingTest, FailureLeavesTheEarlierInstallationWhole)
{
    InstallOldRelease();
    ASSERT_NO_FATAL_FAILURE(Package(GetParam().pszFixture));
    HANDLE hHeld = INVALID_HANDLE_VALUE;
    if (GetParam().fault == Fault::HELD_OPEN) {
        // Sharing only reading lets the snapshot below still read the file, while nobody can
        // write, rename or delete it.
        hHeld = ::CreateFileA((m_install + "\\docs\\a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
    }
    if (GetParam().fault == Fault::DIRECTORY_IN_THE_WAY)
        ::CreateDirectoryA((m_install + "\\last.txt").c_str(), nullptr);
    // Taken after the package and the fault are in place, since both belong to the state that must
    // come back.
    const CTree before = Snapshot(m_install);

    EXPECT_FALSE(Run());
    // Closed only after the run, so the driver cannot succeed by waiting for the file, as it may
    // when a file is held for a moment.
    if (hHeld != INVALID_HANDLE_VALUE)
        ::CloseHandle(hHeld);

    EXPECT_EQ(before, Snapshot(m_install));
    // A package whose names are refused fails before its first item.
    if (!m_status.texts.empty()) {
        // That message is for a package that could not be opened as an archive. Here the archive
        // opened and a later step failed, so the status must not end with it.
        EXPECT_NE("ZIP file cannot be unzipped", m_status.texts.back());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ExtractWholeOrNothingTest, ::testing::ValuesIn(s_wholeOrNothing));

TEST_F(ExtractPackageTest, SuccessReplacesFilesAndLeavesNoJournalOrBackups)
{
    ::CreateDirectoryA((m_install + "\\docs").c_str(), nullptr);
    WriteWholeFile(m_install + "\\first.txt", "old first");
    ::SetFileAttributesA((m_install + "\\first.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteWholeFile(m_install + "\\keep.txt", "not in the release");
    ASSERT_NO_FATAL_FAILURE(Package("release.zip"));

    EXPECT_TRUE(Run());
    EXPECT_EQ("new first", ReadWholeFile(m_install + "\\first.txt"));
    EXPECT_EQ("new deep b", ReadWholeFile(m_install + "\\docs\\deep\\b.txt"));
    EXPECT_EQ("not in the release", ReadWholeFile(m_install + "\\keep.txt"));
    CTree after = Snapshot(m_install);
    std::vector<std::string> names;
    for (const auto& e : after)
        names.push_back(e.first);
    // The whole list is compared, not just the expected files, so a journal, a backup directory or
    // a temporary file left behind makes the test fail. The package itself stays.
    EXPECT_EQ((std::vector<std::string>{ "docs", "docs\\a.txt", "docs\\deep", "docs\\deep\\b.txt", "first.txt",
                                         "keep.txt", "last.txt", "scrivel.zip" }),
              names);
}

// Device names, streams, and names that only look like devices.
class ItemNameTest : public ExtractPackageTest, public ::testing::WithParamInterface<int> {};

// The parameter picks one of the fixtures device0.zip to device7.zip; the end of Range(0, 8) is
// not included.
TEST_P(ItemNameTest, ReservedNameFailsAndLeavesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Package(("device" + std::to_string(GetParam()) + ".zip").c_str()));
    EXPECT_FALSE(Run());
    CTree after = Snapshot(m_install);
    // No item may leave a file or directory, not even one that came before the reserved name.
    EXPECT_EQ(1u, after.size()) << after;  // the package alone
}

INSTANTIATE_TEST_SUITE_P(Devices, ItemNameTest, ::testing::Range(0, 8));

TEST_F(ExtractPackageTest, NamesThatOnlyLookLikeDevicesAreExtracted)
{
    ASSERT_NO_FATAL_FAILURE(Package("nodevice.zip"));
    EXPECT_TRUE(Run());
    // Each name comes close to a reserved one without being it: COM and LPT need a single digit
    // after them, so com10 and lpt are ordinary names, and the others only contain or begin with a
    // device name.
    for (const char* psz : { "CONSOLE.txt", "com10.txt", "lpt.txt", "auxiliary\\nul-not.txt", "prn_file", "xcon" })
        EXPECT_TRUE(PathExists(m_install + "\\" + psz)) << psz;
}

}  // namespace

// ---- names that Windows folds together or rewrites ---------------------------

struct AliasCase {
    const char* pszLabel;
    const char* pszFixture;
};

std::ostream& operator<<(std::ostream& os, const AliasCase& c)
{
    return os << c.pszLabel;
}

// Every package ends in an item with a damaged CRC: what the first pass lets
// through is rolled back, and what it refuses never touches the disk.
constexpr AliasCase s_aliases[] = {
    { "keep.txt/ stored as a file, over an existing keep.txt", "alias-keepdir.zip" },
    { "Readme.txt and README.TXT", "alias-casepair.zip" },
    { "a.txt and a.txt.", "alias-dotpair.zip" },
    { "a.txt and a.txt with a trailing space", "alias-spacepair.zip" },
    { "dir /x", "alias-spacedir.zip" },
    { "emptydir /x over an empty emptydir", "alias-emptydir.zip" },
    { ".../x", "alias-dots.zip" },
    { ".. /x", "alias-dotspace.zip" },
    { "CONOUT$/", "alias-conout.zip" },
    { "sub/CONIN$", "alias-conin.zip" },
    { "CLOCK$.txt", "alias-clock.zip" },
    { "README.TXT over readme.txt", "alias-upcase.zip" },
    { "Docs/b.txt and docs/c.txt", "alias-dirfolds.zip" },
    { "first.txt twice", "alias-duplicate.zip" },
    { "the short name of scrivel-settings.ini", "alias-short.zip" },
};

// The installation holds a target for the aliases to hit: readme.txt for another spelling,
// keep.txt for a name with a trailing slash, emptydir for a name with a trailing space, and the
// settings file for its short name.
class ExtractAliasTest : public ExtractPackageTest, public ::testing::WithParamInterface<AliasCase> {
protected:
    void SetUp() override
    {
        ExtractPackageTest::SetUp();
        ::GetCurrentDirectoryA(sizeof m_szStartDirectory, m_szStartDirectory);
        ::CreateDirectoryA((m_install + "\\docs").c_str(), nullptr);
        ::CreateDirectoryA((m_install + "\\emptydir").c_str(), nullptr);
        WriteWholeFile(m_install + "\\first.txt", "old first");
        WriteWholeFile(m_install + "\\keep.txt", "not in the release");
        WriteWholeFile(m_install + "\\readme.txt", "old readme");
        WriteWholeFile(m_install + "\\docs\\a.txt", "old docs a");
        WriteWholeFile(m_install + "\\scrivel-settings.ini", "the user's settings");
    }
    void TearDown() override
    {
        ::SetCurrentDirectoryA(m_szStartDirectory);
        ExtractPackageTest::TearDown();
    }

    // The fixture's stand-in name replaced by the one that reaches the user's settings.
    bool PutInShortName()
    {
        char szShort[MAX_PATH] = "";
        if (!::GetShortPathNameA((m_install + "\\scrivel-settings.ini").c_str(), szShort, MAX_PATH))
            return false;
        std::string name = szShort;
        name = name.substr(name.rfind('\\') + 1);
        const std::string placeholder = "SHORTNAM.INI";
        // The name is patched into the archive in place, so it must have the placeholder's 12
        // characters, or the stored name lengths and offsets would no longer fit. A name such as
        // SCRIVE~1.INI does (6 + 2 + 1 + 3). Where short names are off, Windows returns the long
        // name with its 20 characters.
        if (name.size() != placeholder.size() || name == "scrivel-settings.ini")
            return false;
        std::string bytes = ReadWholeFile(PackagePath());
        // A ZIP archive stores an item's name in its local header and again in the central
        // directory, so every occurrence is replaced; the two would disagree otherwise. The CRC
        // covers only the data and stays valid.
        for (size_t at = bytes.find(placeholder); at != std::string::npos; at = bytes.find(placeholder, at + 1))
            bytes.replace(at, placeholder.size(), name);
        WriteWholeFile(PackagePath(), bytes);
        return true;
    }

    char m_szStartDirectory[MAX_PATH] = "";
};

// Every package has to fail and leave no trace, whether its names are refused at the start or its
// damaged last item causes a rollback.
TEST_P(ExtractAliasTest, LeavesTheInstallationExactlyAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(Package(GetParam().pszFixture));
    if (std::string(GetParam().pszFixture) == "alias-short.zip" && !PutInShortName())
        GTEST_SKIP() << "no 8.3 alias of 12 characters here";
    const CTree before = Snapshot(m_install);

    EXPECT_FALSE(Run());
    EXPECT_EQ(before, Snapshot(m_install));

    // Again with the install directory as the current directory, where a
    // relative name would be resolved against it.
    ASSERT_TRUE(::SetCurrentDirectoryA(m_install.c_str()));
    EXPECT_FALSE(Run());
    EXPECT_EQ(before, Snapshot(m_install));
}

INSTANTIATE_TEST_SUITE_P(Names, ExtractAliasTest, ::testing::ValuesIn(s_aliases));

// ---- faults from outside the package -------------------------------------------

DWORD WINAPI CloseAfterTwoSeconds(LPVOID pHandle)
{
    ::Sleep(2000);
    ::CloseHandle(static_cast<HANDLE>(pHandle));
    return 0;
}

// The counterpart of the HELD_OPEN case: a sharing conflict that ends after two seconds must delay
// the extraction, not fail it.
TEST_F(ExtractPackageTest, FileHeldForAMomentIsWaitedFor)
{
    // A virus scanner holds a file of the installation for 2 s after the start.
    ::CreateDirectoryA((m_install + "\\docs").c_str(), nullptr);
    WriteWholeFile(m_install + "\\docs\\a.txt", "old docs a");
    ASSERT_NO_FATAL_FAILURE(Package("release.zip"));
    HANDLE hHeld = ::CreateFileA((m_install + "\\docs\\a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
    // The thread takes over hHeld and closes it, so the test must not close it again. Waiting for
    // the thread after the run makes sure that the file is free before it is read and the
    // directory is left.
    HANDLE hRelease = ::CreateThread(nullptr, 0, &CloseAfterTwoSeconds, hHeld, 0, nullptr);
    ASSERT_NE(nullptr, hRelease);

    EXPECT_TRUE(Run());
    ::WaitForSingleObject(hRelease, INFINITE);
    ::CloseHandle(hRelease);
    EXPECT_EQ("new docs a", ReadWholeFile(m_install + "\\docs\\a.txt"));
    EXPECT_EQ("the last item", ReadWholeFile(m_install + "\\last.txt"));
}

TEST_F(ExtractPackageTest, ExceptionDuringTheWorkRollsBackAndClosesThePackage)
{
    ::CreateDirectoryA((m_install + "\\docs").c_str(), nullptr);
    WriteWholeFile(m_install + "\\first.txt", "old first");
    WriteWholeFile(m_install + "\\docs\\a.txt", "old docs a");
    ASSERT_NO_FATAL_FAILURE(Package("release.zip"));
    const CTree before = Snapshot(m_install);
    int nCalls = 0;
    // Out of memory while the fourth item is begun.
    const auto getDirectory = [&] {
        // Call 1 finds the package and calls 2 to 5 begin items one to four, so three items have
        // been dealt with when the exception comes and there is work to undo.
        if (++nCalls == 5)
            throw std::bad_alloc();
        return CString(m_install.c_str());
    };

    EXPECT_FALSE(ExtractPackageInto(getDirectory, &m_status));
    // The exception must end as a plain false, and the rollback must manage without asking for the
    // directory again, or the count would go past 5.
    EXPECT_EQ(5, nCalls);
    EXPECT_EQ(before, Snapshot(m_install));
    EXPECT_TRUE(::DeleteFileA(PackagePath().c_str())) << ::GetLastError();
}

// The release over an installed first.txt, extracted as the dialog does it:
// up to the moment every file has its name, the rest left in pending.
class PendingUpgradeTest : public ExtractPackageTest {
protected:
    void SetUp() override
    {
        ExtractPackageTest::SetUp();
        WriteWholeFile(m_install + "\\first.txt", "old first");
        ASSERT_NO_FATAL_FAILURE(Package("release.zip"));
        // Taken with the package already in place, so it can be compared directly with the
        // directory after a rollback.
        m_before = Snapshot(m_install);
    }
    bool ExtractPending(CPendingUpgrade& pending)
    {
        // INVALID_HANDLE_VALUE means that no package is held, so it is read from its path. Passing
        // pending makes the driver stop before the final step and hand that over.
        return ExtractPackageInto([this] { return CString(m_install.c_str()); }, &m_status, INVALID_HANDLE_VALUE,
                                  nullptr, nullptr, &pending);
    }
    // The upgrade counts as committed once the journal contains this text. Until then recovery
    // rolls it back, so the tests use this to tell which side of that point they are on.
    bool IsMarked() const
    {
        return ReadWholeFile(m_install + "\\.scrivel-upgrade.journal").find(" C 0 ") != std::string::npos;
    }

    CTree m_before;
};

TEST_F(PendingUpgradeTest, HasEveryNameAndIsCompletedAfterwards)
{
    CPendingUpgrade pending;
    EXPECT_TRUE(ExtractPending(pending));
    ASSERT_TRUE(pending.IsPending());
    // Every file has its name and its bytes; the journal has no mark yet.
    EXPECT_EQ("new first", ReadWholeFile(m_install + "\\first.txt"));
    // The replaced file is kept in the backup directory under a number instead of its name; a
    // rollback needs it until the mark is written.
    EXPECT_EQ("old first", ReadWholeFile(m_install + "\\.scrivel-upgrade-backup\\0\\1"));
    EXPECT_FALSE(IsMarked());

    // Afterwards: flushed, marked, its leftovers gone.
    EXPECT_TRUE(pending.Complete());
    EXPECT_FALSE(pending.IsPending());
    EXPECT_EQ("new first", ReadWholeFile(m_install + "\\first.txt"));
    EXPECT_FALSE(PathExists(m_install + "\\.scrivel-upgrade-backup"));
    EXPECT_FALSE(PathExists(m_install + "\\.scrivel-upgrade.journal"));
}

TEST_F(PendingUpgradeTest, ASecondUpdaterLeavesItToTheFirst)
{
    CPendingUpgrade pending;
    EXPECT_TRUE(ExtractPending(pending));
    // Scrivel, started from the new release, starts the updater again: its
    // recovery finds the journal that the first one still holds.
    EXPECT_EQ(RECOVERY_UNFINISHED, RecoverUpgrade(m_install));
    EXPECT_TRUE(PathExists(m_install + "\\.scrivel-upgrade.journal"));
    EXPECT_EQ("old first", ReadWholeFile(m_install + "\\.scrivel-upgrade-backup\\0\\1"));

    EXPECT_TRUE(pending.Complete());
    EXPECT_EQ("new first", ReadWholeFile(m_install + "\\first.txt"));
    EXPECT_FALSE(PathExists(m_install + "\\.scrivel-upgrade.journal"));
    EXPECT_FALSE(PathExists(m_install + "\\.scrivel-upgrade-backup"));
}

// Flushing a file needs a handle with write access, which the reader's FILE_SHARE_READ denies.
// Complete then has to fail without writing the mark, since a marked upgrade would no longer be
// rolled back.
TEST_F(PendingUpgradeTest, AFileThatCannotBeFlushedLeavesItToBeRolledBack)
{
    CPendingUpgrade pending;
    EXPECT_TRUE(ExtractPending(pending));
    {
        // A program of the new release reads the file and lets nobody write it.
        const CScopedFileHandle held(::CreateFileA((m_install + "\\first.txt").c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.IsValid()) << ::GetLastError();
        EXPECT_FALSE(pending.Complete());
    }
    EXPECT_FALSE(IsMarked());
    // By now the reader's handle is closed, so first.txt can be replaced again. The pending object
    // still exists, so this also shows that a failed Complete lets go of the journal; otherwise
    // the answer would be RECOVERY_UNFINISHED.
    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_install));
    EXPECT_EQ(m_before, Snapshot(m_install));
}

TEST_F(PendingUpgradeTest, NeverCompletedIsRolledBackAtTheNextStart)
{
    {
        // The inner block destroys the object without Complete. Its destructor must release the
        // journal but neither finish nor undo the upgrade, which leaves the decision to the
        // recovery below.
        CPendingUpgrade pending;
        EXPECT_TRUE(ExtractPending(pending));
        EXPECT_EQ("new first", ReadWholeFile(m_install + "\\first.txt"));
    }  // the process ends here, say
    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_install));
    EXPECT_EQ(m_before, Snapshot(m_install));
}
