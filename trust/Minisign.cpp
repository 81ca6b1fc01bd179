/*
 * Parses minisign keys and signatures and checks them against a file or a ready digest. Both
 * public verify functions share one template, which differs only in where the BLAKE2b-512 digest
 * comes from. Two signatures have to hold: one over the digest, and a global one that binds the
 * trusted comment to the first. The template logs the reason for a refusal, while the parsers and
 * VerifyMinisignComment just return false.
 */
#include "trust/Minisign.h"

#include <cstring>
#include <vector>

#include "trust/Base64.h"
#include "update/UpdateLog.h"

namespace {
const size_t PUBLIC_KEY_BLOB_SIZE = 2 + MINISIGN_KEY_ID_SIZE + ED25519_PUBLIC_KEY_SIZE;
const size_t SIGNATURE_BLOB_SIZE = 2 + MINISIGN_KEY_ID_SIZE + ED25519_SIGNATURE_SIZE;
const char UNTRUSTED_PREFIX[] = "untrusted comment: ";
const char TRUSTED_PREFIX[] = "trusted comment: ";

bool StartsWith(const std::string& s, const char* prefix)
{
    // compare clamps the range to the string's length, so a line shorter than the prefix is simply
    // unequal.
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Four lines, each ended by LF or CR LF (the last one may lack it), nothing after.
bool SplitLines(const std::string& text, std::vector<std::string>& lines)
{
    if (text.find('\0') != std::string::npos)
        return false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Trailing CRs are removed from the trusted comment too, so the global signature is
        // checked against the text without them.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        // After a final LF, pos equals the size and the loop ends, so "a\nb\nc\nd\n" gives four
        // lines. One more LF adds an empty fifth line, and the text is refused.
        pos = end + 1;
    }
    return lines.size() == 4;
}
// Returns false so that a caller can log and fail in a single return statement.
bool Refused(const char* pszWhy)
{
    UpdateLog("signature refused: %s", pszWhy);
    return false;
}
}  // namespace

bool ParseMinisignKey(const char* publicKeyBase64, CMinisignKey& key)
{
    std::vector<unsigned char> blob;
    if (!publicKeyBase64 || !DecodeBase64Exact(publicKeyBase64, PUBLIC_KEY_BLOB_SIZE, blob))
        return false;
    // These letters name the algorithm. key is written only after this check, so a refused key
    // leaves it as it was.
    if (blob[0] != 'E' || blob[1] != 'd')
        return false;
    std::memcpy(key.keyId, &blob[2], MINISIGN_KEY_ID_SIZE);
    std::memcpy(key.key, &blob[2 + MINISIGN_KEY_ID_SIZE], ED25519_PUBLIC_KEY_SIZE);
    return true;
}

bool ParseMinisignSignature(const std::string& signatureText, CMinisignSignature& sig, const char** ppszWhy)
{
    const char* pszIgnored = nullptr;
    // Bound to the caller's pointer or to a dummy, so the returns below can assign a reason
    // without a null test. The reasons are string literals and stay valid after the return.
    const char*& pszWhy = ppszWhy ? *ppszWhy : pszIgnored;
    std::vector<std::string> lines;
    if (!SplitLines(signatureText, lines))
        return (pszWhy = "not four lines"), false;
    if (!StartsWith(lines[0], UNTRUSTED_PREFIX))
        return (pszWhy = "line 1 is no untrusted comment"), false;
    if (!StartsWith(lines[2], TRUSTED_PREFIX))
        return (pszWhy = "line 3 is no trusted comment"), false;

    std::vector<unsigned char> blob;
    if (!DecodeBase64Exact(lines[1], SIGNATURE_BLOB_SIZE, blob))
        return (pszWhy = "line 2 cannot be read (base64 of a signature)"), false;
    // A capital D means that the signature covers the file's BLAKE2b-512 digest; the lower-case
    // form signs the file's bytes directly and is refused.
    if (blob[0] != 'E' || blob[1] != 'D')
        return (pszWhy = "line 2 is no prehashed (ED) signature"), false;
    std::memcpy(sig.keyId, &blob[2], MINISIGN_KEY_ID_SIZE);
    std::memcpy(sig.signature, &blob[2 + MINISIGN_KEY_ID_SIZE], ED25519_SIGNATURE_SIZE);

    sig.trustedComment = lines[2].substr(std::strlen(TRUSTED_PREFIX));

    if (!DecodeBase64Exact(lines[3], ED25519_SIGNATURE_SIZE, blob))
        return (pszWhy = "line 4 cannot be read (base64 of the global signature)"), false;
    std::memcpy(sig.globalSignature, blob.data(), ED25519_SIGNATURE_SIZE);
    return true;
}

