// Recovery from the journal that an extraction leaves in the install
// directory: journals written record by record as a run would have left them
// at the moment it died, and damaged or hostile ones.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "install/UpgradeJournalFormat.h"
#include "install/UpgradeRecovery.h"
#include "zip/ZipTestSupport.h"

namespace {

class UpgradeRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = ScratchDirectory(); }

    std::string Path(const std::string& name) const { return m_dir + "\\" + name; }
    std::string JournalPath() const { return Path(JOURNAL_FILE_NAME); }
    std::string Backup(unsigned long n) const { return BackupPath(m_dir, n); }

    void Journal(const std::vector<JournalRecord>& records, const std::string& tail = "",
                 const char* pszHeader = JOURNAL_HEADER)
    {
        std::string text = pszHeader;
        for (const JournalRecord& r : records)
            text += FormatJournalRecord(r);
        WriteWholeFile(JournalPath(), text + tail);
    }
    // The backup folder with the subfolder of the first backups.
    void MakeBackupFolder()
    {
        ::CreateDirectoryA(Path(JOURNAL_BACKUP_FOLDER).c_str(), nullptr);
        ::CreateDirectoryA(Path(std::string(JOURNAL_BACKUP_FOLDER) + "\\0").c_str(), nullptr);
    }

    std::string m_dir;
};

