// The minisign check: signatures made by the real minisign tool (and crafted
// variants of them) fetched from the loopback server and checked against held
// files and against a kept signature beside the package.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/update/DownloadTestSupport.h"
#include "update/DownloadFile.h"
#include "trust/KeptSignature.h"
#include "trust/Minisign.h"
#include "trust/PackageHold.h"
#include "trust/VerifyPackage.h"
#include "update/UpdateLog.h"

using namespace scrivel_test;

namespace {

// The key line (second line) of a minisign .pub file.
std::string PublicKey(const std::string& pubFile)
{
    std::string text;
    // The function returns a value, so a fatal ASSERT cannot be used here. With an empty text the
    // lines below still work: find gives npos, adding 1 wraps to 0, and substr returns an empty
    // key.
    EXPECT_TRUE(ReadFileBytes(SignatureFixture(pubFile), text)) << pubFile;
    size_t start = text.find('\n') + 1;
    // Stopping at either character keeps a carriage return out of the key. Without a line end, end
    // is npos and substr cuts the count at the end of the text.
    size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end - start);
}

// One row of the table below: which signature is served, which bytes are held, what is already
// kept, and the verdict with its logged reason. The reason matters because a refusal for the wrong
// cause would otherwise pass as a success.
struct VerifyCase {
    const char* name;
    const char* signature;  // path on the server
    const char* file;       // fixture held and checked
    const char* kept;       // fixture kept beside the package; null: none
    bool valid;
    const char* logged;     // what the update log says of the check; "": the fetch failed first
};

// GoogleTest prints a failing parameter through this operator; without it the struct would show up
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const VerifyCase& c) { return os << c.name; }

// Rows with a null kept field judge the signature alone. The others add an earlier release: 100
// offered over a kept 200 is refused, 200 over 100 passes, and 200 over 200 passes because an
// equal timestamp is not older. A kept file that does not verify itself counts as none, so a
// forged or garbled one cannot block an update. A kept signature can only add a reason to refuse,
// as the last row shows.
constexpr VerifyCase VERIFY_CASES[] = {
    { "PrehashedED", "/valid-ED.minisig", "package.bin", nullptr, true, "signature accepted" },
    { "LegacyEdRefused", "/valid-Ed.minisig", "package.bin", nullptr, false, "line 2 is no prehashed (ED) signature" },
    { "RelabelledAsLegacyOverTheHashRefused", "/cross-mode.minisig", "package-hash.bin", nullptr, false, "line 2 is no prehashed (ED) signature" },
    { "CrLfLineEnds", "/crlf.minisig", "package.bin", nullptr, true, "signature accepted" },
    { "FlippedByteED", "/valid-ED.minisig", "package-flipped.bin", nullptr, false, "wrong signature: not one of these bytes" },
    { "FlippedByteEd", "/valid-Ed.minisig", "package-flipped.bin", nullptr, false, "line 2 is no prehashed (ED) signature" },
    { "ChangedTrustedComment", "/changed-comment.minisig", "package.bin", nullptr, false, "the trusted comment fails to verify" },
    { "AnotherKeysSignature", "/other-key.minisig", "package.bin", nullptr, false, "wrong signature: not one of these bytes" },
    { "WrongKeyId", "/wrong-key-id.minisig", "package.bin", nullptr, false, "made with an unknown key" },
    { "NonCanonicalS", "/s-plus-l.minisig", "package.bin", nullptr, false, "wrong signature: not one of these bytes" },
    { "NonCanonicalGlobalS", "/global-s-plus-l.minisig", "package.bin", nullptr, false, "the trusted comment fails to verify" },
    { "MissingSignature", "/absent.minisig", "package.bin", nullptr, false, "" },
    { "Garbage", "/garbage.minisig", "package.bin", nullptr, false, "not four lines" },
    { "Truncated", "/truncated.minisig", "package.bin", nullptr, false, "not four lines" },
    { "ThreeLines", "/three-lines.minisig", "package.bin", nullptr, false, "not four lines" },
    { "OverlongBody", "/overlong.minisig", "package.bin", nullptr, false, "" },
    { "ErrorPage", "/error", "package.bin", nullptr, false, "" },
    { "MissingFile", "/valid-ED.minisig", "absent.bin", nullptr, false, "the package cannot be read" },
    // The trusted comment: the package's name and no going back.
    { "DefaultCommentForScrivelZip", "/default-comment.minisig", "package.bin", nullptr, true, "signature accepted" },
    { "DefaultCommentForAnotherName", "/default-comment-package-bin.minisig", "package.bin", nullptr, false, "made for another file name" },
    { "FileOtherZipRefused", "/file-other.minisig", "package.bin", nullptr, false, "made for another file name" },
    { "FileUpperCaseAccepted", "/file-upper.minisig", "package.bin", nullptr, true, "signature accepted" },
    { "NewerThanKept", "/stamped-200.minisig", "package.bin", "stamped-100.minisig", true, "signature accepted" },
    { "SameAsKept", "/stamped-200.minisig", "package.bin", "stamped-200.minisig", true, "signature accepted" },
    { "OlderThanKeptRefused", "/stamped-100.minisig", "package.bin", "stamped-200.minisig", false, "its timestamp is older than the installed release's" },
    { "UnstampedAfterStampedKeptRefused", "/valid-ED.minisig", "package.bin", "stamped-200.minisig", false, "it has no timestamp, and the installed release has one" },
    { "KeptForgedIgnored", "/stamped-200.minisig", "package.bin", "kept-forged.minisig", true, "signature accepted" },
    { "KeptByAnotherKeyIgnored", "/stamped-200.minisig", "package.bin", "kept-other-key.minisig", true, "signature accepted" },
    { "KeptGarbageIgnored", "/stamped-100.minisig", "package.bin", "garbage.minisig", true, "signature accepted" },
    { "KeptOverlongIgnored", "/stamped-100.minisig", "package.bin", "overlong.minisig", true, "signature accepted" },
    { "KeptLegacyIgnored", "/stamped-100.minisig", "package.bin", "valid-Ed.minisig", true, "signature accepted" },
    { "KeptNeverLetsABadSignatureIn", "/valid-ED.minisig", "package-flipped.bin", "stamped-100.minisig", false, "wrong signature: not one of these bytes" },
};

