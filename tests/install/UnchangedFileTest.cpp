// An installed file that already holds exactly its item's bytes is not
// written again: over an installed release, one file of the package's is
// installed equal, edited by the user (same size, other bytes), of another
// size, read-only, hidden, spelled otherwise, or held open by another
// program. Each case checks the end state against an extraction of the same
// package into an empty directory, the journal's records and the file
// operations of the run, and the rollback after a failing last item.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/CStatic.h"
#include "install/ExtractPackage.h"
#include "install/ExtractionFixture.h"
#include "install/FileOpTrace.h"
#include "install/TreeSnapshot.h"
#include "install/UpgradeJournalFormat.h"
#include "zip/ItemInflater.h"
#include "zip/ZipTestSupport.h"

namespace {

enum Content { EQUAL, EDITED_FIRST_BYTE, EDITED_BYTE_70000, EDITED_LAST_BYTE, OTHER_SIZE };
// huge.bin is larger than what the extraction holds of a file that matches
// so far, and than what it lets wait between inflating and writing.
const size_t HUGE_ITEM_SIZE = 4500000;
static_assert(HUGE_ITEM_SIZE > CItemInflater::HELD_BYTES && HUGE_ITEM_SIZE > CItemInflater::PIPE_BYTES,
              "huge.bin must not fit");
enum Hold { NOT_HELD, HELD_SHARING_READ, HELD_SHARING_NOTHING };
enum Outcome {
    LEFT_ALONE,  // untouched until the mark, then its item's times and attributes
    REPLACED,    // backed up and written anew, as every replaced file was before
    FAILS,       // the item cannot be put in place: the upgrade rolls back
};

struct UnchangedCase {
    const char* pszLabel;
    const char* pszItem;    // in same.zip (and its bytes in same-items)
    const char* pszOnDisk;  // the installed file's name
    Content content;
    DWORD dwAttributes;     // the installed file's
    Hold hold;
    Outcome outcome;
    // Of the item's size, spelled as the item: compared with it before it is recorded.
    bool bCompared;
};

std::ostream& operator<<(std::ostream& os, const UnchangedCase& c)
{
    return os << c.pszLabel;
}

const DWORD A = FILE_ATTRIBUTE_ARCHIVE;
const DWORD RO = FILE_ATTRIBUTE_READONLY;

const UnchangedCase s_cases[] = {
    { "equal", "small.txt", "small.txt", EQUAL, A, NOT_HELD, LEFT_ALONE, true },
    { "equal, larger than the transfer buffer", "big.bin", "big.bin", EQUAL, A, NOT_HELD, LEFT_ALONE, true },
    { "equal, empty", "empty.txt", "empty.txt", EQUAL, A, NOT_HELD, LEFT_ALONE, true },
    { "edited by the user, its first byte", "small.txt", "small.txt", EDITED_FIRST_BYTE, A, NOT_HELD, REPLACED, true },
    { "edited by the user, its last byte of 100,000", "big.bin", "big.bin", EDITED_LAST_BYTE, A, NOT_HELD, REPLACED,
      true },
    { "of another size", "big.bin", "big.bin", OTHER_SIZE, A, NOT_HELD, REPLACED, false },
    { "equal, of 4,500,000 bytes", "huge.bin", "huge.bin", EQUAL, A, NOT_HELD, LEFT_ALONE, true },
    { "edited by the user, its last byte of 4,500,000", "huge.bin", "huge.bin", EDITED_LAST_BYTE, A, NOT_HELD,
      REPLACED, true },
    { "edited by the user, its byte 70,000 of 4,500,000", "huge.bin", "huge.bin", EDITED_BYTE_70000, A, NOT_HELD,
      REPLACED, true },
    { "read-only, equal", "small.txt", "small.txt", EQUAL, RO | A, NOT_HELD, LEFT_ALONE, true },
    { "read-only, edited", "small.txt", "small.txt", EDITED_LAST_BYTE, RO | A, NOT_HELD, REPLACED, true },
    { "writable, equal to a read-only item", "readonly-item.txt", "readonly-item.txt", EQUAL, A, NOT_HELD, LEFT_ALONE,
      true },
    { "plain, equal to a hidden item", "hidden-item.txt", "hidden-item.txt", EQUAL, A, NOT_HELD, LEFT_ALONE, true },
    { "hidden and system, equal", "small.txt", "small.txt", EQUAL,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | A, NOT_HELD, LEFT_ALONE, true },
    { "a program, equal", "tool.exe", "tool.exe", EQUAL, A, NOT_HELD, LEFT_ALONE, true },
    { "equal, spelled in another case than the item", "README.TXT", "readme.txt", EQUAL, A, NOT_HELD, REPLACED,
      false },
    { "equal, held open by a program that shares reading", "small.txt", "small.txt", EQUAL, A, HELD_SHARING_READ,
      LEFT_ALONE, true },
    { "edited, held open by a program that shares reading", "small.txt", "small.txt", EDITED_LAST_BYTE, A,
      HELD_SHARING_READ, FAILS, true },
    { "equal, held open by a program that shares nothing", "small.txt", "small.txt", EQUAL, A, HELD_SHARING_NOTHING,
      FAILS, true },
};

const char* const s_items[] = { "first-new.txt", "small.txt",  "big.bin",    "huge.bin", "empty.txt",
                                "readonly-item.txt", "hidden-item.txt", "README.TXT", "tool.exe", "last.txt" };

// Another program that holds a file open (tests/support/holdfile.cpp) until
// the object goes.
class CHoldingProgram {
public:
    CHoldingProgram() = default;
    ~CHoldingProgram()
    {
        if (m_pi.hProcess) {
            ::TerminateProcess(m_pi.hProcess, 0);
            ::WaitForSingleObject(m_pi.hProcess, 10000);
            ::CloseHandle(m_pi.hProcess);
            ::CloseHandle(m_pi.hThread);
        }
    }
    CHoldingProgram(const CHoldingProgram&) = delete;
    CHoldingProgram& operator=(const CHoldingProgram&) = delete;

