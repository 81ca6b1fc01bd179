// Every state that a power cut could leave during an upgrade whose package
// is assembled from the kept one and ranges of a loopback server, traced as
// one run from the assembly's first byte to the end of the extraction and
// its clean-up. After the next start's recovery the installed tree must be
// exactly the old one or exactly the new one, and the package in place
// exactly the old package or exactly the new one: never a mix, never zeros,
// since the next update would build on it. From some of those states the
// next update's download must end with exactly the new package, verified.
//
// The same for an upgrade that keeps no package, so that the package is
// downloaded whole, in place: there a cut may leave a partial package, which
// the next download must neither resume wrongly nor build on.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "delta/PackageDelta.h"
#include "install/DiskModel.h"
#include "install/ExtractPackage.h"
#include "install/ExtractionFixture.h"
#include "install/FileOpTrace.h"
#include "install/UpgradeRecovery.h"
#include "trust/VerifiedDownload.h"
#include "update/DownloadRequest.h"  // complete for PackageDelta.h
#include "update/DownloadStop.h"
#include "update/DownloadTestSupport.h"
#include "update/PackageFile.h"
#include "update/PartialDownload.h"
#include "update/UpdateLog.h"
#include "zip/ZipTestSupport.h"

using scrivel_test::Exchange;
using scrivel_test::ProgramDir;
using scrivel_test::ReadExchanges;
using scrivel_test::ServerUrl;

namespace {

const char PACKAGE_NAME[] = "scrivel.zip";

const UnflushedData s_data[] = { UNFLUSHED_KEPT, UNFLUSHED_LOST, UNFLUSHED_ZEROS, JOURNAL_ONLY_KEPT,
                                 JOURNAL_ONLY_ZEROS };
const char* const s_dataNames[] = { "kept", "lost", "zeros", "journal kept, others zeros",
                                    "journal zeros, others kept" };

std::string FixturePath(const std::string& name) { return ProgramDir() + "\\crash-delta-fixtures\\" + name; }

std::string PublicKey()
{
    const std::string text = ReadWholeFile(FixturePath("key.pub"));
    const size_t eol = text.find('\n');
    std::string key = eol == std::string::npos ? std::string() : text.substr(eol + 1);
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
        key.pop_back();
    return key;
}

bool IsPackageFile(const std::string& name)
{
    const CString package = PACKAGE_NAME;
    return name == PACKAGE_NAME || name == AssembledPackagePath(package).GetString() ||
           name == PartialDownloadPath(package).GetString() ||
           name == PartialDownloadPath(AssembledPackagePath(package)).GetString();
}

// The installed tree: all but the package and the files that assemble or resume it.
CNamedTree Installed(const CNamedTree& tree)
{
    CNamedTree installed;
    for (const auto& e : tree) {
        if (!IsPackageFile(e.first))
            installed.insert(e);
    }
    return installed;
}

// A file's bytes as CDiskModel names them ("attrs=N time=T " in front); false when there is none.
bool PackageBytes(const CNamedTree& tree, std::string& bytes)
{
    const auto it = tree.find(PACKAGE_NAME);
    if (it == tree.end())
        return false;
    const size_t nAttrs = it->second.find(' ');
    const size_t nTime = nAttrs == std::string::npos ? nAttrs : it->second.find(' ', nAttrs + 1);
    if (nTime == std::string::npos)
        return false;
    bytes = it->second.substr(nTime + 1);
    return true;
}

std::string Describe(const CNamedTree& tree)
{
    std::ostringstream os;
    for (const auto& e : tree) {
        std::string value = e.second.substr(0, 60);
        for (char& ch : value) {
            if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F)
                ch = '.';
        }
        os << "\n  " << e.first << " (" << e.second.size() << ") = " << value;
    }
    return os.str();
}

std::string Describe(const CFileOp& op)
{
    static const char* const s_kinds[] = { "create", "write", "flush", "truncate", "move", "delete",
                                           "link",   "mkdir", "rmdir", "setattr", "settime" };
    return std::string(s_kinds[op.kind]) + " " + op.path + (op.target.empty() ? "" : " -> " + op.target);
}

std::string Tail(const std::string& text, size_t n) { return text.size() > n ? text.substr(text.size() - n) : text; }

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// How the upgrade gets its package.
enum PackageWay { ASSEMBLED, WHOLE_IN_PLACE };

class CPackageCrashTest : public CExtractionTest {
protected:
    void SetUp() override
    {
        CExtractionTest::SetUp();
        m_cut = m_install + ".cut";
        m_log = m_install + ".log";
        ::DeleteFileA(m_log.c_str());
        SetUpdateLogPath(m_log);
        m_old = ReadWholeFile(FixturePath("old.zip"));
        m_new = ReadWholeFile(FixturePath("new.zip"));
        ASSERT_FALSE(m_old.empty());
        ASSERT_FALSE(m_new.empty());
        ASSERT_FALSE(m_key.empty());
    }
    void TearDown() override
    {
        SetUpdateLogPath(std::string());
        RemoveTree(m_cut);
        CExtractionTest::TearDown();
    }