// Needs no members: TestWithParam supplies GetParam, and each table row runs as a test of its own.
class VerifySignedFileCase : public ::testing::TestWithParam<VerifyCase> {};

// The package path is a file of the case's own holding other bytes: the check
// reads the held fixture, and the kept signature lies beside the path.
TEST_P(VerifySignedFileCase, AcceptsOnlyAValidSignatureOfTheExactBytes)
{
    const VerifyCase& c = GetParam();
    std::string file = SignatureFixture(c.file);
    std::string before;
    // False for the MissingFile row. The same value is expected from the hold and from the second
    // read at the end, so one test body serves present and absent files.
    bool existed = ReadFileBytes(file, before);
    const std::string localPath = CaseOutputDir() + "\\scrivel.zip";
    WriteFileBytes(localPath, "not the package");
    std::string kept;
    if (c.kept) {
        ASSERT_TRUE(ReadFileBytes(SignatureFixture(c.kept), kept));
        WriteFileBytes(localPath + ".minisig", kept);
    }

    CPackageHold hold;
    // Not an ASSERT, because the MissingFile row must go on with a hold that failed to open and
    // see the check itself refuse it.
    EXPECT_EQ(existed, hold.Open(file.c_str()));
    // Starts non-empty so that a refusal has to clear it; a check that left the argument alone
    // would fail the comparison with served.
    std::string accepted = "left over";
    const std::string logPath = localPath + ".log";
    ::DeleteFileA(logPath.c_str());
    // The old log is deleted first because logging appends: a line from an earlier run could
    // otherwise satisfy the search below.
    SetUpdateLogPath(logPath);
    EXPECT_EQ(c.valid, VerifySignedFile(ServerUrl(c.signature).c_str(), PublicKey("a.pub").c_str(), localPath.c_str(),
                                        hold.Get(), accepted));
    // Only a non-fatal EXPECT stands between setting the path and this reset, so a wrong verdict
    // cannot leave later tests logging here.
    SetUpdateLogPath(std::string());
    hold.Close();
    std::string log;
    ReadFileBytes(logPath, log);
    if (*c.logged) {
        EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
    } else {
        // When the fetch fails there is nothing to judge, so the log must hold no verdict such as
        // "signature accepted".
        EXPECT_EQ(std::string::npos, log.find("signature ")) << log;
    }

    std::string served;
    if (c.valid) {
        // Adding 1 skips the leading slash: "/crlf.minisig" on the server is the fixture
        // "crlf.minisig".
        ASSERT_TRUE(ReadFileBytes(SignatureFixture(c.signature + 1), served));
    }
    // For a refused row served is still empty. For an accepted one the text must match byte for
    // byte, so the CrLfLineEnds row also shows that line ends are not normalised.
    EXPECT_EQ(served, accepted) << "the accepted signature's text, empty after a refusal";
    std::string after;
    EXPECT_EQ(existed, ReadFileBytes(file, after));
    // Compared inside EXPECT_TRUE so that a failure does not print the binary contents.
    EXPECT_TRUE(before == after) << "the checked file changed";
    std::string keptAfter;
    // For rows without a kept file this also shows that a successful check does not create one;
    // keeping is a separate call.
    EXPECT_EQ(c.kept != nullptr, ReadFileBytes(localPath + ".minisig", keptAfter));
    EXPECT_TRUE(kept == keptAfter) << "the check leaves the kept signature alone";
}