TEST_F(UpgradeRecoveryTest, UnfinishedRunIsUndoneInReverseOrder)
{
    // The run moved app.dat aside and wrote a new one, made dir\ and wrote
    // dir\new.txt (read-only, as an item may be), then died.
    MakeBackupFolder();
    WriteWholeFile(Backup(1), "old app");
    WriteWholeFile(Path("app.dat"), "new app, half written");
    ::CreateDirectoryA(Path("dir").c_str(), nullptr);
    WriteWholeFile(Path("dir\\new.txt"), "new");
    ::SetFileAttributesA(Path("dir\\new.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteWholeFile(Path("keep.txt"), "kept");
    Journal({ { JOURNAL_MOVED_ASIDE, 1, "app.dat" },
              { JOURNAL_NEW_DIRECTORY, 0, "dir" },
              { JOURNAL_NEW_FILE, 0, "dir\\new.txt" } });

    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
    EXPECT_EQ("old app", ReadWholeFile(Path("app.dat")));
    EXPECT_FALSE(PathExists(Path("dir")));
    EXPECT_EQ("kept", ReadWholeFile(Path("keep.txt")));
    EXPECT_FALSE(PathExists(JournalPath()));
    EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
    // Nothing is left to do: a second recovery finds no journal.
    EXPECT_EQ(RECOVERY_NONE, RecoverUpgrade(m_dir));
}

TEST_F(UpgradeRecoveryTest, StepsRecordedButNeverTakenAreLeftAlone)
{
    // Died right after recording: the move aside and the new file never happened.
    WriteWholeFile(Path("app.dat"), "old app");
    Journal({ { JOURNAL_MOVED_ASIDE, 1, "app.dat" } }, "0123abcd F 0 app");  // and a torn last line
    WriteWholeFile(Path("app"), "not ours");

    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
    EXPECT_EQ("old app", ReadWholeFile(Path("app.dat")));
    EXPECT_EQ("not ours", ReadWholeFile(Path("app")));
    EXPECT_FALSE(PathExists(JournalPath()));
}

TEST_F(UpgradeRecoveryTest, InterruptedUndoFinishesOnTheNextRun)
{
    // The first undo had put app.dat back and died before deleting new.txt.
    MakeBackupFolder();
    WriteWholeFile(Path("app.dat"), "old app");
    WriteWholeFile(Path("new.txt"), "new");
    Journal({ { JOURNAL_NEW_FILE, 0, "new.txt" }, { JOURNAL_MOVED_ASIDE, 1, "app.dat" } });

    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
    EXPECT_EQ("old app", ReadWholeFile(Path("app.dat")));
    EXPECT_FALSE(PathExists(Path("new.txt")));
}

TEST_F(UpgradeRecoveryTest, CompletedRunOnlyLosesItsBackups)
{
    MakeBackupFolder();
    WriteWholeFile(Backup(1), "old app");
    ::SetFileAttributesA(Backup(1).c_str(), FILE_ATTRIBUTE_READONLY);
    WriteWholeFile(Path("app.dat"), "new app");
    WriteWholeFile(Path("new.txt"), "new");
    Journal({ { JOURNAL_MOVED_ASIDE, 1, "app.dat" },
              { JOURNAL_NEW_FILE, 0, "new.txt" },
              { JOURNAL_COMPLETE, 0, "" } });

    EXPECT_EQ(RECOVERY_CLEANED_UP, RecoverUpgrade(m_dir));
    EXPECT_EQ("new app", ReadWholeFile(Path("app.dat")));
    EXPECT_EQ("new", ReadWholeFile(Path("new.txt")));
    EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
    EXPECT_FALSE(PathExists(JournalPath()));
}

TEST_F(UpgradeRecoveryTest, BackupThatCannotGoYetKeepsTheJournalForNextTime)
{
    MakeBackupFolder();
    WriteWholeFile(Backup(1), "old program, still running");
    Journal({ { JOURNAL_MOVED_ASIDE, 1, "ScrivelInstaller.exe" }, { JOURNAL_COMPLETE, 0, "" } });
    HANDLE hRunning = ::CreateFileA(Backup(1).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hRunning);
    EXPECT_EQ(RECOVERY_COMMITTED_UNFINISHED, RecoverUpgrade(m_dir));
    EXPECT_TRUE(PathExists(JournalPath()));
    ::CloseHandle(hRunning);
    EXPECT_EQ(RECOVERY_CLEANED_UP, RecoverUpgrade(m_dir));
    EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
}

// A file that held its item's bytes already: recorded with the mark, and
// given the item's times and attributes only once the mark stands.
JournalRecord LeftAlone(const std::string& path, DWORD dwAttributes, ULONGLONG nTicks)
{
    JournalRecord record{ JOURNAL_LEFT_ALONE, 0, path };
    record.dwAttributes = dwAttributes;
    record.nCreationTime = record.nAccessTime = record.nWriteTime = nTicks;
    return record;
}

ULONGLONG WriteTimeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return TicksOf(data.ftLastWriteTime);
}

TEST_F(UpgradeRecoveryTest, CompletedRunGivesTheFilesLeftAloneTheirItemsTimesAndAttributes)
{
    // The run left app.dat (read-only) and lib\tool.dll alone, and was
    // killed after its mark, before it set their times.
    ::CreateDirectoryA(Path("lib").c_str(), nullptr);
    WriteWholeFile(Path("app.dat"), "app");
    ::SetFileAttributesA(Path("app.dat").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteWholeFile(Path("lib\\tool.dll"), "tool");
    const ULONGLONG nItemTime = UtcTicks(2009, 1, 1, 12, 0, 0);
    Journal({ LeftAlone("app.dat", FILE_ATTRIBUTE_ARCHIVE, nItemTime),
              LeftAlone("lib\\tool.dll", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, nItemTime + 1),
              LeftAlone("gone.txt", FILE_ATTRIBUTE_ARCHIVE, nItemTime),  // deleted since: nothing to set
              { JOURNAL_COMPLETE, 0, "" } });

    EXPECT_EQ(RECOVERY_CLEANED_UP, RecoverUpgrade(m_dir));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), ::GetFileAttributesA(Path("app.dat").c_str()));
    EXPECT_EQ(nItemTime, WriteTimeOf(Path("app.dat")));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              ::GetFileAttributesA(Path("lib\\tool.dll").c_str()));
    EXPECT_EQ(nItemTime + 1, WriteTimeOf(Path("lib\\tool.dll")));
    EXPECT_EQ("app", ReadWholeFile(Path("app.dat")));
    EXPECT_FALSE(PathExists(Path("gone.txt")));
    EXPECT_FALSE(PathExists(JournalPath()));
}

