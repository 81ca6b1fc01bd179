// What stands in the install directory may change between the check of the
// names and the item that reaches it: a file or directory that the user, a
// sync client or Scrivel makes meanwhile is never overwritten or deleted,
// and a journal left by an earlier run is finished before the check.
#include <new>
#include <string>
#include <vector>

#include "install/ExtractionFixture.h"
#include "install/TreeSnapshot.h"
#include "install/UpgradeJournalFormat.h"

namespace {

struct AppearingCase {
    const char* pszLabel;
    const char* pszFixture;
    int nItem;           // made as this item (from 0) is begun
    const char* pszDirectory;  // a directory made then, or null
    const char* pszFile;       // and the user's file, in it or alone
    bool bThrowNext;     // the run then breaks off, as a killed run would
};

std::ostream& operator<<(std::ostream& os, const AppearingCase& c)
{
    return os << c.pszLabel;
}

// release.zip: first.txt, docs/, docs/a.txt, docs/deep/b.txt, last.txt;
// badcrc.zip the same with the last item damaged.
constexpr AppearingCase s_appearing[] = {
    { "a file where a later item goes", "release.zip", 0, nullptr, "last.txt", false },
    { "a file where a later item goes, and the last item fails", "badcrc.zip", 0, nullptr, "last.txt", false },
    { "a file where a later item goes, and the run breaks off", "release.zip", 1, nullptr, "last.txt", true },
    { "a directory where the run makes one", "release.zip", 0, "docs\\deep", "docs\\deep\\mine.txt", false },
    { "a directory where the run makes one, and the run breaks off", "badcrc.zip", 1, "docs\\deep",
      "docs\\deep\\mine.txt", true },
};

class AppearingFileTest : public CExtractionTest, public ::testing::WithParamInterface<AppearingCase> {};

TEST_P(AppearingFileTest, IsKeptAndTheRestRollsBack)
{
    const AppearingCase& c = GetParam();
    ::CreateDirectoryA(Path("docs").c_str(), nullptr);
    WriteWholeFile(Path("first.txt"), "old first");
    WriteWholeFile(Path("docs\\a.txt"), "old docs a");
    ASSERT_NO_FATAL_FAILURE(Package(c.pszFixture));
    const CTree before = Snapshot(m_install);

    bool bMade = false;
    const auto onItem = [&](int nItem) {
        if (bMade) {
            if (c.bThrowNext)
                throw std::bad_alloc();
            return;
        }
        if (nItem != c.nItem)
            return;
        if (c.pszDirectory)
            ::CreateDirectoryA(Path(c.pszDirectory).c_str(), nullptr);
        WriteWholeFile(Path(c.pszFile), "the user's own");
        bMade = true;
    };
    // The item that meets it fails: the upgrade rolls back whole.
    EXPECT_FALSE(Run(onItem));
    ASSERT_TRUE(bMade);

    EXPECT_EQ("the user's own", ReadWholeFile(Path(c.pszFile)));
    CTree after = Snapshot(m_install);
    after.erase(c.pszFile);
    if (c.pszDirectory)
        after.erase(c.pszDirectory);
    EXPECT_EQ(before, after);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppearingFileTest, ::testing::ValuesIn(s_appearing));

// A run that died after moving first.txt aside: its journal and backup are
// still there, first.txt is not.
class LeftoverJournalTest : public CExtractionTest {
protected:
    void SetUp() override
    {
        CExtractionTest::SetUp();
        ::CreateDirectoryA(Path("docs").c_str(), nullptr);
        WriteWholeFile(Path("docs\\a.txt"), "old docs a");
        ::CreateDirectoryA(Path(JOURNAL_BACKUP_FOLDER).c_str(), nullptr);
        ::CreateDirectoryA((Path(JOURNAL_BACKUP_FOLDER) + "\\0").c_str(), nullptr);
        WriteWholeFile(BackupPath(m_install, 1), "the user's first");
        WriteWholeFile(Path(JOURNAL_FILE_NAME),
                       JOURNAL_HEADER + FormatJournalRecord({ JOURNAL_MOVED_ASIDE, 1, "first.txt" }));
    }
};

TEST_F(LeftoverJournalTest, IsRecoveredBeforeTheNamesAreChecked)
{
    ASSERT_NO_FATAL_FAILURE(Package("release.zip"));
    EXPECT_TRUE(Run());
    EXPECT_EQ("new first", ReadWholeFile(Path("first.txt")));
    EXPECT_EQ("new docs a", ReadWholeFile(Path("docs\\a.txt")));
    EXPECT_FALSE(PathExists(Path(JOURNAL_FILE_NAME)));
    EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
}

TEST_F(LeftoverJournalTest, FileItPutsBackComesBackAgainWhenTheUpgradeFails)
{
    ASSERT_NO_FATAL_FAILURE(Package("badcrc.zip"));
    EXPECT_FALSE(Run());
    EXPECT_EQ("the user's first", ReadWholeFile(Path("first.txt")));
    EXPECT_EQ("old docs a", ReadWholeFile(Path("docs\\a.txt")));
    EXPECT_FALSE(PathExists(Path("last.txt")));
    EXPECT_FALSE(PathExists(Path(JOURNAL_FILE_NAME)));
    EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
}

}  // namespace
