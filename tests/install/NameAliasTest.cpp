// Two items, or an item and the updater's own folder or journal, that reach
// one file under two names: a long one and an 8.3 alias. Such a package is
// refused whole, whatever scheme the file system makes its aliases by.
#include <string>
#include <vector>

#include "install/ExtractionFixture.h"
#include "install/InstallPlan.h"
#include "install/TreeSnapshot.h"
#include "install/UpgradeJournalFormat.h"

namespace {

struct AliasCase {
    const char* pszLabel;
    const char* pszFixture;
    const char* pszAliased;  // the long name whose alias the test puts in, or null
    bool bFolder;
};

std::ostream& operator<<(std::ostream& os, const AliasCase& c)
{
    return os << c.pszLabel;
}

constexpr AliasCase s_twins[] = {
    { "a file and Wine's alias of it", "twin-file.zip", "scrivel-settings.ini", false },
    { "a file and the Windows alias of it", "twin-file-win.zip", nullptr, false },
    { "a folder the package makes, and a file below Wine's alias of it", "twin-folder.zip", "docs-folder", true },
    { "a file below Wine's alias of the backup folder", "own-backup.zip", JOURNAL_BACKUP_FOLDER, true },
    { "a file below the Windows alias of the backup folder", "own-backup-win.zip", nullptr, true },
    { "Wine's alias of the journal", "own-journal.zip", JOURNAL_FILE_NAME, false },
};

class NameAliasTest : public CExtractionTest, public ::testing::WithParamInterface<AliasCase> {
protected:
    // The alias that this file system gives the long name, read off a file or
    // folder of that name made aside for the moment.
    std::string AliasOf(const std::string& name, bool bFolder)
    {
        const std::string probe = Path("probe");
        ::CreateDirectoryA(probe.c_str(), nullptr);
        const std::string path = probe + "\\" + name;
        if (bFolder)
            ::CreateDirectoryA(path.c_str(), nullptr);
        else
            WriteWholeFile(path, "");
        char szShort[MAX_PATH] = "";
        ::GetShortPathNameA(path.c_str(), szShort, MAX_PATH);
        RemoveTree(probe);
        const std::string alias = szShort;
        return alias.substr(alias.rfind('\\') + 1);
    }

    // The fixture's stand-in replaced by the alias; false when the alias
    // does not have the stand-in's length.
    bool PutInAlias(const std::string& alias)
    {
        std::string bytes = ReadWholeFile(Path("scrivel.zip"));
        for (const char* pszStandIn : { "SHORTNAM.INI", "SHORTDIR", "SHORTNAM.JOU" }) {
            const std::string standIn = pszStandIn;
            if (bytes.find(standIn) == std::string::npos)
                continue;
            if (alias.size() != standIn.size())
                return false;
            for (size_t at = bytes.find(standIn); at != std::string::npos; at = bytes.find(standIn, at + 1))
                bytes.replace(at, standIn.size(), alias);
        }
        WriteWholeFile(Path("scrivel.zip"), bytes);
        return true;
    }
};

TEST_P(NameAliasTest, PackageIsRefusedWhole)
{
    const AliasCase& c = GetParam();
    WriteWholeFile(Path("readme.txt"), "old readme");
    ASSERT_NO_FATAL_FAILURE(Package(c.pszFixture));
    if (c.pszAliased) {
        const std::string alias = AliasOf(c.pszAliased, c.bFolder);
        if (alias == c.pszAliased || !PutInAlias(alias))
            GTEST_SKIP() << "no 8.3 alias of the stand-in's length here: " << alias;
    }
    const CTree before = Snapshot(m_install);

    EXPECT_FALSE(Run());
    EXPECT_EQ(before, Snapshot(m_install));
}

INSTANTIATE_TEST_SUITE_P(Packages, NameAliasTest, ::testing::ValuesIn(s_twins));

// The plan's names are compared in the system's upper case: every byte, and
// paths of ASCII bytes and of others, fold as CharUpperBuffA folds them.
TEST(NameFoldTest, FoldsAsTheSystemDoes)
{
    std::vector<std::string> paths = { "", "docs\\Read Me.txt", "A\\b\\c~1.DAT", "caf\xe9\\na\xefve.txt",
                                       "\xe0" "bc\\z", "x\xff" };
    for (int b = 1; b < 256; ++b)
        paths.push_back(std::string(1, static_cast<char>(b)) + "a");
    for (const std::string& path : paths) {
        std::string expected = path;
        if (!expected.empty())
            ::CharUpperBuffA(&expected[0], static_cast<DWORD>(expected.size()));
        EXPECT_EQ(expected, CInstallPlan::Fold(path)) << path;
    }
}

}  // namespace
