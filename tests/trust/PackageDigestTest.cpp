// The download's digest is hashed on a thread of its own: whatever the pieces
// it is given, and however far the hashing lags behind, it must give the
// BLAKE2b-512 of exactly the bytes added since the last Restart, in order.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "trust/GcryptHandles.h"
#include "trust/PackageDigest.h"

namespace {

std::string Hex(const unsigned char* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// libgcrypt's digest of the bytes given whole, on this thread.
std::string OneShot(const std::string& data)
{
    EXPECT_TRUE(InitGcrypt());
    CGcryHash hash;
    EXPECT_TRUE(hash.Open(GCRY_MD_BLAKE2B_512));
    hash.Write(data.data(), data.size());
    return Hex(hash.Read(GCRY_MD_BLAKE2B_512), BLAKE2B_512_SIZE);
}

std::string Finished(CPackageDigest& digest)
{
    unsigned char out[BLAKE2B_512_SIZE] = {};
    EXPECT_TRUE(digest.Finish(out));
    return Hex(out, sizeof out);
}

std::string Bytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

TEST(PackageDigestTest, KnownVector)
{
    CPackageDigest digest;
    ASSERT_TRUE(digest.Restart());
    digest.Add("abc", 3);
    EXPECT_EQ(Finished(digest),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

TEST(PackageDigestTest, NeverStartedGivesNoDigest)
{
    CPackageDigest digest;
    digest.Add("abc", 3);
    unsigned char out[BLAKE2B_512_SIZE];
    EXPECT_FALSE(digest.Finish(out));
}

struct PiecesCase {
    const char* name;
    size_t nTotal;
    size_t nPiece;  // bytes per Add; the last one may be shorter
};

std::ostream& operator<<(std::ostream& os, const PiecesCase& c) { return os << c.name; }

constexpr PiecesCase PIECES_CASES[] = {
    { "Empty", 0, 1 },
    { "SingleBytes", 5000, 1 },
    { "OddPieces", 3 * 1024 * 1024 + 17, 4093 },
    { "WriteBlocks", 4 * 1024 * 1024, 64 * 1024 },
    // One Add larger than the queue may hold.
    { "OnePieceLargerThanTheQueue", CPackageDigest::MAX_QUEUED_BYTES * 3 + 5, CPackageDigest::MAX_QUEUED_BYTES * 3 + 5 },
};

class PackageDigestPiecesTest : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(PackageDigestPiecesTest, EqualsTheDigestOfTheWholeBytes)
{
    const PiecesCase& c = GetParam();
    const std::string data = Bytes(c.nTotal, 7);
    CPackageDigest digest;
    ASSERT_TRUE(digest.Restart());
    for (size_t at = 0; at < data.size(); at += c.nPiece)
        digest.Add(data.data() + at, data.size() - at < c.nPiece ? data.size() - at : c.nPiece);
    EXPECT_EQ(Finished(digest), OneShot(data));
}

INSTANTIATE_TEST_SUITE_P(Pieces, PackageDigestPiecesTest, ::testing::ValuesIn(PIECES_CASES),
                         [](const ::testing::TestParamInfo<PiecesCase>& info) { return info.param.name; });

// A body that starts again drops what was queued before, hashed or not.
TEST(PackageDigestTest, RestartWithBytesStillQueuedForgetsThem)
{
    const std::string before = Bytes(3 * CPackageDigest::MAX_QUEUED_BYTES, 1);
    const std::string after = Bytes(200000, 2);
    CPackageDigest digest;
    ASSERT_TRUE(digest.Restart());
    for (size_t at = 0; at < before.size(); at += 65536)
        digest.Add(before.data() + at, 65536);
    ASSERT_TRUE(digest.Restart());
    digest.Add(after.data(), after.size());
    EXPECT_EQ(Finished(digest), OneShot(after));
}

// Add takes a copy: the download reads its next block into the same buffer
// while the one before is still waiting to be hashed.
TEST(PackageDigestTest, TheCallersBufferMayBeReusedAtOnce)
{
    const std::string data = Bytes(2 * 1024 * 1024, 3);
    std::vector<char> buffer(65536);
    CPackageDigest digest;
    ASSERT_TRUE(digest.Restart());
    for (size_t at = 0; at < data.size(); at += buffer.size()) {
        std::copy(data.begin() + at, data.begin() + at + buffer.size(), buffer.begin());
        digest.Add(buffer.data(), buffer.size());
        std::fill(buffer.begin(), buffer.end(), 'x');  // the download's next read lands here
    }
    EXPECT_EQ(Finished(digest), OneShot(data));
}

}  // namespace