    // True once it says that it holds the file.
    bool Hold(const std::string& path, bool bShareRead)
    {
        std::string exe = ZipFixture("");
        exe = exe.substr(0, exe.size() - std::string("zip\\fixtures\\").size()) + "bin\\holdfile.exe";
        std::string line = "\"" + exe + "\" \"" + path + "\" 600000" + (bShareRead ? " read" : "");
        SECURITY_ATTRIBUTES sa = { sizeof sa, nullptr, TRUE };
        HANDLE hRead = nullptr, hWrite = nullptr;
        if (!::CreatePipe(&hRead, &hWrite, &sa, 0))
            return false;
        ::SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = hWrite;
        si.hStdError = hWrite;
        si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        const bool bStarted =
            ::CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &m_pi) !=
            FALSE;
        ::CloseHandle(hWrite);
        std::string said;
        char ch;
        DWORD nRead = 0;
        while (bStarted && said.find("held") == std::string::npos && ::ReadFile(hRead, &ch, 1, &nRead, nullptr) &&
               nRead == 1)
            said += ch;
        ::CloseHandle(hRead);
        return said.find("held") != std::string::npos;
    }

private:
    PROCESS_INFORMATION m_pi = {};
};

class UnchangedFileTest : public CExtractionTest, public ::testing::WithParamInterface<UnchangedCase> {
protected:
    static std::string ItemBytes(const char* pszItem)
    {
        return ReadWholeFile(ZipFixture(std::string("same-items\\") + pszItem));
    }

    // The installed release: the case's file, a file that no item names,
    // and the kept signature, all of another time.
    void InstallCase()
    {
        const UnchangedCase& c = GetParam();
        std::string bytes = ItemBytes(c.pszItem);
        switch (c.content) {
        case EQUAL: break;
        case EDITED_FIRST_BYTE: bytes[0] ^= 0x20; break;
        case EDITED_BYTE_70000: bytes.at(70000) ^= 0x20; break;
        case EDITED_LAST_BYTE: bytes.back() ^= 0x20; break;
        case OTHER_SIZE: bytes += "and a line that the user added\n"; break;
        }
        for (const auto& file : { std::make_pair(std::string(c.pszOnDisk), bytes),
                                  std::make_pair(std::string("user notes.txt"), std::string("the user's notes")),
                                  std::make_pair(std::string("scrivel.zip.minisig"), std::string("old signature")) }) {
            WriteWholeFile(Path(file.first), file.second);
            ASSERT_NO_FATAL_FAILURE(SetOldTimes(Path(file.first), 2001));
        }
        ASSERT_TRUE(::SetFileAttributesA(Path(c.pszOnDisk).c_str(), c.dwAttributes));
    }

