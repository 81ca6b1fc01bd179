// The signature's digest taken inside the download: over the bytes as they
// reach the file, over the kept part of a resumed file (read back when the
// resume starts), and from byte 0 again when the body starts again. It must
// equal the digest of the whole stored file, and the signature must still
// catch a kept part that was changed on the disk before the resume.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/update/DownloadTestSupport.h"
#include "trust/PackageDigest.h"
#include "trust/VerifyPackage.h"
#include "update/DownloadFile.h"
#include "update/PackageFile.h"
#include "update/PartialDownload.h"
#include "update/UpdateLog.h"

using namespace scrivel_test;

namespace {

const unsigned SIZE = 1048576;
#define NINETY "943718"

struct DigestCase {
    const char* name;
    const char* faults;     // the server's behaviour (http_server.py)
    unsigned nKept;         // bytes of the body left by an earlier call, with their side file
    unsigned nRelease;      // whose bytes the file holds in the end (newrelease=K)
    const char* logged;     // appears in the log; "" for nothing in particular
};

std::ostream& operator<<(std::ostream& os, const DigestCase& c) { return os << c.name; }

constexpr DigestCase DIGEST_CASES[] = {
    { "WholeBody", "validator=etag", 0, 0, "" },
    { "CutThenResumed", "cut=1:" NINETY, 0, 0, "resuming at byte " NINETY },
    { "KeptByAnEarlierCall", "validator=etag", 700000, 0, "the 700000 bytes kept are read back" },
    { "KeptThenCutThenResumed", "cut=1:100000", 700000, 0, "resuming at byte 800000" },
    // The body starts again from byte 0: the digest does too.
    { "RestartedForTheNextRelease", "cut=1:" NINETY "&newrelease=1&ifrange=ignore", 0, 1,
      "starting again from byte 0" },
    { "RestartedAfterAWrongRange", "cut=1:" NINETY "&badrange=1", 0, 0, "starting again from byte 0" },
    { "KeptButTheWholeBodyCame", "ranges=ignore", 700000, 0, "the whole body comes again" },
};

// The digest of bytes given whole.
std::string DigestOf(const std::string& data)
{
    CPackageDigest digest;
    EXPECT_TRUE(digest.Restart());
    digest.Add(data.data(), data.size());
    unsigned char out[BLAKE2B_512_SIZE];
    EXPECT_TRUE(digest.Finish(out));
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

std::string Finished(CPackageDigest& digest)
{
    unsigned char out[BLAKE2B_512_SIZE];
    EXPECT_TRUE(digest.Finish(out));
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

// Leaves what a call stopped after nKept bytes leaves: the bytes and the side file.
void LeaveKeptPart(const std::string& path, const std::string& url, const std::string& bytes)
{
    WriteFileBytes(path, bytes);
    ASSERT_TRUE(WritePartialDownload(path.c_str(), CPartialDownload{ url, SIZE, "\"scrivel-0\"" }));
}

std::string ReadLog(const std::string& logPath)
{
    std::string log;
    ReadFileBytes(logPath, log);
    return log;
}

class DownloadDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(DownloadDigest, EqualsTheDigestOfTheWholeStoredFile)
{
    const DigestCase& c = GetParam();
    const std::string dir = CaseOutputDir();
    const std::string path = dir + "\\scrivel.zip";
    const std::string url = ServerUrl("/size/" + std::to_string(SIZE) + "?" + c.faults);
    if (c.nKept)
        LeaveKeptPart(path, url, ServerPattern(c.nKept));
    SetUpdateLogPath(dir + "\\update.log");

    CPackageFile file;
    CPackageDigest digest;
    const bool bDownloaded = DownloadFile(url.c_str(), path.c_str(), nullptr, nullptr, file, &digest);
    SetUpdateLogPath(std::string());
    ASSERT_TRUE(bDownloaded) << ReadLog(dir + "\\update.log");
    EXPECT_TRUE(file.IsOpen()) << "the file stays open for the hold";
    file.Close();

    std::string stored;
    ASSERT_TRUE(ReadFileBytes(path, stored));
    EXPECT_TRUE(stored == ServerPattern(SIZE, c.nRelease)) << "stored bytes differ from the body";
    EXPECT_TRUE(Finished(digest) == DigestOf(stored)) << "the digest is not the one of the stored file";
    if (*c.logged) {
        EXPECT_NE(std::string::npos, ReadLog(dir + "\\update.log").find(c.logged));
    }
}

INSTANTIATE_TEST_SUITE_P(Downloads, DownloadDigest, ::testing::ValuesIn(DIGEST_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The key line (second line) of a minisign .pub file.
std::string PublicKey(const std::string& pubFile)
{
    std::string text;
    EXPECT_TRUE(ReadFileBytes(SignatureFixture(pubFile), text)) << pubFile;
    const size_t start = text.find('\n') + 1;
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

struct KeptPartCase {
    const char* name;
    size_t nChanged;  // offset of a byte changed in the kept part; npos: none
    bool bAccepted;
    const char* logged;
};

std::ostream& operator<<(std::ostream& os, const KeptPartCase& c) { return os << c.name; }

const KeptPartCase KEPT_PART_CASES[] = {
    { "AsServed", std::string::npos, true, "signature accepted" },
    { "OneByteChangedOnTheDisk", 123456, false, "wrong signature: not one of these bytes" },
};

class ResumedPackageSignature : public ::testing::TestWithParam<KeptPartCase> {};

// The signed fixture's first 200000 bytes are kept, one of them perhaps
// changed since; the rest comes from the server. The signature is checked
// over the digest that the download took, kept part included.
TEST_P(ResumedPackageSignature, CoversTheKeptPartAsItIsOnTheDisk)
{
    const KeptPartCase& c = GetParam();
    const std::string dir = CaseOutputDir();
    const std::string path = dir + "\\scrivel.zip";
    const std::string url = ServerUrl("/package.bin?validator=etag");
    std::string package;
    ASSERT_TRUE(ReadFileBytes(SignatureFixture("package.bin"), package));
    std::string kept = package.substr(0, 200000);
    if (c.nChanged != std::string::npos)
        kept[c.nChanged] ^= 0x01;
    WriteFileBytes(path, kept);
    ASSERT_TRUE(WritePartialDownload(path.c_str(), CPartialDownload{ url, package.size(), "\"scrivel-0\"" }));
    SetUpdateLogPath(dir + "\\update.log");

    CPackageFile file;
    CPackageDigest digest;
    const bool bDownloaded = DownloadFile(url.c_str(), path.c_str(), nullptr, nullptr, file, &digest);
    unsigned char packageDigest[BLAKE2B_512_SIZE];
    const bool bDigest = digest.Finish(packageDigest);
    std::string accepted;
    const bool bAccepted = bDownloaded && bDigest &&
                           VerifySignedDigest(ServerUrl("/valid-ED.minisig").c_str(), PublicKey("a.pub").c_str(),
                                              path.c_str(), packageDigest, accepted);
    SetUpdateLogPath(std::string());
    const std::string log = ReadLog(dir + "\\update.log");
    ASSERT_TRUE(bDownloaded) << log;
    EXPECT_NE(std::string::npos, log.find("resuming at byte 200000")) << log;
    EXPECT_EQ(c.bAccepted, bAccepted);
    EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
}

INSTANTIATE_TEST_SUITE_P(KeptParts, ResumedPackageSignature, ::testing::ValuesIn(KEPT_PART_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
