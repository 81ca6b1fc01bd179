// Every state that a power cut could leave during an upgrade, laid out from
// the run's own trace: the calls that name, make or remove files up to the
// cut, with data written since the last flush kept, lost or read back as
// zeros. The next start's recovery must make each of them exactly the old
// installation or exactly the new one, user files included.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "framework/CStatic.h"
#include "install/DiskModel.h"
#include "install/ExtractPackage.h"
#include "install/ExtractionFixture.h"
#include "install/FileOpTrace.h"
#include "install/UpgradeRecovery.h"
#include "zip/ZipTestSupport.h"

namespace {

enum Installed { NOTHING_INSTALLED, RELEASE_INSTALLED, ROUTES_INSTALLED, SAME_RELEASE_PARTLY, SAME_RELEASE_WHOLLY };

struct CrashCase {
    const char* pszLabel;
    const char* pszFixture;
    Installed installed;
    bool bSucceeds;
};

std::ostream& operator<<(std::ostream& os, const CrashCase& c)
{
    return os << c.pszLabel;
}

constexpr CrashCase s_crashes[] = {
    { "a fresh install", "release.zip", NOTHING_INSTALLED, true },
    { "over the installed release, with its signature", "release.zip", RELEASE_INSTALLED, true },
    { "over plain, read-only, hidden, program and case-changed files", "routes.zip", ROUTES_INSTALLED, true },
    { "over those, the last item failing: the rollback is cut too", "routes-badcrc.zip", ROUTES_INSTALLED, false },
    // Files that hold their items' bytes already are left alone, and take
    // the items' times and attributes after the mark; the others are
    // recorded only once compared.
    { "over the same release, some files edited: the others left alone", "release.zip", SAME_RELEASE_PARTLY, true },
    { "over those, the last item failing", "badcrc.zip", SAME_RELEASE_PARTLY, false },
    { "over the same release again, of other times and attributes: all left alone", "release.zip",
      SAME_RELEASE_WHOLLY, true },
};

const UnflushedData s_data[] = { UNFLUSHED_KEPT, UNFLUSHED_LOST, UNFLUSHED_ZEROS, JOURNAL_ONLY_KEPT,
                                 JOURNAL_ONLY_ZEROS };
const char* const s_dataNames[] = { "kept", "lost", "zeros", "journal kept, others zeros",
                                    "journal zeros, others kept" };
// Cuts with up to this many pieces of unflushed data are laid out in every
// combination (3^4 = 81); at larger ones, the number of states stays bounded.
const size_t EVERY_COMBINATION_UP_TO = 4;
// Choices drawn at random at such a cut, beside the others.
const int RANDOM_CHOICES = 6;

struct CChoice {
    std::string label;
    CUnflushedChoice pieces;
};

// What unflushed data may read back as at one cut: the same for every file,
// then each piece kept, lost or zeros in every combination; where that would
// be too many, every piece kept but one, which is zeros or lost (a hole
// before data that reached the disk), every piece zeros but one, and some
// drawn piece by piece, seeded so that every run lays out the same states.
std::vector<CChoice> Choices(const CDiskModel& model, std::mt19937& random)
{
    std::vector<CChoice> choices;
    for (size_t i = 0; i < sizeof s_data / sizeof s_data[0]; ++i)
        choices.push_back({ s_dataNames[i], model.Choice(s_data[i]) });
    const size_t nPieces = model.UnflushedPieces();
    if (nPieces <= EVERY_COMBINATION_UP_TO) {
        size_t nCombinations = 1;
        for (size_t n = 0; n < nPieces; ++n)
            nCombinations *= 3;
        for (size_t nCombination = 0; nCombination < nCombinations; ++nCombination) {
            CChoice choice{ "piece by piece", CUnflushedChoice(nPieces) };
            size_t nRest = nCombination;
            for (UnflushedPiece& piece : choice.pieces) {
                piece = static_cast<UnflushedPiece>(nRest % 3);
                nRest /= 3;
            }
            choices.push_back(choice);
        }
        return choices;
    }
    for (size_t n = 0; n < nPieces; ++n) {
        CChoice choice{ "all kept but one piece", CUnflushedChoice(nPieces, PIECE_KEPT) };
        choice.pieces[n] = PIECE_ZEROS;
        choices.push_back(choice);
        choice.pieces[n] = PIECE_LOST;
        choices.push_back(choice);
        choice = { "all zeros but one piece", CUnflushedChoice(nPieces, PIECE_ZEROS) };
        choice.pieces[n] = PIECE_KEPT;
        choices.push_back(choice);
    }
    for (int i = 0; i < RANDOM_CHOICES; ++i) {
        CChoice choice{ "drawn piece by piece", CUnflushedChoice(nPieces) };
        for (UnflushedPiece& piece : choice.pieces)
            piece = static_cast<UnflushedPiece>(random() % 3);
        choices.push_back(choice);
    }
    return choices;
}

std::string Describe(const CNamedTree& tree)
{
    std::ostringstream os;
    for (const auto& e : tree) {
        std::string value = e.second.substr(0, 60);
        for (char& ch : value) {
            if (static_cast<unsigned char>(ch) < 0x20)
                ch = '.';
        }
        os << "\n  " << e.first << " = " << value;
    }
    return os.str();
}

std::string Describe(const CFileOp& op)
{
    static const char* const s_kinds[] = { "create", "write", "flush", "truncate", "move", "delete",
                                           "link",   "mkdir", "rmdir", "setattr", "settime" };
    return std::string(s_kinds[op.kind]) + " " + op.path + (op.target.empty() ? "" : " -> " + op.target);
}

class CrashStateTest : public CExtractionTest, public ::testing::WithParamInterface<CrashCase> {
protected:
    void SetUp() override
    {
        CExtractionTest::SetUp();
        m_cut = m_install + ".cut";
    }
    void TearDown() override
    {
        RemoveTree(m_cut);
        CExtractionTest::TearDown();
    }

