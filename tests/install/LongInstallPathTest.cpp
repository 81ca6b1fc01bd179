// Install directories so long that the journal's own names come near the
// end of a path: an item whose own path fits is never failed by them; one
// whose backup could not be named is refused before the first change.
#include <string>

#include "install/ExtractionFixture.h"
#include "install/TreeSnapshot.h"
#include "install/UpgradeJournalFormat.h"

namespace {

struct LengthCase {
    const char* pszLabel;
    bool bStagingPath;  // the length is that of the staged file's path, else the backup's
    size_t nLength;
    bool bInstalls;
};

std::ostream& operator<<(std::ostream& os, const LengthCase& c)
{
    return os << c.pszLabel;
}

constexpr LengthCase s_lengths[] = {
    { "the staged file's path just fits", true, MAX_PATH - 1, true },
    { "the staged file's path is one too long: moved aside instead", true, MAX_PATH, true },
    { "the backup's path just fits", false, MAX_PATH - 1, true },
    { "the backup's path is one too long: refused", false, MAX_PATH, false },
};

class LongInstallPathTest : public CExtractionTest, public ::testing::WithParamInterface<LengthCase> {
protected:
    void SetUp() override
    {
        CExtractionTest::SetUp();
        // The install directory of the length that makes the path of backup
        // 1 (or of its staged file) as long as the case asks.
        const std::string base = m_install;
        const size_t nOwn = GetParam().bStagingPath ? StagingPath("", 1).size() : BackupPath("", 1).size();
        const size_t nDirectory = GetParam().nLength - nOwn;
        ASSERT_GT(nDirectory, base.size() + 1);
        m_install = base + "\\" + std::string(nDirectory - base.size() - 1, 'd');
        ASSERT_TRUE(::CreateDirectoryA(m_install.c_str(), nullptr)) << ::GetLastError();
        const std::string own = GetParam().bStagingPath ? StagingPath(m_install, 1) : BackupPath(m_install, 1);
        ASSERT_EQ(GetParam().nLength, own.size());
    }
};

TEST_P(LongInstallPathTest, InstallsOrIsRefusedBeforeAnyChange)
{
    WriteWholeFile(Path("only.txt"), "old only");
    ASSERT_NO_FATAL_FAILURE(Package("one.zip"));
    const CTree before = Snapshot(m_install);

    EXPECT_EQ(GetParam().bInstalls, Run());
    if (GetParam().bInstalls) {
        EXPECT_EQ("the only item", ReadWholeFile(Path("only.txt")));
        EXPECT_FALSE(PathExists(Path(JOURNAL_FILE_NAME)));
        EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
    } else {
        EXPECT_EQ(before, Snapshot(m_install));
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongInstallPathTest, ::testing::ValuesIn(s_lengths));

}  // namespace
