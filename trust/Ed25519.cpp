/*
 * Checks Ed25519 signatures with libgcrypt's curve arithmetic and hashes files with BLAKE2b-512. A
 * check runs as Begin, then Update for each piece of the message, then Finish: the SHA-512 state
 * in the verifier collects R, the key and the message in that order, and Finish computes the point
 * that R should encode. Scalars and points arrive little-endian while libgcrypt's unsigned format
 * is big-endian, so bytes are reversed on the way in and out.
 */
#include "trust/Ed25519.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// The order L of the Ed25519 base point, little-endian.
const unsigned char ED25519_ORDER[32] = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

const size_t FILE_PIECE_SIZE = 64 * 1024;

// One encoding per signature: S must be below L (libsodium refuses the rest).
bool IsCanonicalScalar(const unsigned char* s)
{
    // Byte 31 is the most significant, so the first difference from the top decides: a top byte of
    // 0x0f is below 0x10 whatever follows.
    for (int i = 31; i >= 0; --i) {
        if (s[i] < ED25519_ORDER[i])
            return true;
        if (s[i] > ED25519_ORDER[i])
            return false;
    }
    return false;  // S == L
}

// An unsigned integer from little-endian bytes.
bool ScanLittleEndian(const unsigned char* data, size_t nBytes, CGcryMpi& mpi)
{
    std::vector<unsigned char> bigEndian(data, data + nBytes);
    std::reverse(bigEndian.begin(), bigEndian.end());
    return gcry_mpi_scan(&mpi, GCRYMPI_FMT_USG, bigEndian.data(), bigEndian.size(), nullptr) == 0;
}

// The 32-byte Ed25519 encoding of a point: y little-endian, the sign of x on top.
bool EncodePoint(gcry_mpi_point_t point, gcry_ctx_t ctx, unsigned char* encoded)
{
    CGcryMpi x(gcry_mpi_new(0)), y(gcry_mpi_new(0));
    if (gcry_mpi_ec_get_affine(x, y, point, ctx) != 0)
        return false;
    unsigned char bigEndian[32] = {};
    size_t n = 0;
    if (gcry_mpi_print(GCRYMPI_FMT_USG, bigEndian, sizeof bigEndian, &n, y) != 0 || n > 32)
        return false;
    std::memset(encoded, 0, 32);
    // gcry_mpi_print drops leading zero bytes, so n can be below 32. With n = 31, encoded[0] takes
    // bigEndian[30] and encoded[31] keeps its 0.
    for (size_t i = 0; i < n; ++i)
        encoded[i] = bigEndian[n - 1 - i];
    // y is below 2^255, which leaves the top bit free for the lowest bit of x.
    if (gcry_mpi_test_bit(x, 0))
        encoded[31] |= 0x80;
    return true;
}
}  // namespace

bool InitGcrypt()
{
    // Runs once per process, even with several threads calling; a failure is remembered too and
    // not retried.
    static const bool s_bReady = [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return s_bReady;
}

bool CEd25519Verifier::Begin(const unsigned char* publicKey, const unsigned char* signature)
{
    // Cleared first, so that Finish returns false after a Begin that failed. The key is just
    // copied here; whether it decodes to a curve point is decided in Finish.
    m_bStarted = false;
    if (!InitGcrypt() || !IsCanonicalScalar(signature + 32) || !m_hash.Open(GCRY_MD_SHA512))
        return false;
    std::memcpy(m_publicKey, publicKey, sizeof m_publicKey);
    std::memcpy(m_signature, signature, sizeof m_signature);
    m_hash.Write(m_signature, 32);  // R
    m_hash.Write(m_publicKey, sizeof m_publicKey);
    m_bStarted = true;
    return true;
}

bool CEd25519Verifier::Finish()
{
    if (!m_bStarted)
        return false;
    // One Finish per Begin: a second call returns false.
    m_bStarted = false;
    // The digest lives inside m_hash and must not be freed.
    const unsigned char* digest = m_hash.Read(GCRY_MD_SHA512);
    if (!digest)
        return false;

    CGcryContext ctx;
    if (gcry_mpi_ec_new(&ctx, nullptr, "Ed25519") != 0)
        return false;
    CGcryMpi order, k, s;
    if (!ScanLittleEndian(ED25519_ORDER, sizeof ED25519_ORDER, order) ||
        !ScanLittleEndian(digest, 64, k) || !ScanLittleEndian(m_signature + 32, 32, s))
        return false;
    // The 64-byte digest is a 512-bit number, reduced here to a scalar below L.
    gcry_mpi_mod(k, k, order);

    // The length is given in bits, 256 for the key. As an opaque value the bytes reach the curve's
    // own decoding unchanged.
    CGcryMpi encodedKey(gcry_mpi_set_opaque_copy(nullptr, m_publicKey, 8 * sizeof m_publicKey));
    CGcryPoint a;
    if (!encodedKey || gcry_mpi_ec_decode_point(a, encodedKey, ctx) != 0)
        return false;
    // The 1 asks for a copy, which the wrapper may release independently of the context.
    CGcryPoint base(gcry_mpi_ec_get_point("g", ctx, 1));
    if (!base)
        return false;

    // R' = [S]B - [k]A; the signature holds when R' encodes to R.
    CGcryPoint sb, ka, r;
    gcry_mpi_ec_mul(sb, s, base, ctx);
    gcry_mpi_ec_mul(ka, k, a, ctx);
    gcry_mpi_ec_sub(r, sb, ka, ctx);
    unsigned char encodedR[32];
    return EncodePoint(r, ctx, encodedR) && std::memcmp(encodedR, m_signature, 32) == 0;
}

bool VerifyEd25519(const unsigned char* publicKey, const unsigned char* signature,
                   const void* message, size_t nMessage)
{
    CEd25519Verifier verifier;
    if (!verifier.Begin(publicKey, signature))
        return false;
    verifier.Update(message, nMessage);
    return verifier.Finish();
}

bool HashFileBlake2b512(HANDLE hFile, unsigned char* digest)
{
    if (!InitGcrypt())
        return false;
    CGcryHash hash;
    LARGE_INTEGER start = {};
    // The handle may have been read before, so hashing starts by going back to offset 0.
    if (!hash.Open(GCRY_MD_BLAKE2B_512) || !::SetFilePointerEx(hFile, start, /*lpNewFilePointer=*/nullptr, FILE_BEGIN))
        return false;
    std::vector<unsigned char> piece(FILE_PIECE_SIZE);
    for (;;) {
        DWORD nRead = 0;
        if (!::ReadFile(hFile, piece.data(), static_cast<DWORD>(piece.size()), &nRead, /*lpOverlapped=*/nullptr))
            return false;
        // A successful read of 0 bytes marks the end of the file.
        if (nRead == 0)
            break;
        hash.Write(piece.data(), nRead);
    }
    const unsigned char* result = hash.Read(GCRY_MD_BLAKE2B_512);
    if (!result)
        return false;
    std::memcpy(digest, result, BLAKE2B_512_SIZE);
    return true;
}