TEST_F(UpgradeRecoveryTest, UnfinishedRunLeavesTheFilesLeftAloneAsTheyAre)
{
    // Cut while the mark was written: the records of the files left alone
    // are whole, the mark's line is not. Nothing of theirs was touched.
    WriteWholeFile(Path("app.dat"), "app");
    ::SetFileAttributesA(Path("app.dat").c_str(), FILE_ATTRIBUTE_READONLY);
    const ULONGLONG nOldTime = WriteTimeOf(Path("app.dat"));
    const DWORD dwOldAttributes = ::GetFileAttributesA(Path("app.dat").c_str());
    WriteWholeFile(Path("new.txt"), "new");
    const std::string mark = FormatJournalRecord({ JOURNAL_COMPLETE, 0, "" });
    Journal({ { JOURNAL_NEW_FILE, 0, "new.txt" }, LeftAlone("app.dat", FILE_ATTRIBUTE_ARCHIVE, 1) },
            mark.substr(0, mark.size() - 1));

    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
    EXPECT_FALSE(PathExists(Path("new.txt")));
    EXPECT_EQ("app", ReadWholeFile(Path("app.dat")));
    EXPECT_EQ(dwOldAttributes, ::GetFileAttributesA(Path("app.dat").c_str()));
    EXPECT_EQ(nOldTime, WriteTimeOf(Path("app.dat")));
    EXPECT_FALSE(PathExists(JournalPath()));
}

TEST_F(UpgradeRecoveryTest, JournalWithoutAnyStepIsRemoved)
{
    for (const std::string& text : { std::string(), std::string(JOURNAL_HEADER).substr(0, 7), std::string(JOURNAL_HEADER) }) {
        WriteWholeFile(JournalPath(), text);
        EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir)) << text;
        EXPECT_FALSE(PathExists(JournalPath()));
    }
}

TEST_F(UpgradeRecoveryTest, NewFileUndoneOnlyOnceItHasTakenItsName)
{
    // x.txt was written as staged file 1 and took its name; y.txt, staged
    // file 2, had not yet when the run died, and the user has made a y.txt since.
    MakeBackupFolder();
    ::CreateDirectoryA(StagingFolder(m_dir).c_str(), nullptr);
    WriteWholeFile(Path("x.txt"), "new x");
    WriteWholeFile(NewStagingPath(m_dir, 2), "new y");
    WriteWholeFile(Path("y.txt"), "the user's y");
    Journal({ { JOURNAL_NEW_FILE, 1, "x.txt" }, { JOURNAL_NEW_FILE, 2, "y.txt" } });

    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
    EXPECT_FALSE(PathExists(Path("x.txt")));
    EXPECT_EQ("the user's y", ReadWholeFile(Path("y.txt")));
    EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
    EXPECT_FALSE(PathExists(JournalPath()));
}

TEST_F(UpgradeRecoveryTest, StagedFilesLeftAfterTheJournalWentAreRemoved)
{
    // A recovery cut after it had removed the journal.
    MakeBackupFolder();
    ::CreateDirectoryA(StagingFolder(m_dir).c_str(), nullptr);
    WriteWholeFile(NewStagingPath(m_dir, 2), "new y");

    EXPECT_EQ(RECOVERY_NONE, RecoverUpgrade(m_dir));
    EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
    EXPECT_FALSE(PathExists(Path(std::string(JOURNAL_BACKUP_FOLDER) + ".old1")));
}

TEST_F(UpgradeRecoveryTest, JournalOfZerosWithEmptyFoldersNamesNoChange)
{
    // A power cut before the plan's flush: the journal's bytes never reached
    // the disk, but its size did; the folders were empty.
    for (const std::string& text : { std::string(40, '\0'), std::string(JOURNAL_HEADER).substr(0, 9) + std::string(60, '\0') }) {
        MakeBackupFolder();
        WriteWholeFile(JournalPath(), text);
        EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
        EXPECT_FALSE(PathExists(JournalPath()));
        EXPECT_FALSE(PathExists(JournalPath() + ".damaged"));
        EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
    }
}