    void Install(Installed installed)
    {
        if (installed == RELEASE_INSTALLED) {
            InstallRelease();
        } else if (installed == ROUTES_INSTALLED) {
            ASSERT_NO_FATAL_FAILURE(InstallRouteFiles());
            WriteWholeFile(Path("user notes.txt"), "old user notes");  // no item names it
            WriteWholeFile(Path("scrivel.zip.minisig"), "old signature");
        } else if (installed == SAME_RELEASE_PARTLY || installed == SAME_RELEASE_WHOLLY) {
            ASSERT_NO_FATAL_FAILURE(InstallSameRelease(installed == SAME_RELEASE_WHOLLY));
        }
    }

    // The tree that recovery makes of the state the model holds.
    CNamedTree Recovered(const CDiskModel& model, const CUnflushedChoice& choice, std::string& why)
    {
        RemoveTree(m_cut);
        if (!::CreateDirectoryA(m_cut.c_str(), nullptr) || !model.LayOut(m_cut, choice)) {
            why = "cannot lay the state out: error " + std::to_string(::GetLastError());
            return CNamedTree();
        }
        RecoverUpgrade(m_cut);
        return CDiskModel::Read(m_cut);
    }

    std::string m_cut;
};

TEST_P(CrashStateTest, RecoveryLeavesTheOldOrTheNewInstallationExactly)
{
    const CrashCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Package(c.pszFixture));
    ASSERT_NO_FATAL_FAILURE(Install(c.installed));
    const CNamedTree oldTree = CDiskModel::Read(m_install);
    CDiskModel model(m_install);

    CTrace trace;
    const std::string signature = "new signature";
    bool bResult;
    {
        CTraceScope scope(trace);
        bResult = ExtractPackageInto([this] { return CString(m_install.c_str()); }, &m_status, INVALID_HANDLE_VALUE,
                                     nullptr, c.installed != NOTHING_INSTALLED ? &signature : nullptr);
    }
    ASSERT_EQ(c.bSucceeds, bResult);
    const CNamedTree newTree = CDiskModel::Read(m_install);
    ASSERT_EQ(c.bSucceeds, newTree != oldTree);
    ASSERT_FALSE(trace.ops.empty());

    // Every cut: before the first call, between any two, after the last.
    std::set<CNamedTree> seen;
    size_t nStates = 0;
    std::mt19937 random(20240611);
    for (size_t nCut = 0; nCut <= trace.ops.size(); ++nCut) {
        if (nCut > 0)
            model.Apply(trace.ops[nCut - 1]);
        for (const CChoice& choice : Choices(model, random)) {
            const CNamedTree state = model.Names(choice.pieces);
            if (!seen.insert(state).second)
                continue;  // laid out and recovered already
            ++nStates;
            std::string why;
            const CNamedTree recovered = Recovered(model, choice.pieces, why);
            const bool bWhole = recovered == oldTree || (c.bSucceeds && recovered == newTree);
            EXPECT_TRUE(bWhole) << why << "cut after " << nCut << " of " << trace.ops.size() << " calls"
                                << (nCut > 0 ? " (" + Describe(trace.ops[nCut - 1]) + ")" : std::string())
                                << ", unflushed data " << choice.label << ":" << model.Describe(choice.pieces)
                                << "\nstate:" << Describe(state) << "\nrecovered:" << Describe(recovered);
            if (!bWhole)
                return;  // the first is enough to tell
        }
    }
    RecordProperty("states", static_cast<int>(nStates));
    std::printf("%u states recovered\n", static_cast<unsigned>(nStates));
}

INSTANTIATE_TEST_SUITE_P(Upgrades, CrashStateTest, ::testing::ValuesIn(s_crashes));

}  // namespace
