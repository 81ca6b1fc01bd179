// The minisign check: signatures made by the real minisign tool (and crafted
// variants of them) fetched from the loopback server and checked against files.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/update/DownloadTestSupport.h"
#include "update/DownloadFile.h"
#include "update/Minisign.h"
#include "update/VerifyPackage.h"

using namespace scrivel_test;

namespace {

// The key line (second line) of a minisign .pub file.
std::string PublicKey(const std::string& pubFile)
{
    std::string text;
    EXPECT_TRUE(ReadFileBytes(SignatureFixture(pubFile), text)) << pubFile;
    size_t start = text.find('\n') + 1;
    size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end - start);
}

struct VerifyCase {
    const char* name;
    const char* signature;  // path on the server
    const char* file;       // fixture checked
    bool valid;
};

std::ostream& operator<<(std::ostream& os, const VerifyCase& c) { return os << c.name; }

constexpr VerifyCase VERIFY_CASES[] = {
    { "PrehashedED", "/valid-ED.minisig", "package.bin", true },
    { "LegacyEd", "/valid-Ed.minisig", "package.bin", true },
    { "CrLfLineEnds", "/crlf.minisig", "package.bin", true },
    { "FlippedByteED", "/valid-ED.minisig", "package-flipped.bin", false },
    { "FlippedByteEd", "/valid-Ed.minisig", "package-flipped.bin", false },
    { "ChangedTrustedComment", "/changed-comment.minisig", "package.bin", false },
    { "AnotherKeysSignature", "/other-key.minisig", "package.bin", false },
    { "WrongKeyId", "/wrong-key-id.minisig", "package.bin", false },
    { "NonCanonicalS", "/s-plus-l.minisig", "package.bin", false },
    { "NonCanonicalGlobalS", "/global-s-plus-l.minisig", "package.bin", false },
    { "MissingSignature", "/absent.minisig", "package.bin", false },
    { "Garbage", "/garbage.minisig", "package.bin", false },
    { "Truncated", "/truncated.minisig", "package.bin", false },
    { "ThreeLines", "/three-lines.minisig", "package.bin", false },
    { "OverlongBody", "/overlong.minisig", "package.bin", false },
    { "ErrorPage", "/error", "package.bin", false },
    { "MissingFile", "/valid-ED.minisig", "absent.bin", false },
};

class VerifySignedFileCase : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifySignedFileCase, AcceptsOnlyAValidSignatureOfTheExactBytes)
{
    const VerifyCase& c = GetParam();
    std::string file = SignatureFixture(c.file);
    std::string before;
    bool existed = ReadFileBytes(file, before);

    EXPECT_EQ(c.valid, VerifySignedFile(ServerUrl(c.signature).c_str(), PublicKey("a.pub").c_str(), file.c_str()));

    std::string after;
    EXPECT_EQ(existed, ReadFileBytes(file, after));
    EXPECT_TRUE(before == after) << "the checked file changed";
}

INSTANTIATE_TEST_SUITE_P(Signatures, VerifySignedFileCase, ::testing::ValuesIn(VERIFY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VerifySignedFile, RefusesAValidSignatureUnderAnotherKey)
{
    std::string file = SignatureFixture("package.bin");
    EXPECT_FALSE(VerifySignedFile(ServerUrl("/valid-ED.minisig").c_str(), PublicKey("b.pub").c_str(), file.c_str()));
}

TEST(VerifyMinisign, RefusesAMalformedPublicKey)
{
    std::string sig;
    ASSERT_TRUE(ReadFileBytes(SignatureFixture("valid-ED.minisig"), sig));
    std::string file = SignatureFixture("package.bin");
    std::string key = PublicKey("a.pub");
    ASSERT_TRUE(VerifyMinisign(key.c_str(), sig, file.c_str()));
    EXPECT_FALSE(VerifyMinisign(key.substr(1).c_str(), sig, file.c_str()));
    EXPECT_FALSE(VerifyMinisign("", sig, file.c_str()));
}

TEST(VerifyMinisign, RefusesLinesAfterTheGlobalSignature)
{
    std::string sig;
    ASSERT_TRUE(ReadFileBytes(SignatureFixture("valid-ED.minisig"), sig));
    std::string file = SignatureFixture("package.bin");
    EXPECT_FALSE(VerifyMinisign(PublicKey("a.pub").c_str(), sig + "extra\n", file.c_str()));
}

TEST(VerifyPackage, ErrorPageStoredByTheDownloadIsRefused)
{
    std::string path = CaseOutputDir() + "\\scrivel.zip";
    ASSERT_TRUE(DownloadFile(ServerUrl("/error").c_str(), path.c_str(), nullptr));
    EXPECT_FALSE(VerifySignedFile(ServerUrl("/valid-ED.minisig").c_str(), PublicKey("a.pub").c_str(), path.c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(path.c_str()));
}

}  // namespace