    // The run, traced, with the case's file held as it says.
    bool RunHeldAndTraced()
    {
        CHoldingProgram holder;
        if (GetParam().hold != NOT_HELD) {
            EXPECT_TRUE(holder.Hold(Path(GetParam().pszOnDisk), GetParam().hold == HELD_SHARING_READ));
        }
        const std::string signature = "new signature";
        CTraceScope scope(m_trace);
        return ExtractPackageInto([this] { return CString(m_install.c_str()); }, &m_status, INVALID_HANDLE_VALUE,
                                  nullptr, &signature);
    }

    // The journal's records, in the order written.
    std::vector<JournalRecord> Records() const
    {
        std::vector<JournalRecord> records;
        const std::string& text = m_trace.journal;
        for (size_t pos = std::string(JOURNAL_HEADER).size(); pos < text.size();) {
            const size_t end = text.find('\n', pos);
            JournalRecord record;
            EXPECT_NE(std::string::npos, end);
            if (end == std::string::npos)
                break;
            EXPECT_TRUE(ParseJournalRecord(text.substr(pos, end - pos), record)) << text.substr(pos, end - pos);
            records.push_back(record);
            pos = end + 1;
        }
        return records;
    }

    // The tree that extracting the package into an empty directory gives.
    CTree FreshTree()
    {
        const std::string fresh = m_install + ".fresh";
        RemoveTree(fresh);
        ::CreateDirectoryA(fresh.c_str(), nullptr);
        EXPECT_TRUE(::CopyFileA(ZipFixture("same.zip").c_str(), (fresh + "\\scrivel.zip").c_str(), FALSE));
        EXPECT_TRUE(ExtractPackageInto([&fresh] { return CString(fresh.c_str()); }, &m_status));
        CTree tree = Snapshot(fresh);
        RemoveTree(fresh);
        return tree;
    }

    // The calls of the run that wrote, moved, flushed or set anything of the installed file.
    std::vector<CFileOp> OpsOnTheFile() const
    {
        std::vector<CFileOp> ops;
        const std::string path = Path(GetParam().pszOnDisk);
        for (const CFileOp& op : m_trace.ops) {
            if (::lstrcmpiA(op.path.c_str(), path.c_str()) == 0 || ::lstrcmpiA(op.target.c_str(), path.c_str()) == 0)
                ops.push_back(op);
        }
        return ops;
    }

    CTrace m_trace;
};