TEST_F(UpgradeRecoveryTest, RecordsBeforeAZeroFilledTailAreUndone)
{
    // The moves were flushed; the records written after them read back as
    // zeros after a power cut.
    MakeBackupFolder();
    WriteWholeFile(Backup(1), "old app");
    WriteWholeFile(Path("app.dat"), "new app");
    Journal({ { JOURNAL_MOVED_ASIDE, 1, "app.dat" } }, std::string(3 * 24, '\0'));

    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
    EXPECT_EQ("old app", ReadWholeFile(Path("app.dat")));
    EXPECT_FALSE(PathExists(JournalPath()));
    EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
}

TEST_F(UpgradeRecoveryTest, JournalEndsAtTheFirstRecordThatNeverReachedTheDisk)
{
    // Both moves were flushed and a.txt has taken its new file; the records
    // of the new files c.txt and d.txt were not: c.txt's page reads back as
    // zeros, d.txt's reached the disk. Neither took its name.
    MakeBackupFolder();
    ::CreateDirectoryA(StagingFolder(m_dir).c_str(), nullptr);
    WriteWholeFile(Backup(1), "old a");
    WriteWholeFile(Path("a.txt"), "new a");
    WriteWholeFile(Path("b.txt"), "old b");
    WriteWholeFile(StagingPath(m_dir, 2), "new b");
    WriteWholeFile(NewStagingPath(m_dir, 1), "new c");
    WriteWholeFile(NewStagingPath(m_dir, 2), "new d");
    const std::string zeroed(FormatJournalRecord({ JOURNAL_NEW_FILE, 1, "c.txt" }).size(), '\0');
    Journal({ { JOURNAL_MOVED_ASIDE, 1, "a.txt" }, { JOURNAL_MOVED_ASIDE, 2, "b.txt" } },
            zeroed + FormatJournalRecord({ JOURNAL_NEW_FILE, 2, "d.txt" }));

    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
    EXPECT_EQ("old a", ReadWholeFile(Path("a.txt")));
    EXPECT_EQ("old b", ReadWholeFile(Path("b.txt")));
    EXPECT_FALSE(PathExists(Path("c.txt")));
    EXPECT_FALSE(PathExists(Path("d.txt")));
    EXPECT_FALSE(PathExists(JournalPath()));
    EXPECT_FALSE(PathExists(JournalPath() + ".damaged"));
    EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
}

// Records that no run writes and that could never be undone: each would stop
// every later start, and every later upgrade, at the same step.
struct ImpossibleCase {
    const char* pszLabel;
    const char* pszPath;  // of the second record, a move to backup 2 (or 1 again)
    unsigned long nBackup;
    bool bFolderThere;  // a folder stands at that path
    bool bFlat;         // a journal of an older updater, its backups in the backup folder itself
};

std::ostream& operator<<(std::ostream& os, const ImpossibleCase& c)
{
    return os << c.pszLabel;
}

constexpr ImpossibleCase s_impossible[] = {
    { "a move of a folder", "docs", 2, true, false },
    { "two moves to one backup", "other.txt", 1, false, false },
    { "a move under an alias of the backup folder", "_SCR~WH4\\0\\1", 2, false, false },
    { "a move under the Windows alias of the backup folder", "SCRIVE~1\\0\\1", 2, false, false },
    // Paths that the journal never spells so: its separators are backslashes.
    { "a move of a path with a slash", "sub/keep.txt", 2, false, false },
    { "an older updater's move of a path with a slash", "..\xc0\xaf/keep.txt", 2, false, true },
    // A relative path that fits, joined to any install directory: one that no item may have.
    { "a move of a path too long for the install directory",
      "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
      "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
      "01234567890123456789012345678901234567890123456789\\keep.txt",
      2, false, false },
};

class ImpossibleJournalTest : public UpgradeRecoveryTest, public ::testing::WithParamInterface<ImpossibleCase> {};