// The row names become test names, so they must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Signatures, VerifySignedFileCase, ::testing::ValuesIn(VERIFY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks fixture `file` (held) against the signature on the server at `url`,
// with the package path `localPath`.
bool CheckHeld(const std::string& url, const std::string& key, const std::string& localPath, const char* file)
{
    CPackageHold hold;
    std::string accepted;
    // A fixture that cannot be opened also gives false, before anything is fetched. An expected
    // refusal therefore means little unless the same fixture is accepted elsewhere.
    return hold.Open(SignatureFixture(file).c_str()) &&
           VerifySignedFile(ServerUrl(url).c_str(), key.c_str(), localPath.c_str(), hold.Get(), accepted);
}

TEST(VerifySignedFile, RefusesAValidSignatureUnderAnotherKey)
{
    // The PrehashedED row accepts this signature and package under a.pub, so the key is the only
    // difference.
    EXPECT_FALSE(CheckHeld("/valid-ED.minisig", PublicKey("b.pub"), CaseOutputDir() + "\\scrivel.zip", "package.bin"));
}

TEST(VerifySignedFile, ReadsThePackageThroughTheHeldHandle)
{
    // The good package at the path, a changed one in the hold: the hold decides.
    const std::string localPath = CaseOutputDir() + "\\scrivel.zip";
    std::string good;
    ASSERT_TRUE(ReadFileBytes(SignatureFixture("package.bin"), good));
    WriteFileBytes(localPath, good);
    EXPECT_FALSE(CheckHeld("/valid-ED.minisig", PublicKey("a.pub"), localPath, "package-flipped.bin"));
    // URL, key and path are the same as in the refused call, which leaves the held bytes as the
    // only cause of the refusal.
    EXPECT_TRUE(CheckHeld("/valid-ED.minisig", PublicKey("a.pub"), localPath, "package.bin"));
}

TEST(VerifyMinisign, RefusesAMalformedPublicKey)
{
    std::string sig;
    ASSERT_TRUE(ReadFileBytes(SignatureFixture("valid-ED.minisig"), sig));
    CPackageHold hold;
    ASSERT_TRUE(hold.Open(SignatureFixture("package.bin").c_str()));
    std::string key = PublicKey("a.pub");
    // Proves that key, signature and package match, so the refusals below come from the damaged
    // key alone.
    ASSERT_TRUE(VerifyMinisign(key.c_str(), sig, hold.Get()));
    // Dropping the first character makes the key one character too short.
    EXPECT_FALSE(VerifyMinisign(key.substr(1).c_str(), sig, hold.Get()));
    EXPECT_FALSE(VerifyMinisign("", sig, hold.Get()));
}

TEST(VerifyMinisign, RefusesLinesAfterTheGlobalSignature)
{
    std::string sig;
    ASSERT_TRUE(ReadFileBytes(SignatureFixture("valid-ED.minisig"), sig));
    CPackageHold hold;
    ASSERT_TRUE(hold.Open(SignatureFixture("package.bin").c_str()));
    // The first four lines are still valid, so accepting them and ignoring the rest would let
    // unsigned text through.
    EXPECT_FALSE(VerifyMinisign(PublicKey("a.pub").c_str(), sig + "extra\n", hold.Get()));
}

TEST(VerifyMinisign, ReadsTheWholeFileWhereverTheHandleStands)
{
    std::string sig;
    ASSERT_TRUE(ReadFileBytes(SignatureFixture("valid-ED.minisig"), sig));
    CPackageHold hold;
    ASSERT_TRUE(hold.Open(SignatureFixture("package.bin").c_str()));
    ::SetFilePointer(hold.Get(), 1000, nullptr, FILE_BEGIN);
    // The handle stands at offset 1000 here, so a check that did not go back to the start would
    // hash only part of the file. The first check in turn moves the handle, which the second one
    // has to undo.
    EXPECT_TRUE(VerifyMinisign(PublicKey("a.pub").c_str(), sig, hold.Get()));
    EXPECT_TRUE(VerifyMinisign(PublicKey("a.pub").c_str(), sig, hold.Get())) << "a second check from the end";
}

