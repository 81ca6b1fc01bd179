// The order of the extraction's file operations, as a power cut would see
// it: every kernel32 call of the run that writes, flushes, moves or deletes
// is recorded through the program's import table, and the trace is checked
// against the rules that keep a cut harmless.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/CStatic.h"
#include "install/ExtractPackage.h"
#include "install/ExtractionFixture.h"
#include "install/FileOpTrace.h"
#include "install/ProgramImage.h"
#include "install/TreeSnapshot.h"
#include "install/UpgradeJournalFormat.h"
#include "zip/ZipTestSupport.h"

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct OrderCase {
    const char* pszLabel;
    const char* pszFixture;
    bool bInstalled;  // an earlier release is in place
    bool bKeepSignature;
    bool bSucceeds;
};

std::ostream& operator<<(std::ostream& os, const OrderCase& c)
{
    return os << c.pszLabel;
}

constexpr OrderCase s_orders[] = {
    { "over the installed release", "release.zip", true, true, true },
    { "into an empty directory", "release.zip", false, false, true },
    { "over the installed release, failing at the last item", "badcrc.zip", true, true, false },
    { "a name twice: refused before any change", "newdirs.zip", true, false, false },
};

// A run of the extraction driver with every file operation traced.
class TracedRunTest : public CExtractionTest {
protected:
    void Prepare(const char* pszFixture, bool bInstalled)
    {
        ASSERT_NO_FATAL_FAILURE(Package(pszFixture));
        if (bInstalled)
            InstallRelease();
    }

    bool RunTraced(bool bKeepSignature, bool bFailMarkFlush = false, bool bFailTruncate = false,
                   CTrace::LinkFault linkFault = CTrace::LINKS_WORK)
    {
        CTrace trace;
        trace.bFailMarkFlush = bFailMarkFlush;
        trace.bFailTruncate = bFailTruncate;
        trace.linkFault = linkFault;
        const std::string signature = "new signature";
        bool bResult;
        {
            CTraceScope scope(trace);
            bResult = ExtractPackageInto([this] { return CString(m_install.c_str()); }, &m_status,
                                         INVALID_HANDLE_VALUE, nullptr, bKeepSignature ? &signature : nullptr);
        }
        m_ops = trace.ops;
        return bResult;
    }

    static std::string Backslashed(std::string path)
    {
        for (char& ch : path) {
            if (ch == '/')
                ch = '\\';
        }
        return path;
    }
    bool IsInstalled(const std::string& path) const { return path.compare(0, m_install.size(), m_install) == 0; }
    bool IsJournal(const std::string& path) const { return path == m_install + "\\" + JOURNAL_FILE_NAME; }
    // As the journal spells it: with backslashes.
    std::string Relative(const std::string& path) const
    {
        std::string relative = path.substr(m_install.size() + 1);
        for (char& ch : relative) {
            if (ch == '/')
                ch = '\\';
        }
        return relative;
    }
    bool IsBackup(const std::string& path) const
    {
        return path.compare(0, BackupFolder().size(), BackupFolder()) == 0;
    }
    std::string BackupFolder() const { return m_install + "\\" + JOURNAL_BACKUP_FOLDER + "\\"; }
    // A new file written in the staging folder before it takes its place.
    bool IsStaged(const std::string& path) const
    {
        const std::string folder = StagingFolder(m_install) + "\\";
        return path.compare(0, folder.size(), folder) == 0;
    }
    // A staged file of a new file, not of one that replaces another.
    static bool IsNewFile(const std::string& path)
    {
        return path.size() > 4 && path.compare(path.size() - 4, 4, ".new") == 0;
    }
    // The backup number in a backup's or staged file's name.
    static std::string NumberIn(const std::string& path)
    {
        const std::string name = path.substr(path.rfind('\\') + 1);
        return name.substr(0, name.find('.'));
    }

    std::vector<CFileOp> m_ops;
};

class PowerLossOrderTest : public TracedRunTest, public ::testing::WithParamInterface<OrderCase> {
protected:
    void SetUp() override
    {
        TracedRunTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Prepare(GetParam().pszFixture, GetParam().bInstalled));
    }
};

