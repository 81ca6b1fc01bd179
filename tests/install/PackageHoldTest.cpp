// The package hold: while it is open no one can write, rename, replace or
// delete the package, and everyone can still read it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "trust/PackageHold.h"
#include "zip/ScopedFileHandle.h"
#include "zip/ZipTestSupport.h"

namespace {

enum class Attempt { OpenForWriting, OpenForDeleting, RenameAway, ReplaceByAnother, Delete };

struct HoldCase {
    const char* name;
    Attempt attempt;
    // Compared exactly with what GetLastError gives, so a refusal for another reason, such as a
    // wrong path, fails the case.
    DWORD error;  // what the refusal says
};

std::ostream& operator<<(std::ostream& os, const HoldCase& c) { return os << c.name; }

constexpr HoldCase HOLD_CASES[] = {
    { "OpenForWriting", Attempt::OpenForWriting, ERROR_SHARING_VIOLATION },
    { "OpenForDeleting", Attempt::OpenForDeleting, ERROR_SHARING_VIOLATION },
    { "RenameAway", Attempt::RenameAway, ERROR_SHARING_VIOLATION },
    // An open file cannot be the target of a replacing move, as on Windows.
    { "ReplaceByAnother", Attempt::ReplaceByAnother, ERROR_ACCESS_DENIED },
    { "Delete", Attempt::Delete, ERROR_SHARING_VIOLATION },
};

// Tries the change; true when it went through, else the error in *pError.
bool Try(Attempt attempt, const std::string& package, const std::string& dir, DWORD* pError)
{
    BOOL ok = FALSE;
    switch (attempt) {
    case Attempt::OpenForWriting:
    case Attempt::OpenForDeleting: {
        // This open shares everything, so a sharing violation can only come from what the other
        // handle, the hold, refuses to share.
        const DWORD access = attempt == Attempt::OpenForWriting ? GENERIC_WRITE : DELETE;
        CScopedFileHandle h(::CreateFileA(package.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ok = h.IsValid();
        break;
    }
    case Attempt::RenameAway:
        // Without MOVEFILE_REPLACE_EXISTING the move also fails if moved.zip exists, so only one
        // call per directory can succeed.
        ok = ::MoveFileExA(package.c_str(), (dir + "\\moved.zip").c_str(), 0);
        break;
    case Attempt::ReplaceByAnother:
        // Written anew on every call, because a move that succeeds takes evil.zip away.
        WriteWholeFile(dir + "\\evil.zip", "another package");
        ok = ::MoveFileExA((dir + "\\evil.zip").c_str(), package.c_str(), MOVEFILE_REPLACE_EXISTING);
        break;
    case Attempt::Delete:
        ok = ::DeleteFileA(package.c_str());
        break;
    }
    *pError = ok ? 0 : ::GetLastError();
    return ok != FALSE;
}

class PackageHoldCase : public ::testing::TestWithParam<HoldCase> {};

// Makes the same attempt twice, under the hold and after Close. The second must succeed, which
// shows that the first was refused because of the hold and not because the attempt could never
// work.
TEST_P(PackageHoldCase, RefusedWhileHeldAllowedAfterwards)
{
    const std::string dir = ScratchDirectory();
    const std::string package = dir + "\\scrivel.zip";
    WriteWholeFile(package, "the checked package");

    CPackageHold hold;
    ASSERT_TRUE(hold.Open(package.c_str())) << ::GetLastError();
    DWORD error = 0;
    EXPECT_FALSE(Try(GetParam().attempt, package, dir, &error));
    EXPECT_EQ(GetParam().error, error);
    // Read by path while the hold is still open, which also shows that the refused attempt left
    // the content as it was.
    EXPECT_EQ("the checked package", ReadWholeFile(package)) << "readers are let in";

    hold.Close();
    EXPECT_FALSE(hold.IsOpen());
    // Comes last because a successful attempt may move, replace or delete the package.
    EXPECT_TRUE(Try(GetParam().attempt, package, dir, &error)) << error;
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Changes, PackageHoldCase, ::testing::ValuesIn(HOLD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackageHold, CannotHoldAFileSomeoneWrites)
{
    const std::string package = ScratchDirectory() + "\\scrivel.zip";
    WriteWholeFile(package, "being written");
    // The writer lets others read and write, so it would not keep a plain reader out. Open has to
    // fail because the hold does not share writing, which a handle already open with GENERIC_WRITE
    // conflicts with.
    CScopedFileHandle writer(::CreateFileA(package.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer.IsValid());
    CPackageHold hold;
    EXPECT_FALSE(hold.Open(package.c_str()));
    // After a failed Open the handle is INVALID_HANDLE_VALUE, not null.
    EXPECT_EQ(INVALID_HANDLE_VALUE, hold.Get());
}

TEST(PackageHold, MissingFileIsNotHeld)
{
    CPackageHold hold;
    EXPECT_FALSE(hold.Open((ScratchDirectory() + "\\scrivel.zip").c_str()));
    EXPECT_FALSE(hold.IsOpen());
}

}  // namespace