TEST_P(UnchangedFileTest, EndStateIsThatOfAFreshExtractionAndOnlyChangesAreRecorded)
{
    const UnchangedCase& c = GetParam();
    const CTree fresh = FreshTree();
    ASSERT_NO_FATAL_FAILURE(InstallCase());
    ASSERT_NO_FATAL_FAILURE(Package("same.zip"));
    const CTree before = Snapshot(m_install);

    const bool bResult = RunHeldAndTraced();
    ASSERT_EQ(c.outcome != FAILS, bResult);
    const CTree after = Snapshot(m_install);

    if (c.outcome == FAILS) {
        EXPECT_EQ(before, after);
    } else {
        // Every item as extracting it gives it: names, bytes, attributes and
        // write times; the file that no item names, untouched.
        CTree expected = fresh;
        expected.erase("scrivel.zip");
        expected["user notes.txt"] = before.at("user notes.txt");
        CTree got = after;
        got.erase("scrivel.zip");
        EXPECT_EQ("new signature", got["scrivel.zip.minisig"].content);
        got.erase("scrivel.zip.minisig");
        EXPECT_EQ(expected, got);
    }

    // The journal: the installed file is recorded as replaced only when it
    // is replaced; one that was compared first is recorded only after the
    // first item (a new file), one that was not when the journal began.
    const std::vector<JournalRecord> records = Records();
    int nBackups = 0, nLeftAlone = 0, nComplete = 0;
    size_t nBackupAt = 0, nFirstNewAt = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const JournalRecord& r = records[i];
        if (r.op == JOURNAL_MOVED_ASIDE && r.path == c.pszOnDisk) {
            ++nBackups;
            nBackupAt = i;
        } else if (r.op == JOURNAL_MOVED_ASIDE) {
            EXPECT_EQ("scrivel.zip.minisig", r.path);  // the kept signature, replaced last
        }
        if (r.op == JOURNAL_NEW_FILE && r.path == "first-new.txt")
            nFirstNewAt = i;
        if (r.op == JOURNAL_LEFT_ALONE) {
            ++nLeftAlone;
            EXPECT_EQ(c.pszOnDisk, r.path);
            EXPECT_EQ(after.at(c.pszOnDisk).dwAttributes, r.dwAttributes);
            EXPECT_EQ(after.at(c.pszOnDisk).nWriteTime, r.nWriteTime);
        }
        nComplete += r.op == JOURNAL_COMPLETE;
    }
    EXPECT_EQ(c.outcome == LEFT_ALONE ? 0 : 1, nBackups);
    EXPECT_EQ(c.outcome == LEFT_ALONE ? 1 : 0, nLeftAlone);
    EXPECT_EQ(c.outcome == FAILS ? 0 : 1, nComplete);
    if (nBackups == 1) {
        EXPECT_EQ(c.bCompared, nBackupAt > nFirstNewAt) << "recorded " << (c.bCompared ? "before" : "after")
                                                         << " the extraction began";
    }

    // A file left alone is read, never written, moved, linked or flushed;
    // its time and attributes are set only once the mark is on the disk.
    if (c.outcome == LEFT_ALONE) {
        std::string journalWritten;
        bool bMarkOnDisk = false;
        for (const CFileOp& op : m_trace.ops) {
            if (op.path == Path(JOURNAL_FILE_NAME)) {
                if (op.kind == CFileOp::OP_WRITE)
                    journalWritten += op.data;
                if (op.kind == CFileOp::OP_FLUSH && journalWritten.find(" C 0 \n") != std::string::npos)
                    bMarkOnDisk = true;
                continue;
            }
            const bool bThisFile = ::lstrcmpiA(op.path.c_str(), Path(c.pszOnDisk).c_str()) == 0 ||
                                   ::lstrcmpiA(op.target.c_str(), Path(c.pszOnDisk).c_str()) == 0;
            if (!bThisFile)
                continue;
            EXPECT_TRUE(op.kind == CFileOp::OP_SETTIME || op.kind == CFileOp::OP_SETATTR)
                << "call " << op.kind << " on the file left alone";
            EXPECT_TRUE(bMarkOnDisk) << "call " << op.kind << " on the file left alone before the mark";
        }
    }
}

TEST_P(UnchangedFileTest, FailingLastItemGivesBackExactlyTheOldInstallation)
{
    const UnchangedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(InstallCase());
    ASSERT_NO_FATAL_FAILURE(Package("same-badcrc.zip"));
    const CTree before = Snapshot(m_install);

    EXPECT_FALSE(RunHeldAndTraced());
    EXPECT_EQ(before, Snapshot(m_install));
    EXPECT_FALSE(PathExists(Path(JOURNAL_FILE_NAME)));
    EXPECT_FALSE(PathExists(Path(JOURNAL_BACKUP_FOLDER)));

    // No file left alone is recorded before the mark, which never came; a
    // file that would have been left alone is never touched at all.
    for (const JournalRecord& r : Records()) {
        EXPECT_NE(JOURNAL_LEFT_ALONE, r.op) << r.path;
        EXPECT_NE(JOURNAL_COMPLETE, r.op);
    }
    if (c.outcome == LEFT_ALONE) {
        EXPECT_TRUE(OpsOnTheFile().empty()) << OpsOnTheFile().size() << " calls on the file left alone";
    }
}

INSTANTIATE_TEST_SUITE_P(InstalledFiles, UnchangedFileTest, ::testing::ValuesIn(s_cases));

}  // namespace