TEST_P(PowerLossOrderTest, NoStepComesBeforeTheFlushItNeeds)
{
    EXPECT_EQ(GetParam().bSucceeds, RunTraced(GetParam().bKeepSignature));
    ASSERT_FALSE(m_ops.empty());

    std::string journalWritten, journalFlushed;
    std::map<std::string, bool> unflushed;  // files of the release: written since their last flush
    bool bMarkOnDisk = false;
    int nSetAside = 0;
    std::set<std::string> linked;  // backup numbers
    for (size_t i = 0; i < m_ops.size(); ++i) {
        const CFileOp& op = m_ops[i];
        const std::string where = " (step " + std::to_string(i) + ": " + op.path + ")";
        // A file as unflushed knows it: an item's name may hold slashes.
        const std::string file = Backslashed(op.path);
        switch (op.kind) {
        case CFileOp::OP_CREATE:
            // (Opened again, to be flushed, a file is as it was.)
            if (IsInstalled(op.path) && !IsJournal(op.path) && (!IsBackup(op.path) || IsStaged(op.path)) &&
                op.dwDisposition != OPEN_EXISTING)
                unflushed[file] = false;
            if (IsInstalled(op.path) && !IsJournal(op.path) && !IsBackup(op.path)) {
                // The plan is on disk before the first change, moves or not.
                EXPECT_FALSE(journalFlushed.empty()) << "made before the journal was on disk" << where;
                // A file is made only once the journal names it: as new, or as moved aside.
                EXPECT_TRUE(Contains(journalWritten, " " + Relative(op.path) + "\n")) << "made unrecorded" << where;
            }
            break;
        case CFileOp::OP_MKDIR:
            // No folder, of the release or of the journal's own, before the plan is on disk.
            EXPECT_FALSE(journalFlushed.empty()) << "folder made before the journal was on disk" << where;
            if (IsInstalled(op.path) && !IsBackup(op.path + "\\")) {
                EXPECT_TRUE(Contains(journalFlushed, " D 0 " + Relative(op.path) + "\n")) << "made unrecorded" << where;
            }
            break;
        case CFileOp::OP_WRITE:
            if (IsJournal(op.path))
                journalWritten += op.data;
            else if (unflushed.count(file))
                unflushed[file] = true;
            break;
        case CFileOp::OP_FLUSH:
            if (IsJournal(op.path)) {
                journalFlushed = journalWritten;
                if (!bMarkOnDisk && Contains(journalFlushed, " C 0 \n")) {
                    bMarkOnDisk = true;
                    // Every file of the release is on disk before the mark.
                    for (const auto& f : unflushed)
                        EXPECT_FALSE(f.second) << "not flushed before the mark: " << f.first;
                }
            } else if (unflushed.count(file)) {
                unflushed[file] = false;
            }
            break;
        case CFileOp::OP_MOVE:
            if (IsBackup(op.target) && !IsBackup(op.path)) {
                // An existing file moves aside only once its record is on disk.
                EXPECT_TRUE(Contains(journalFlushed, " B " + NumberIn(op.target) + " ")) << "move aside unrecorded" << where;
                ++nSetAside;
            } else if (IsStaged(op.path) && IsNewFile(op.path)) {
                // A new file takes its name only once its record is on disk,
                // and it is itself.
                EXPECT_TRUE(Contains(journalFlushed, " F " + NumberIn(op.path) + " " + Relative(op.target) + "\n"))
                    << "named unrecorded" << where;
            } else if (IsStaged(op.path)) {
                // A new file takes the place of an old one only once the old
                // one has its backup name.
                EXPECT_TRUE(linked.count(NumberIn(op.path))) << "replaced without a backup" << where;
            }
            if (IsStaged(op.path)) {
                // Its data may reach the disk after it has its name, but
                // before the mark; a program's, which is mapped once it
                // runs, before it has its name.
                EXPECT_FALSE(IsProgramImage(op.target) && unflushed[file]) << "program named unflushed" << where;
                unflushed[Backslashed(op.target)] = unflushed[file];
                unflushed.erase(file);
            }
            break;
        case CFileOp::OP_LINK:
            // Or it gets a second name in the backup folder.
            EXPECT_TRUE(IsBackup(op.target)) << where;
            EXPECT_TRUE(Contains(journalFlushed, " B " + NumberIn(op.target) + " ")) << "backup unrecorded" << where;
            linked.insert(NumberIn(op.target));
            ++nSetAside;
            break;
        case CFileOp::OP_DELETE:
            // A backup goes only after the mark is on disk (a staged file is
            // nobody's data).
            if (IsBackup(op.path) && !IsStaged(op.path)) {
                EXPECT_TRUE(bMarkOnDisk) << "backup deleted before the mark" << where;
            }
            break;
        default:
            break;
        }
    }
    EXPECT_EQ(GetParam().bSucceeds, bMarkOnDisk);
    if (GetParam().bInstalled && GetParam().bSucceeds) {
        EXPECT_GE(nSetAside, 2);  // first.txt and docs\a.txt at least
        EXPECT_EQ(2u, linked.size());  // both are plain files: they keep their names
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerLossOrderTest, ::testing::ValuesIn(s_orders));

// Which files keep their names: only a plain one, spelled as the item spells
// it, and no program's code. The others are moved aside. Either way the old
// files come back whole when the run fails.
struct RouteCase {
    const char* pszLabel;
    const char* pszFixture;
    bool bSucceeds;
};

std::ostream& operator<<(std::ostream& os, const RouteCase& c)
{
    return os << c.pszLabel;
}

constexpr RouteCase s_routes[] = {
    { "the upgrade succeeds", "routes.zip", true },
    { "the last item is damaged", "routes-badcrc.zip", false },
};

class ReplacementRouteTest : public TracedRunTest, public ::testing::WithParamInterface<RouteCase> {
protected:
    std::string NameOnDisk(const std::string& name) const
    {
        WIN32_FIND_DATAA fd;
        const HANDLE hFind = ::FindFirstFileA((m_install + "\\" + name).c_str(), &fd);
        if (hFind == INVALID_HANDLE_VALUE)
            return "<missing>";
        ::FindClose(hFind);
        return fd.cFileName;
    }
};

TEST_P(ReplacementRouteTest, OnlyPlainFilesKeepTheirNames)
{
    ASSERT_NO_FATAL_FAILURE(Package(GetParam().pszFixture));
    ASSERT_NO_FATAL_FAILURE(InstallRouteFiles());

    EXPECT_EQ(GetParam().bSucceeds, RunTraced(false));

    std::set<std::string> linked, movedAside;
    for (const CFileOp& op : m_ops) {
        const std::string name = op.path.substr(op.path.rfind('\\') + 1);
        if (op.kind == CFileOp::OP_LINK)
            linked.insert(name);
        else if (op.kind == CFileOp::OP_MOVE && IsBackup(op.target) && !IsBackup(op.path))
            movedAside.insert(name);
    }
    EXPECT_EQ(std::set<std::string>({ "plain.txt" }), linked);
    EXPECT_EQ(std::set<std::string>({ "readonly.txt", "hidden.txt", "tool.exe", "README.TXT" }), movedAside);
    for (const CRouteFile& old : s_routeFiles) {
        const std::string path = m_install + "\\" + old.pszName;
        if (GetParam().bSucceeds) {
            EXPECT_EQ("new " + NameOnDisk(old.pszName), ReadWholeFile(path));
        } else {
            EXPECT_EQ(std::string("old ") + old.pszName, ReadWholeFile(path));
            EXPECT_EQ(old.pszName, NameOnDisk(old.pszName));
            EXPECT_EQ(old.dwAttributes, ::GetFileAttributesA(path.c_str())) << old.pszName;
        }
    }
    if (GetParam().bSucceeds) {
        EXPECT_EQ("README.TXT", NameOnDisk("readme.txt"));  // the package's spelling
    }
    EXPECT_FALSE(PathExists(m_install + "\\" + JOURNAL_BACKUP_FOLDER));
    EXPECT_FALSE(PathExists(m_install + "\\" + JOURNAL_FILE_NAME));
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplacementRouteTest, ::testing::ValuesIn(s_routes));

// When a staged file cannot take its place by the cheap route: the old file
// is moved aside instead, and the result is the same, either way.
struct PlacingFaultCase {
    const char* pszLabel;
    CTrace::LinkFault fault;
    const char* pszFixture;
    bool bSucceeds;
};

std::ostream& operator<<(std::ostream& os, const PlacingFaultCase& c)
{
    return os << c.pszLabel;
}

constexpr PlacingFaultCase s_placingFaults[] = {
    { "a volume without hard links", CTrace::NO_LINKS, "release.zip", true },
    { "a volume without hard links, the last item failing", CTrace::NO_LINKS, "badcrc.zip", false },
    { "the first link refused", CTrace::FIRST_LINK_REFUSED, "release.zip", true },
    { "the first link refused, the last item failing", CTrace::FIRST_LINK_REFUSED, "badcrc.zip", false },
    { "a rename refused after the link", CTrace::REPLACING_RENAME_REFUSED, "release.zip", true },
    { "a rename refused after the link, the last item failing", CTrace::REPLACING_RENAME_REFUSED, "badcrc.zip",
      false },
};

class PlacingFaultTest : public TracedRunTest, public ::testing::WithParamInterface<PlacingFaultCase> {};

TEST_P(PlacingFaultTest, OldFileIsMovedAsideInsteadAndTheResultIsWhole)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(GetParam().pszFixture, true));
    const CTree before = Snapshot(m_install);

    EXPECT_EQ(GetParam().bSucceeds, RunTraced(true, false, false, GetParam().fault));

    size_t nMovedAside = 0;
    for (const CFileOp& op : m_ops)
        nMovedAside += op.kind == CFileOp::OP_MOVE && IsBackup(op.target) && !IsBackup(op.path);
    EXPECT_GE(nMovedAside, 1u) << "the fault was met";
    if (GetParam().bSucceeds) {
        EXPECT_EQ("new first", ReadWholeFile(m_install + "\\first.txt"));
        EXPECT_EQ("new docs a", ReadWholeFile(m_install + "\\docs\\a.txt"));
        EXPECT_EQ("the last item", ReadWholeFile(m_install + "\\last.txt"));
        EXPECT_FALSE(PathExists(m_install + "\\" + JOURNAL_BACKUP_FOLDER));
        EXPECT_FALSE(PathExists(m_install + "\\" + JOURNAL_FILE_NAME));
    } else {
        EXPECT_EQ(before, Snapshot(m_install));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, PlacingFaultTest, ::testing::ValuesIn(s_placingFaults));