    // The old release installed from its package, which stays as the kept
    // one unless the package comes whole.
    void InstallOldRelease()
    {
        WriteWholeFile(Path(PACKAGE_NAME), m_old);
        const std::string signature = "the old release's signature";
        ASSERT_TRUE(ExtractPackageInto([this] { return CString(m_install.c_str()); }, &m_status,
                                       INVALID_HANDLE_VALUE, nullptr, &signature));
        ASSERT_EQ(m_old, ReadWholeFile(Path(PACKAGE_NAME)));
        if (m_way == WHOLE_IN_PLACE) {
            ASSERT_TRUE(::DeleteFileA(Path(PACKAGE_NAME).c_str()));
        }
    }

    // The next release's package into dir: assembled from the kept one where it can be, verified.
    bool DownloadInto(const std::string& dir, std::string& accepted, CPackageFile& file)
    {
        CDownloadStop stop;
        try {
            return DownloadVerifiedPackage(ServerUrl("/new.zip?validator=etag").c_str(),
                                           ServerUrl("/new.zip.minisig").c_str(), m_key.c_str(),
                                           (dir + "\\" + PACKAGE_NAME).c_str(), nullptr, &stop, file, accepted);
        } catch (CInternetException* e) {
            ADD_FAILURE() << "CInternetException " << e->m_dwError;
            e->Delete();
            return false;
        }
    }

    // The upgrade as the updater makes it, traced: the download with the
    // assembly, then the extraction from the held package, with the clean-up.
    void TraceUpgrade()
    {
        ASSERT_NO_FATAL_FAILURE(InstallOldRelease());
        m_oldTree = CDiskModel::Read(m_install);
        m_pModel.reset(new CDiskModel(m_install));
        bool bDownloaded = false, bExtracted = false;
        {
            CTraceScope scope(m_trace);
            CPackageFile file;
            std::string accepted;
            bDownloaded = DownloadInto(m_install, accepted, file);
            bExtracted = bDownloaded && ExtractPackageInto([this] { return CString(m_install.c_str()); }, &m_status,
                                                           file.Get(), nullptr, &accepted);
        }
        const std::string log = ReadWholeFile(m_log);
        ASSERT_TRUE(bDownloaded) << Tail(log, 3000);
        ASSERT_TRUE(bExtracted);
        ASSERT_NE(std::string::npos, log.find(m_way == ASSEMBLED ? "the assembled package replaces the kept one"
                                                                  : "whole download chosen: no package is kept"))
            << Tail(log, 3000);
        m_newTree = CDiskModel::Read(m_install);
        ASSERT_EQ(m_new, ReadWholeFile(Path(PACKAGE_NAME)));
        ASSERT_NE(Installed(m_oldTree), Installed(m_newTree));
    }

    // Lays out the state that a cut leaves and runs the next start's recovery on it.
    bool LayOutAndRecover(const CDiskModel& model, UnflushedData data)
    {
        RemoveTree(m_cut);
        if (!::CreateDirectoryA(m_cut.c_str(), nullptr) || !model.LayOut(m_cut, data)) {
            ADD_FAILURE() << "cannot lay the state out: error " << ::GetLastError();
            return false;
        }
        RecoverUpgrade(m_cut);
        return true;
    }

    std::string WhereCut(size_t nCut, size_t iData) const
    {
        return "cut after " + std::to_string(nCut) + " of " + std::to_string(m_trace.ops.size()) + " calls" +
               (nCut > 0 ? " (" + Describe(m_trace.ops[nCut - 1]) + ")" : std::string()) + ", unflushed data " +
               s_dataNames[iData];
    }

    PackageWay m_way = ASSEMBLED;
    std::string m_cut;
    std::string m_log;
    std::string m_old;
    std::string m_new;
    std::string m_key = PublicKey();
    CTrace m_trace;
    std::unique_ptr<CDiskModel> m_pModel;
    CNamedTree m_oldTree;
    CNamedTree m_newTree;
};

struct CrashCase {
    const char* pszLabel;
    PackageWay way;
};

std::ostream& operator<<(std::ostream& os, const CrashCase& c) { return os << c.pszLabel; }

constexpr CrashCase s_crashes[] = {
    { "the package assembled from the kept one", ASSEMBLED },
    { "no package kept: downloaded whole, in place", WHOLE_IN_PLACE },
};

class PackageCrashStateTest : public CPackageCrashTest, public ::testing::WithParamInterface<CrashCase> {
protected:
    void SetUp() override
    {
        m_way = GetParam().way;
        CPackageCrashTest::SetUp();
    }
};

