// The platform's own check of a prehashed minisign signature: BLAKE2b-512 of
// the file read in large pieces, then one Ed25519 verification by libgcrypt.
// The yardstick for VerifyMinisign.
//
// Usage: bare_check FILE PUBLIC_KEY_HEX SIGNATURE_HEX (32 and 64 bytes)
#include <windows.h>

#include <gcrypt.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/platform/BenchResult.h"

namespace {

const DWORD READ_SIZE = 1024 * 1024;

struct CFileCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
struct CHashCloser {
    void operator()(gcry_md_hd_t h) const { gcry_md_close(h); }
};
struct CSexpCloser {
    void operator()(gcry_sexp_t s) const { gcry_sexp_release(s); }
};
using CSexp = std::unique_ptr<gcry_sexp, CSexpCloser>;

// Needs exactly two digits per byte, so a 32-byte key takes 64 characters; "1f" at the start
// stores 31 in out[0]. On failure, out may be partly filled.
bool ParseHex(const char* psz, unsigned char* out, size_t nBytes)
{
    if (std::strlen(psz) != 2 * nBytes)
        return false;
    for (size_t i = 0; i < nBytes; ++i) {
        unsigned value = 0;
        if (std::sscanf(psz + 2 * i, "%2x", &value) != 1)
            return false;
        out[i] = static_cast<unsigned char>(value);
    }
    return true;
}

bool Check(LPCSTR pszPath, const unsigned char* publicKey, const unsigned char* signature)
{
    // libgcrypt wants this call before its others, as it also initialises the library.
    if (!gcry_check_version(GCRYPT_VERSION))
        return false;
    // Only public data passes through here, so no locked memory is needed.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);

    HANDLE hFile = ::CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    // Owned only after the test above, because INVALID_HANDLE_VALUE is not null and would be
    // closed.
    std::unique_ptr<void, CFileCloser> file(hFile);
    gcry_md_hd_t hHash = nullptr;
    if (gcry_md_open(&hHash, GCRY_MD_BLAKE2B_512, 0) != 0)
        return false;
    std::unique_ptr<gcry_md_handle, CHashCloser> hash(hHash);
    std::vector<unsigned char> buffer(READ_SIZE);
    for (;;) {
        DWORD nRead = 0;
        if (!::ReadFile(file.get(), buffer.data(), READ_SIZE, &nRead, nullptr))
            return false;
        // A successful read of zero bytes is the end of the file; an empty file is hashed as no
        // bytes.
        if (nRead == 0)
            break;
        gcry_md_write(hash.get(), buffer.data(), nRead);
    }
    // The digest lies inside the hash handle, so that handle must stay open until the digest has
    // been copied into data.
    const unsigned char* digest = gcry_md_read(hash.get(), GCRY_MD_BLAKE2B_512);

    gcry_sexp_t key = nullptr, sig = nullptr, data = nullptr;
    // Build results are not tested here: a failed build leaves its pointer null, which the return
    // line catches.
    gcry_sexp_build(&key, nullptr, "(public-key(ecc(curve Ed25519)(flags eddsa)(q %b)))", 32, publicKey);
    CSexp keyOwner(key);
    // The 64 signature bytes are R, then S, 32 each.
    gcry_sexp_build(&sig, nullptr, "(sig-val(eddsa(r %b)(s %b)))", 32, signature, 32, signature + 32);
    CSexp sigOwner(sig);
    // The signed message is the 64-byte digest, not the file; sha512 is the hash Ed25519 uses
    // internally.
    gcry_sexp_build(&data, nullptr, "(data(flags eddsa)(hash-algo sha512)(value %b))", 64, digest);
    CSexp dataOwner(data);
    return key && sig && data && gcry_pk_verify(sig, data, key) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned char publicKey[32], signature[64];
    if (argc != 4 || !ParseHex(argv[2], publicKey, sizeof publicKey) || !ParseHex(argv[3], signature, sizeof signature)) {
        std::fprintf(stderr, "usage: bare_check FILE PUBLIC_KEY_HEX SIGNATURE_HEX\n");
        return 2;
    }
    // Started after the arguments are parsed, so the time covers library set-up, reading, hashing
    // and verification.
    CBenchClock clock;
    const bool bOk = Check(argv[1], publicKey, signature);
    PrintBenchResult(bOk, clock.Seconds());
    // 1 covers an unreadable file as well as a signature that does not match; 2 is kept for bad
    // arguments.
    return bOk ? 0 : 1;
}