// A completion mark that cannot be flushed: the result is what recovery then
// makes of the disk.
TEST_F(TracedRunTest, MarkThatCannotBeFlushedIsTakenOffAndRolledBack)
{
    ASSERT_NO_FATAL_FAILURE(Prepare("release.zip", true));
    EXPECT_FALSE(RunTraced(true, /*bFailMarkFlush=*/true));
    EXPECT_EQ("old first", ReadWholeFile(m_install + "\\first.txt"));
    EXPECT_EQ("old signature", ReadWholeFile(m_install + "\\scrivel.zip.minisig"));
    EXPECT_FALSE(PathExists(m_install + "\\last.txt"));
    EXPECT_FALSE(PathExists(m_install + "\\" + JOURNAL_FILE_NAME));
}

TEST_F(TracedRunTest, MarkThatCannotBeTakenOffStandsAndSoDoesTheUpgrade)
{
    ASSERT_NO_FATAL_FAILURE(Prepare("release.zip", true));
    EXPECT_TRUE(RunTraced(true, /*bFailMarkFlush=*/true, /*bFailTruncate=*/true));
    EXPECT_EQ("new first", ReadWholeFile(m_install + "\\first.txt"));
    EXPECT_EQ("new signature", ReadWholeFile(m_install + "\\scrivel.zip.minisig"));
    EXPECT_FALSE(PathExists(m_install + "\\" + JOURNAL_FILE_NAME));
}

}  // namespace