TEST_P(PackageCrashStateTest, RecoveryLeavesTheOldOrTheNewInstallationAndPackageExactly)
{
    ASSERT_NO_FATAL_FAILURE(TraceUpgrade());
    const CNamedTree oldInstalled = Installed(m_oldTree), newInstalled = Installed(m_newTree);
    std::set<CNamedTree> seen;
    size_t nStates = 0;
    for (size_t nCut = 0; nCut <= m_trace.ops.size(); ++nCut) {
        if (nCut > 0)
            m_pModel->Apply(m_trace.ops[nCut - 1]);
        for (size_t i = 0; i < sizeof s_data / sizeof s_data[0]; ++i) {
            const CNamedTree state = m_pModel->Names(s_data[i]);
            if (!seen.insert(state).second)
                continue;  // laid out and recovered already
            ++nStates;
            if (!LayOutAndRecover(*m_pModel, s_data[i]))
                return;
            const CNamedTree recovered = CDiskModel::Read(m_cut);
            const CNamedTree installed = Installed(recovered);
            const bool bOld = installed == oldInstalled, bNew = installed == newInstalled;
            std::string package;
            const bool bPackage = PackageBytes(recovered, package);
            const bool bOldPackage = bPackage && package == m_old, bNewPackage = bPackage && package == m_new;
            // The new release stands only with its own package beside it; the
            // old one with either (the package is replaced before the files).
            // A package downloaded in place replaces nothing; what a cut
            // leaves of it, the next download must not take (see below).
            const bool bWhole = m_way == ASSEMBLED ? (bOld && (bOldPackage || bNewPackage)) || (bNew && bNewPackage)
                                                   : bOld || bNew;
            EXPECT_TRUE(bWhole) << WhereCut(nCut, i) << "\ninstalled tree: "
                                << (bOld ? "the old one" : bNew ? "the new one" : "neither")
                                << "; package: "
                                << (!bPackage      ? "none"
                                    : bOldPackage ? "the old one"
                                    : bNewPackage ? "the new one"
                                                  : "neither (" + std::to_string(package.size()) + " bytes)")
                                << "\nstate:" << Describe(state) << "\nrecovered:" << Describe(recovered);
            if (!bWhole)
                return;  // the first is enough to tell
        }
    }
    RecordProperty("states", static_cast<int>(nStates));
    std::printf("%u states recovered from %u calls\n", static_cast<unsigned>(nStates),
                static_cast<unsigned>(m_trace.ops.size()));
}

// Where the next update starts from, after the cut and the recovery: in the
// middle of the package's writes, just before or after the step that makes
// it the package in place (the assembled one's rename; the removal of the
// whole download's side file), or after the whole upgrade.
enum NextRunCut { MID_PACKAGE, PACKAGE_WRITTEN, PACKAGE_IN_PLACE, UPGRADE_DONE };

struct NextRunCase {
    const char* pszLabel;
    PackageWay way;
    NextRunCut cut;
    bool bPackageInPlace;  // the new package is in place: the next download builds on it, nothing comes whole
    // The side files reached the disk, the package's data did not: the
    // package is zeros, of the size it had reached. (The side file is
    // written and closed as the body starts; the body's bytes may wait
    // in the cache until the cut.)
    bool bSideFileOutlivesData;
};

std::ostream& operator<<(std::ostream& os, const NextRunCase& c) { return os << c.pszLabel; }

constexpr NextRunCase s_nextRuns[] = {
    { "cut in the middle of the assembly", ASSEMBLED, MID_PACKAGE, false, false },
    { "cut in the middle of the assembly, its side file on the disk, its data not", ASSEMBLED, MID_PACKAGE, false,
      true },
    { "cut with the new package whole, before its rename", ASSEMBLED, PACKAGE_WRITTEN, false, false },
    { "cut right after the rename", ASSEMBLED, PACKAGE_IN_PLACE, true, false },
    { "cut after the upgrade", ASSEMBLED, UPGRADE_DONE, true, false },
    // The whole download's data are not forced to the disk: what a cut
    // leaves may be short or zeros, with or without its side file.
    { "whole download cut in the middle", WHOLE_IN_PLACE, MID_PACKAGE, false, false },
    { "whole download cut in the middle, its side file on the disk, its data not", WHOLE_IN_PLACE, MID_PACKAGE,
      false, true },
    { "whole download complete, its side file still there", WHOLE_IN_PLACE, PACKAGE_WRITTEN, false, false },
    { "whole download complete, its side file removed", WHOLE_IN_PLACE, PACKAGE_IN_PLACE, false, false },
    { "whole download, cut after the upgrade", WHOLE_IN_PLACE, UPGRADE_DONE, false, false },
};

