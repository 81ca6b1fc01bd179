// A release that holds a new ScrivelInstaller.exe while the old one runs from
// the install directory. Windows lets a running program's file be renamed but
// not deleted; Wine lets it be deleted, so Windows is simulated here: from the
// moment the upgrade moves the old updater aside, its backup is held open
// without FILE_SHARE_DELETE (and without write sharing), as the running image
// holds it. The new updater takes its place, the old one's backup stays while
// it is held, and the next start removes it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "controls/ImportPatch.h"
#include "framework/CStatic.h"
#include "install/ExtractPackage.h"
#include "install/PendingUpgrade.h"
#include "install/UpgradeJournalFormat.h"
#include "install/UpgradeRecovery.h"
#include "zip/ZipTestSupport.h"

namespace {

void* g_pMoveFile = nullptr;
HANDLE g_hRunningImage = INVALID_HANDLE_VALUE;
std::string g_backupOfUpdater;

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() &&
           ::lstrcmpiA(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

// The old updater's image follows its file to the new name.
BOOL WINAPI MoveFileFollowingTheImage(LPCSTR from, LPCSTR to)
{
    const BOOL bMoved = reinterpret_cast<decltype(&MoveFileFollowingTheImage)>(g_pMoveFile)(from, to);
    if (bMoved && EndsWith(from, "\\ScrivelInstaller.exe") && g_hRunningImage == INVALID_HANDLE_VALUE) {
        g_backupOfUpdater = to;
        g_hRunningImage = ::CreateFileA(to, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    return bMoved;
}

TEST(RunningUpdater, ANewUpdaterTakesThePlaceOfTheRunningOne)
{
    const std::string dir = ScratchDirectory();
    WriteWholeFile(dir + "\\ScrivelInstaller.exe", "old updater");
    WriteWholeFile(dir + "\\scrivel.exe", "old scrivel");
    ASSERT_TRUE(::CopyFileA(ZipFixture("selfupdate.zip").c_str(), (dir + "\\scrivel.zip").c_str(), FALSE));

    CStatic status;
    RECT rc = { 0, 0, 400, 20 };
    ASSERT_TRUE(status.CreateEx(0, "STATIC", "", WS_POPUP, rc, nullptr, 0));
    bool bInstalled = false;
    CPendingUpgrade pending;
    {
        CImportPatch patch("kernel32.dll", "MoveFileA", reinterpret_cast<void*>(&MoveFileFollowingTheImage));
        ASSERT_LT(0u, patch.Count());
        g_pMoveFile = patch.Original();
        bInstalled = ExtractPackageInto([&] { return CString(dir.c_str()); }, &status, INVALID_HANDLE_VALUE, nullptr,
                                        nullptr, &pending);
    }
    status.DestroyWindow();
    ASSERT_NE(INVALID_HANDLE_VALUE, g_hRunningImage) << "the old updater was not moved aside";

    EXPECT_TRUE(bInstalled);
    EXPECT_EQ("new updater", ReadWholeFile(dir + "\\ScrivelInstaller.exe"));
    EXPECT_EQ("new scrivel", ReadWholeFile(dir + "\\scrivel.exe"));

    // Once Scrivel runs, the upgrade is completed and the backups go; the old
    // updater's cannot while it runs.
    EXPECT_TRUE(pending.Complete());
    EXPECT_TRUE(PathExists(dir + "\\" + JOURNAL_FILE_NAME));
    EXPECT_EQ("old updater", ReadWholeFile(g_backupOfUpdater));
    EXPECT_EQ("new updater", ReadWholeFile(dir + "\\ScrivelInstaller.exe"));

    // The old updater has ended; the next start removes its backup.
    ::CloseHandle(g_hRunningImage);
    g_hRunningImage = INVALID_HANDLE_VALUE;
    EXPECT_EQ(RECOVERY_CLEANED_UP, RecoverUpgrade(dir));
    EXPECT_FALSE(PathExists(g_backupOfUpdater));
    EXPECT_FALSE(PathExists(dir + "\\" + JOURNAL_BACKUP_FOLDER));
    EXPECT_FALSE(PathExists(dir + "\\" + JOURNAL_FILE_NAME));
    EXPECT_EQ("new updater", ReadWholeFile(dir + "\\ScrivelInstaller.exe"));
    RemoveTree(dir);
}

}  // namespace