TEST_P(ImpossibleJournalTest, IsSetAsideSoThatTheNextUpgradeCanRun)
{
    const ImpossibleCase& c = GetParam();
    MakeBackupFolder();
    WriteWholeFile(Path("app.dat"), "new app");
    WriteWholeFile(BackupPath(m_dir, 1, c.bFlat), "old app");
    WriteWholeFile(BackupPath(m_dir, 2, c.bFlat), "old something");
    if (c.bFolderThere)
        ::CreateDirectoryA(Path(c.pszPath).c_str(), nullptr);
    Journal({ { JOURNAL_MOVED_ASIDE, 1, "app.dat" }, { JOURNAL_MOVED_ASIDE, c.nBackup, c.pszPath } }, "",
            c.bFlat ? JOURNAL_HEADER_FLAT : JOURNAL_HEADER);

    EXPECT_EQ(RECOVERY_SET_ASIDE, RecoverUpgrade(m_dir));
    EXPECT_FALSE(PathExists(JournalPath()));
    EXPECT_TRUE(PathExists(JournalPath() + ".damaged"));
    EXPECT_EQ(RECOVERY_NONE, RecoverUpgrade(m_dir));
}

INSTANTIATE_TEST_SUITE_P(Records, ImpossibleJournalTest, ::testing::ValuesIn(s_impossible));

// Records with valid checksums whose paths would reach outside the directory or a device.
const char* const s_hostilePaths[] = {
    "..\\victim.txt", "sub\\..\\..\\victim.txt", "C:\\victim.txt", "\\victim.txt", "CON", "sub\\aux.txt",
    "victim.txt:stream", ".", "a\\\\b",
    // Names that Windows rewrites into victim.txt, or into another name.
    "victim.txt.", "victim.txt ", "sub \\x", "...\\x", ".. \\x", "CONOUT$", "sub\\CLOCK$",
};

class HostileJournalTest : public UpgradeRecoveryTest, public ::testing::WithParamInterface<const char*> {
protected:
    // One level down, so that the victim outside is this case's own: cases
    // that run side by side share the scratch folder above.
    void SetUp() override
    {
        m_dir = ScratchDirectory() + "\\install";
        ::CreateDirectoryA(m_dir.c_str(), nullptr);
    }
};

TEST_P(HostileJournalTest, IsSetAsideAndMovesNothing)
{
    const std::string outside = m_dir + "\\..\\victim.txt";
    WriteWholeFile(outside, "outside");
    WriteWholeFile(Path("victim.txt"), "inside");
    MakeBackupFolder();
    WriteWholeFile(Backup(1), "backup");
    Journal({ { JOURNAL_NEW_FILE, 0, "victim.txt" } });
    // A valid record for the hostile path, written the way the journal writes one.
    const std::string bad = FormatJournalRecord({ JOURNAL_NEW_FILE, 0, GetParam() });
    WriteWholeFile(JournalPath(), ReadWholeFile(JournalPath()) + bad);

    EXPECT_EQ(RECOVERY_SET_ASIDE, RecoverUpgrade(m_dir));
    EXPECT_EQ("outside", ReadWholeFile(outside));
    EXPECT_EQ("inside", ReadWholeFile(Path("victim.txt")));
    EXPECT_EQ("backup", ReadWholeFile(Backup(1)));
    EXPECT_FALSE(PathExists(JournalPath()));
    EXPECT_TRUE(PathExists(JournalPath() + ".damaged"));
    ::DeleteFileA(outside.c_str());
}

INSTANTIATE_TEST_SUITE_P(Paths, HostileJournalTest, ::testing::ValuesIn(s_hostilePaths));

TEST_F(UpgradeRecoveryTest, DamagedLinesSetTheJournalAside)
{
    std::string unknown = FormatJournalRecord({ JOURNAL_NEW_FILE, 0, "victim.txt" });
    unknown[9] = 'X';  // an unknown step; the checksum no longer fits either
    for (const std::string& line : { std::string("00000000 F 0 victim.txt\n"), std::string("garbage\n"), unknown,
                                    std::string("not the header\n") }) {
        WriteWholeFile(Path("victim.txt"), "inside");
        if (line == "not the header\n")
            WriteWholeFile(JournalPath(), line);
        else
            WriteWholeFile(JournalPath(), JOURNAL_HEADER + line);
        EXPECT_EQ(RECOVERY_SET_ASIDE, RecoverUpgrade(m_dir)) << line;
        EXPECT_EQ("inside", ReadWholeFile(Path("victim.txt"))) << line;
        EXPECT_TRUE(PathExists(JournalPath() + ".damaged")) << line;
    }
}