// Many files of the item's size in a row that differ: each is recorded
// before it is touched, and a file that holds its item's bytes after any
// run of them is still left alone.
namespace {

struct StreakCase {
    const char* pszLabel;
    int nDifferingFirst;  // s000 to this (exclusive) differ; the rest hold their items' bytes
    bool bAlternate;      // instead: every other file differs
    int nLeftAlone;
};

std::ostream& operator<<(std::ostream& os, const StreakCase& c)
{
    return os << c.pszLabel;
}

const StreakCase s_streaks[] = {
    { "every file differs", 100, false, 0 },
    { "80 differ, then 20 are equal", 80, false, 20 },
    { "every other file differs", 0, true, 50 },
};

class DifferingRunTest : public CExtractionTest, public ::testing::WithParamInterface<StreakCase> {};

TEST_P(DifferingRunTest, EveryEqualFileIsLeftAloneAndEveryOtherRecordedBeforeItMoves)
{
    const StreakCase& c = GetParam();
    for (int i = 0; i < 100; ++i) {
        char name[16], bytes[32];
        std::snprintf(name, sizeof name, "s%03d.txt", i);
        const bool bDiffers = c.bAlternate ? i % 2 == 0 : i < c.nDifferingFirst;
        std::snprintf(bytes, sizeof bytes, bDiffers ? "edited! item %03d" : "release item %03d", i);
        WriteWholeFile(Path(name), bytes);
    }
    ASSERT_NO_FATAL_FAILURE(Package("streak.zip"));

    CTrace trace;
    bool bResult;
    {
        CTraceScope scope(trace);
        bResult = ExtractPackageInto([this] { return CString(m_install.c_str()); }, &m_status);
    }
    ASSERT_TRUE(bResult);
    for (int i = 0; i < 100; ++i) {
        char name[16], bytes[32];
        std::snprintf(name, sizeof name, "s%03d.txt", i);
        std::snprintf(bytes, sizeof bytes, "release item %03d", i);
        EXPECT_EQ(bytes, ReadWholeFile(Path(name))) << name;
    }

    // Every file is moved aside or gets its backup name only once its record
    // is on the disk.
    std::string journalWritten, journalFlushed;
    int nBackedUp = 0;
    const std::string backups = Path(JOURNAL_BACKUP_FOLDER) + "\\";
    for (const CFileOp& op : trace.ops) {
        if (op.path == Path(JOURNAL_FILE_NAME)) {
            if (op.kind == CFileOp::OP_WRITE)
                journalWritten += op.data;
            else if (op.kind == CFileOp::OP_FLUSH)
                journalFlushed = journalWritten;
            continue;
        }
        const bool bToBackup = (op.kind == CFileOp::OP_LINK || op.kind == CFileOp::OP_MOVE) &&
                               op.target.compare(0, backups.size(), backups) == 0 &&
                               op.path.compare(0, backups.size(), backups) != 0;
        if (bToBackup) {
            ++nBackedUp;
            const std::string number = op.target.substr(op.target.rfind('\\') + 1);
            EXPECT_NE(std::string::npos, journalFlushed.find(" B " + number + " ")) << op.path << " -> " << op.target;
        }
    }

    int nLeftAlone = 0, nReplaced = 0;
    for (const CFileOp& op : trace.ops) {
        if (op.kind != CFileOp::OP_WRITE || op.path != Path(JOURNAL_FILE_NAME))
            continue;
        int nInThisWrite = 0;
        for (size_t at = op.data.find(" B "); at != std::string::npos; at = op.data.find(" B ", at + 1))
            ++nInThisWrite;
        for (size_t at = op.data.find(" L 0 "); at != std::string::npos; at = op.data.find(" L 0 ", at + 1))
            ++nLeftAlone;
        nReplaced += nInThisWrite;
    }
    EXPECT_EQ(c.nLeftAlone, nLeftAlone);
    EXPECT_EQ(100, nLeftAlone + nReplaced);
    EXPECT_EQ(nReplaced, nBackedUp);
}

INSTANTIATE_TEST_SUITE_P(Runs, DifferingRunTest, ::testing::ValuesIn(s_streaks));

}  // namespace