bool VerifyMinisignComment(const CMinisignKey& key, const CMinisignSignature& sig)
{
    if (std::memcmp(key.keyId, sig.keyId, MINISIGN_KEY_ID_SIZE) != 0)
        return false;
    // The signed message is the 64 signature bytes followed by the comment without its prefix: a
    // 20-character comment makes 84 bytes. A comment moved over from another signature therefore
    // fails.
    std::vector<unsigned char> signedText(sig.signature, sig.signature + ED25519_SIGNATURE_SIZE);
    signedText.insert(signedText.end(), sig.trustedComment.begin(), sig.trustedComment.end());
    return VerifyEd25519(key.key, sig.globalSignature, signedText.data(), signedText.size());
}

namespace {
// getDigest gives the file's BLAKE2b-512, once the signature has been read.
template <typename GetDigest>
bool VerifyMinisignOver(const char* publicKeyBase64, const std::string& signatureText, GetDigest getDigest,
                        std::string* pTrustedComment)
{
    CMinisignKey key;
    CMinisignSignature sig;
    const char* pszWhy = nullptr;
    if (!ParseMinisignKey(publicKeyBase64, key))
        return Refused("the built-in public key cannot be read");
    if (!ParseMinisignSignature(signatureText, sig, &pszWhy))
        return Refused(pszWhy);
    // VerifyMinisignComment compares the ids again; testing here gives the log its own reason and
    // comes before the digest. The id merely selects a key and proves nothing by itself.
    if (std::memcmp(key.keyId, sig.keyId, MINISIGN_KEY_ID_SIZE) != 0)
        return Refused("made with an unknown key (its key id is not the built-in key's)");
    unsigned char digest[BLAKE2B_512_SIZE];
    // For a file this reads all of it, so the cheap refusals come first.
    if (!getDigest(digest))
        return Refused("the package cannot be read");
    if (!VerifyEd25519(key.key, sig.signature, digest, sizeof digest))
        return Refused("wrong signature: not one of these bytes");
    if (!VerifyMinisignComment(key, sig))
        return Refused("the trusted comment fails to verify");
    // The comment is handed out only once both signatures hold; a caller that does not need it
    // passes null.
    if (pTrustedComment)
        *pTrustedComment = sig.trustedComment;
    return true;
}
}  // namespace

// hFile is read from its start wherever it stands, and it stays open for the caller to close.
bool VerifyMinisign(const char* publicKeyBase64, const std::string& signatureText, HANDLE hFile,
                    std::string* pTrustedComment)
{
    return VerifyMinisignOver(
        publicKeyBase64, signatureText, [hFile](unsigned char* digest) { return HashFileBlake2b512(hFile, digest); },
        pTrustedComment);
}

// For callers that already hold the package's BLAKE2b-512. digest must point to 64 bytes, and the
// result says nothing about any file, only about that digest.
bool VerifyMinisignDigest(const char* publicKeyBase64, const std::string& signatureText,
                          const unsigned char* digest, std::string* pTrustedComment)
{
    return VerifyMinisignOver(
        publicKeyBase64, signatureText,
        [digest](unsigned char* out) {
            std::memcpy(out, digest, BLAKE2B_512_SIZE);
            return true;
        },
        pTrustedComment);
}