// ---- recovery that never makes things worse -----------------------------------

TEST_F(UpgradeRecoveryTest, UndoStopsAtAHeldBackupAndFinishesLater)
{
    // Two backups of one path (a journal of an older updater): the original,
    // then the first release's copy. The original's backup is held open.
    MakeBackupFolder();
    WriteWholeFile(Backup(1), "original");
    WriteWholeFile(Backup(2), "first release");
    WriteWholeFile(Path("app.dat"), "second release");
    Journal({ { JOURNAL_MOVED_ASIDE, 1, "app.dat" }, { JOURNAL_MOVED_ASIDE, 2, "app.dat" } });
    HANDLE hHeld = ::CreateFileA(Backup(1).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);

    EXPECT_EQ(RECOVERY_UNFINISHED, RecoverUpgrade(m_dir));
    EXPECT_TRUE(PathExists(JournalPath()));
    EXPECT_EQ("original", ReadWholeFile(Backup(1)));
    ::CloseHandle(hHeld);

    // The next start goes on where the first stopped, and nothing undone
    // before is undone again.
    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
    EXPECT_EQ("original", ReadWholeFile(Path("app.dat")));
    EXPECT_FALSE(PathExists(JournalPath()));
}

TEST_F(UpgradeRecoveryTest, BackupWhoseFolderIsGoneIsPutBack)
{
    MakeBackupFolder();
    WriteWholeFile(Backup(1), "old docs a");
    Journal({ { JOURNAL_MOVED_ASIDE, 1, "docs\\deep\\a.txt" } });

    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
    EXPECT_EQ("old docs a", ReadWholeFile(Path("docs\\deep\\a.txt")));
    EXPECT_FALSE(PathExists(JournalPath()));
}

TEST_F(UpgradeRecoveryTest, ReplacedFileComesBackInItsOwnCase)
{
    MakeBackupFolder();
    WriteWholeFile(Backup(1), "old readme");
    WriteWholeFile(Path("README.TXT"), "new readme");
    Journal({ { JOURNAL_MOVED_ASIDE, 1, "readme.txt" } });

    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
    WIN32_FIND_DATAA fd;
    HANDLE hFind = ::FindFirstFileA(Path("readme.txt").c_str(), &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFind);
    ::FindClose(hFind);
    EXPECT_STREQ("readme.txt", fd.cFileName);
    EXPECT_EQ("old readme", ReadWholeFile(Path("readme.txt")));
}

TEST_F(UpgradeRecoveryTest, FileInTheBackupFolderThatNoRecordNamesIsSetAside)
{
    MakeBackupFolder();
    WriteWholeFile(Backup(1), "old app");
    WriteWholeFile(Backup(7), "a stranger");
    WriteWholeFile(Path("app.dat"), "new app");
    Journal({ { JOURNAL_MOVED_ASIDE, 1, "app.dat" } });

    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
    EXPECT_EQ("old app", ReadWholeFile(Path("app.dat")));
    EXPECT_FALSE(PathExists(JournalPath()));
    EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
    EXPECT_EQ("a stranger", ReadWholeFile(Path(std::string(JOURNAL_BACKUP_FOLDER) + ".old1\\0\\7")));
    EXPECT_EQ(RECOVERY_NONE, RecoverUpgrade(m_dir));
}