TEST(KeptSignature, KeptAfterAnUpgradeRefusesTheOlderReleaseNext)
{
    const std::string localPath = CaseOutputDir() + "\\scrivel.zip";
    const std::string key = PublicKey("a.pub");
    CPackageHold hold;
    ASSERT_TRUE(hold.Open(SignatureFixture("package.bin").c_str()));
    std::string accepted;
    ASSERT_TRUE(VerifySignedFile(ServerUrl("/stamped-200.minisig").c_str(), key.c_str(), localPath.c_str(),
                                 hold.Get(), accepted));
    hold.Close();
    // VerifySignedFile only hands out the accepted text; the caller decides when to keep it. From
    // here on that text sets the oldest timestamp the next check accepts.
    ASSERT_TRUE(WriteKeptSignature(KeptSignaturePath(localPath.c_str()), accepted));

    std::string kept;
    ASSERT_TRUE(ReadFileBytes(localPath + ".minisig", kept));
    EXPECT_EQ(accepted, kept);
    std::string comment;
    ASSERT_TRUE(ReadKeptSignatureComment(localPath.c_str(), key.c_str(), comment));
    // The comment comes back without its "trusted comment: " label, its fields separated by tabs.
    EXPECT_EQ("timestamp:1700000200\tfile:scrivel.zip\thashed", comment);
    EXPECT_FALSE(CheckHeld("/stamped-100.minisig", key, localPath, "package.bin"));
    // The same release can be installed again, since only an older timestamp is refused.
    EXPECT_TRUE(CheckHeld("/stamped-200.minisig", key, localPath, "package.bin"));
}

TEST(KeptSignature, ReplacesTheKeptFileAndLeavesNoTemporaryFile)
{
    const std::string dir = CaseOutputDir();
    const std::string localPath = dir + "\\scrivel.zip";
    std::string older, newer;
    ASSERT_TRUE(ReadFileBytes(SignatureFixture("stamped-100.minisig"), older));
    ASSERT_TRUE(ReadFileBytes(SignatureFixture("stamped-200.minisig"), newer));
    const CString keptPath = KeptSignaturePath(localPath.c_str());
    ASSERT_TRUE(WriteKeptSignature(keptPath, newer));
    // Writes the older signature over the newer one on purpose: WriteKeptSignature compares no
    // timestamps, that rule belongs to VerifySignedFile.
    ASSERT_TRUE(WriteKeptSignature(keptPath, older)) << "the kept file is replaced, whatever it held";
    std::string kept;
    ASSERT_TRUE(ReadFileBytes(localPath + ".minisig", kept));
    EXPECT_EQ(older, kept);

    WIN32_FIND_DATAA fd;
    HANDLE h = ::FindFirstFileA((dir + "\\*").c_str(), &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    std::vector<std::string> names;
    // FindFirstFileA has already filled fd with the first entry, so the body must run before
    // FindNextFileA.
    do {
        // Skips the "." and ".." entries as well.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(fd.cFileName);
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
    // The package itself is never written here, so the kept signature must be the only file; a
    // leftover temporary file would add a second name.
    EXPECT_EQ(std::vector<std::string>{ "scrivel.zip.minisig" }, names);
}

TEST(KeptSignature, MissingKeptSignatureIsNoEarlierRelease)
{
    // On failure the argument keeps its value, unlike the accepted text of VerifySignedFile, which
    // is emptied.
    std::string comment = "untouched";
    EXPECT_FALSE(ReadKeptSignatureComment((CaseOutputDir() + "\\scrivel.zip").c_str(), PublicKey("a.pub").c_str(),
                                          comment));
    EXPECT_EQ("untouched", comment);
}

TEST(KeptSignature, FailsWhenTheFolderIsMissing)
{
    // The folder "absent" is never created, so the write must report failure and not make the
    // folder itself.
    const std::string absent = CaseOutputDir() + "\\absent\\scrivel.zip";
    EXPECT_FALSE(WriteKeptSignature(KeptSignaturePath(absent.c_str()), "text"));
}

}  // namespace