class PackageCrashStateNextRunTest : public CPackageCrashTest, public ::testing::WithParamInterface<NextRunCase> {
protected:
    void SetUp() override
    {
        m_way = GetParam().way;
        CPackageCrashTest::SetUp();
    }

    // The number of traced calls before the cut.
    size_t CutAt(NextRunCut cut) const
    {
        const std::string written =
            std::string("\\") + (m_way == ASSEMBLED ? AssembledPackagePath(PACKAGE_NAME).GetString() : PACKAGE_NAME);
        const std::string sideFile = std::string("\\") + PartialDownloadPath(PACKAGE_NAME).GetString();
        std::vector<size_t> writes;
        for (size_t n = 0; n < m_trace.ops.size(); ++n) {
            if (m_trace.ops[n].kind == CFileOp::OP_WRITE && EndsWith(m_trace.ops[n].path, written))
                writes.push_back(n);
        }
        size_t nInPlace = m_trace.ops.size();  // the call that puts the package in place
        for (size_t n = writes.empty() ? 0 : writes.back(); n < m_trace.ops.size(); ++n) {
            const CFileOp& op = m_trace.ops[n];
            if (m_way == ASSEMBLED ? op.kind == CFileOp::OP_MOVE && EndsWith(op.path, written)
                                   : op.kind == CFileOp::OP_DELETE && EndsWith(op.path, sideFile)) {
                nInPlace = n;
                break;
            }
        }
        switch (cut) {
        case MID_PACKAGE:
            return writes.empty() ? 0 : writes[writes.size() / 2];  // before the middle write
        case PACKAGE_WRITTEN:
            return nInPlace;
        case PACKAGE_IN_PLACE:
            return nInPlace + 1;
        case UPGRADE_DONE:
            break;
        }
        return m_trace.ops.size();
    }
};

TEST_P(PackageCrashStateNextRunTest, TheNextDownloadEndsWithTheNewPackageVerified)
{
    ASSERT_NO_FATAL_FAILURE(TraceUpgrade());
    const size_t nCut = CutAt(GetParam().cut);
    ASSERT_GT(nCut, 0u);
    ASSERT_LE(nCut, m_trace.ops.size()) << "the package was not put in place";
    for (size_t n = 0; n < nCut; ++n)
        m_pModel->Apply(m_trace.ops[n]);
    std::set<CNamedTree> seen;
    for (size_t i = 0; i < sizeof s_data / sizeof s_data[0]; ++i) {
        if (!seen.insert(m_pModel->Names(s_data[i])).second)
            continue;
        if (!LayOutAndRecover(*m_pModel, s_data[i]))
            return;
        if (GetParam().bSideFileOutlivesData) {
            const std::string written =
                m_cut + "\\" + (m_way == ASSEMBLED ? AssembledPackagePath(PACKAGE_NAME).GetString() : PACKAGE_NAME);
            const std::string data = ReadWholeFile(written);  // empty: nothing reached the disk
            WriteWholeFile(written, std::string(data.size(), '\0'));
        }
        ::DeleteFileA(m_log.c_str());
        const size_t nExchangesBefore = ReadExchanges().size();
        CPackageFile file;
        std::string accepted;
        const bool bDownloaded = DownloadInto(m_cut, accepted, file);
        file.Close();
        const std::string package = ReadWholeFile(m_cut + "\\" + PACKAGE_NAME);
        const std::string log = ReadWholeFile(m_log);
        EXPECT_TRUE(bDownloaded) << WhereCut(nCut, i) << "\n" << Tail(log, 3000);
        EXPECT_FALSE(accepted.empty()) << WhereCut(nCut, i);
        EXPECT_TRUE(package == m_new) << WhereCut(nCut, i) << ": the package holds " << package.size()
                                      << " bytes, not the new one's " << m_new.size() << "\n" << Tail(log, 3000);
        const std::string assembled = m_cut + "\\" + AssembledPackagePath(PACKAGE_NAME).GetString();
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(assembled.c_str())) << WhereCut(nCut, i);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(PartialDownloadPath(assembled.c_str())))
            << WhereCut(nCut, i);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES,
                  ::GetFileAttributesA(PartialDownloadPath((m_cut + "\\" + PACKAGE_NAME).c_str())))
            << WhereCut(nCut, i);
        if (GetParam().bPackageInPlace) {
            const std::vector<Exchange> exchanges = ReadExchanges();
            for (size_t n = nExchangesBefore; n < exchanges.size(); ++n)
                EXPECT_NE(200, exchanges[n].status) << WhereCut(nCut, i) << ": " << exchanges[n].path
                                                    << " came whole\n" << Tail(log, 3000);
        }
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Upgrades, PackageCrashStateTest, ::testing::ValuesIn(s_crashes));

INSTANTIATE_TEST_SUITE_P(Cuts, PackageCrashStateNextRunTest, ::testing::ValuesIn(s_nextRuns));

}  // namespace