TEST_F(UpgradeRecoveryTest, DamagedJournalsSetAsideKeepEachOther)
{
    WriteWholeFile(JournalPath(), "first damaged journal\n");
    EXPECT_EQ(RECOVERY_SET_ASIDE, RecoverUpgrade(m_dir));
    WriteWholeFile(JournalPath(), "second damaged journal\n");
    EXPECT_EQ(RECOVERY_SET_ASIDE, RecoverUpgrade(m_dir));
    EXPECT_EQ("first damaged journal\n", ReadWholeFile(JournalPath() + ".damaged"));
    EXPECT_EQ("second damaged journal\n", ReadWholeFile(JournalPath() + ".damaged2"));
}

TEST_F(UpgradeRecoveryTest, JournalLargerThanSixtyFourMebibytesIsRecovered)
{
    // A ZIP64 package may hold far more than 65,535 items with long names.
    const std::string dir(120, 'd');
    std::string text = JOURNAL_HEADER;
    for (int i = 0; text.size() <= (65u << 20); ++i)
        text += FormatJournalRecord({ JOURNAL_NEW_FILE, 0, dir + "\\" + std::string(100, 'f') + std::to_string(i) });
    text += FormatJournalRecord({ JOURNAL_COMPLETE, 0, "" });
    WriteWholeFile(JournalPath(), text);

    EXPECT_EQ(RECOVERY_CLEANED_UP, RecoverUpgrade(m_dir));
    EXPECT_FALSE(PathExists(JournalPath()));
}

TEST_F(UpgradeRecoveryTest, JournalOfAnOlderUpdaterFindsItsBackupsInTheFolderItself)
{
    ::CreateDirectoryA(Path(JOURNAL_BACKUP_FOLDER).c_str(), nullptr);
    WriteWholeFile(BackupPath(m_dir, 1, /*bFlat=*/true), "old app");
    WriteWholeFile(Path("app.dat"), "new app");
    WriteWholeFile(JournalPath(), std::string(JOURNAL_HEADER_FLAT) + FormatJournalRecord({ JOURNAL_MOVED_ASIDE, 1, "app.dat" }));

    EXPECT_EQ(RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
    EXPECT_EQ("old app", ReadWholeFile(Path("app.dat")));
    EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
}

TEST_F(UpgradeRecoveryTest, StrayKeptSignatureOfAnOlderUpdaterIsRemoved)
{
    WriteWholeFile(Path("scrivel.zip.minisig"), "kept");
    WriteWholeFile(Path("scrivel.zip.minisig.new"), "half kept");
    EXPECT_EQ(RECOVERY_NONE, RecoverUpgrade(m_dir));
    EXPECT_FALSE(PathExists(Path("scrivel.zip.minisig.new")));
    EXPECT_EQ("kept", ReadWholeFile(Path("scrivel.zip.minisig")));
}

// A plain file keeps its name through an upgrade: it gets a second name in
// the backup folder, the new file is written in the staging folder and then
// renamed over it. Each moment a run can die at is recovered.
struct KeptNameCase {
    const char* pszLabel;
    bool bLinked;    // the backup is a second name of app.dat
    bool bStaged;    // a new file waits in the staging folder
    bool bReplaced;  // the new file has taken app.dat's place
    bool bComplete;
};

std::ostream& operator<<(std::ostream& os, const KeptNameCase& c)
{
    return os << c.pszLabel;
}

constexpr KeptNameCase s_keptNames[] = {
    { "second name made", true, false, false, false },
    { "new file half written beside it", true, true, false, false },
    { "new file in place", false, false, true, false },
    { "new file in place, the next one staged", false, true, true, false },
    { "complete", false, false, true, true },
};

class KeptNameRecoveryTest : public UpgradeRecoveryTest, public ::testing::WithParamInterface<KeptNameCase> {};

TEST_P(KeptNameRecoveryTest, LeavesOneOfTheTwoReleasesWholeAndNothingElse)
{
    const KeptNameCase& c = GetParam();
    MakeBackupFolder();
    WriteWholeFile(Path("keep.txt"), "kept");
    if (c.bLinked) {
        WriteWholeFile(Path("app.dat"), "old app");
        ASSERT_TRUE(::CreateHardLinkA(Backup(1).c_str(), Path("app.dat").c_str(), nullptr)) << ::GetLastError();
    } else {
        WriteWholeFile(Backup(1), "old app");
    }
    if (c.bStaged) {
        ::CreateDirectoryA(StagingFolder(m_dir).c_str(), nullptr);
        WriteWholeFile(StagingPath(m_dir, 2), "new, half");
    }
    if (c.bReplaced)
        WriteWholeFile(Path("app.dat"), "new app");
    std::vector<JournalRecord> records = { { JOURNAL_MOVED_ASIDE, 1, "app.dat" } };
    if (c.bComplete)
        records.push_back({ JOURNAL_COMPLETE, 0, "" });
    Journal(records);

    EXPECT_EQ(c.bComplete ? RECOVERY_CLEANED_UP : RECOVERY_ROLLED_BACK, RecoverUpgrade(m_dir));
    EXPECT_EQ(c.bComplete ? "new app" : "old app", ReadWholeFile(Path("app.dat")));
    EXPECT_EQ("kept", ReadWholeFile(Path("keep.txt")));
    EXPECT_FALSE(PathExists(JournalPath()));
    EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));
    EXPECT_FALSE(PathExists(Path(std::string(JOURNAL_BACKUP_FOLDER) + ".old1")));
}

INSTANTIATE_TEST_SUITE_P(Moments, KeptNameRecoveryTest, ::testing::ValuesIn(s_keptNames));

TEST(UpgradeJournalFormatTest, RecordsReadBackAsWritten)
{
    const JournalRecord records[] = {
        { JOURNAL_MOVED_ASIDE, 4294967295ul, "Scrivel Documentation\\scrivel.html" },
        { JOURNAL_NEW_FILE, 0, "a b\\c  d.txt" },
        { JOURNAL_NEW_DIRECTORY, 0, "lib" },
        { JOURNAL_COMPLETE, 0, "" },
        LeftAlone("docs\\a b.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 0x01c2345678abcdefull),
    };
    for (const JournalRecord& r : records) {
        std::string line = FormatJournalRecord(r);
        ASSERT_EQ('\n', line.back());
        line.pop_back();
        JournalRecord back = {};
        ASSERT_TRUE(ParseJournalRecord(line, back)) << line;
        EXPECT_EQ(r.op, back.op);
        EXPECT_EQ(r.nBackup, back.nBackup);
        EXPECT_EQ(r.path, back.path);
        EXPECT_EQ(r.dwAttributes, back.dwAttributes);
        EXPECT_EQ(r.nCreationTime, back.nCreationTime);
        EXPECT_EQ(r.nAccessTime, back.nAccessTime);
        EXPECT_EQ(r.nWriteTime, back.nWriteTime);
    }
}

TEST(UpgradeJournalFormatTest, DamagedRecordOfAFileLeftAloneIsRefused)
{
    JournalRecord record = LeftAlone("a.txt", FILE_ATTRIBUTE_ARCHIVE, 1);
    std::string good = FormatJournalRecord(record);
    good.pop_back();
    JournalRecord back;
    ASSERT_TRUE(ParseJournalRecord(good, back)) << good;
    // The body after the checksum, changed, and summed again.
    const auto resum = [](const std::string& body) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08lx ", crc32(0L, reinterpret_cast<const Bytef*>(body.data()),
                                                      static_cast<uInt>(body.size())));
        return crc + body;
    };
    const std::string body = good.substr(9);
    for (const std::string& damaged : {
             resum("L 1 " + body.substr(4)),                           // a backup number
             resum(body.substr(0, 4) + "0000020" + body.substr(12)),   // a short field
             resum(body.substr(0, 4) + "00000010" + body.substr(12)),  // a directory's attribute
             resum(body.substr(0, 14) + "x" + body.substr(15)),        // no hex digit
             resum(body.substr(0, 4) + "00000020 1 2 3 a.txt"),        // short times
             resum(body.substr(0, body.size() - 5)),                   // no path
         }) {
        EXPECT_FALSE(ParseJournalRecord(damaged, back)) << damaged;
    }
}

}  // namespace
