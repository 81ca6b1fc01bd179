/*
 * Checks a file against a minisign signature and public key. VerifyMinisign parses both texts into
 * fixed-size structs, compares their key ids, then verifies two Ed25519 signatures with the same
 * key: one over the file or its BLAKE2b-512 digest, and one over the first signature joined to the
 * trusted comment. Every step must succeed, and a text that cannot be parsed gives the same plain
 * false as a signature that does not match.
 */
#include "update/Minisign.h"

#include <cstring>
#include <vector>

#include "update/Base64.h"
#include "update/Ed25519.h"

namespace {
const size_t KEY_ID_SIZE = 8;
// Two bytes of algorithm, the key id, then the key: 2 + 8 + 32 = 42 bytes.
const size_t PUBLIC_KEY_BLOB_SIZE = 2 + KEY_ID_SIZE + ED25519_PUBLIC_KEY_SIZE;
// The same layout with a signature in place of the key: 2 + 8 + 64 = 74 bytes.
const size_t SIGNATURE_BLOB_SIZE = 2 + KEY_ID_SIZE + ED25519_SIGNATURE_SIZE;
const char UNTRUSTED_PREFIX[] = "untrusted comment: ";
const char TRUSTED_PREFIX[] = "trusted comment: ";

struct CMinisignKey {
    unsigned char keyId[KEY_ID_SIZE];
    unsigned char key[ED25519_PUBLIC_KEY_SIZE];
};

// Meaningful only after ParseSignature returned true; a failure may leave it partly filled.
struct CMinisignSignature {
    bool bPrehashed;
    unsigned char keyId[KEY_ID_SIZE];
    unsigned char signature[ED25519_SIGNATURE_SIZE];
    std::string trustedComment;
    unsigned char globalSignature[ED25519_SIGNATURE_SIZE];
};

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool ParseKey(const char* base64, CMinisignKey& key)
{
    std::vector<unsigned char> blob;
    // The fixed offsets below rely on a blob of exactly PUBLIC_KEY_BLOB_SIZE bytes.
    if (!base64 || !DecodeBase64Exact(base64, PUBLIC_KEY_BLOB_SIZE, blob))
        return false;
    if (blob[0] != 'E' || blob[1] != 'd')
        return false;
    std::memcpy(key.keyId, &blob[2], KEY_ID_SIZE);
    std::memcpy(key.key, &blob[2 + KEY_ID_SIZE], ED25519_PUBLIC_KEY_SIZE);
    return true;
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
        // Drops the CR of a CR LF ending, and any CR before it, so that none reaches the base64
        // decoder or the signed comment.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    // A final LF adds no fifth line, because the loop ends when pos reaches the end of the text;
    // an empty line after it does.
    return lines.size() == 4;
}

bool ParseSignature(const std::string& text, CMinisignSignature& sig)
{
    std::vector<std::string> lines;
    if (!SplitLines(text, lines))
        return false;
    if (!StartsWith(lines[0], UNTRUSTED_PREFIX) || !StartsWith(lines[2], TRUSTED_PREFIX))
        return false;

    std::vector<unsigned char> blob;
    if (!DecodeBase64Exact(lines[1], SIGNATURE_BLOB_SIZE, blob))
        return false;
    // "ED" signs the file's digest, "Ed" the file's own bytes; VerifyFileSignature chooses by this
    // flag.
    if (blob[0] == 'E' && blob[1] == 'D')
        sig.bPrehashed = true;
    else if (blob[0] == 'E' && blob[1] == 'd')
        sig.bPrehashed = false;
    else
        return false;
    std::memcpy(sig.keyId, &blob[2], KEY_ID_SIZE);
    std::memcpy(sig.signature, &blob[2 + KEY_ID_SIZE], ED25519_SIGNATURE_SIZE);

    // Kept without its prefix, which the global signature does not cover.
    sig.trustedComment = lines[2].substr(std::strlen(TRUSTED_PREFIX));

    if (!DecodeBase64Exact(lines[3], ED25519_SIGNATURE_SIZE, blob))
        return false;
    std::memcpy(sig.globalSignature, blob.data(), ED25519_SIGNATURE_SIZE);
    return true;
}

bool VerifyFileSignature(const CMinisignKey& key, const CMinisignSignature& sig, const char* pszPath)
{
    if (sig.bPrehashed) {
        unsigned char digest[BLAKE2B_512_SIZE];
        return HashFileBlake2b512(pszPath, digest) &&
               VerifyEd25519(key.key, sig.signature, digest, sizeof digest);
    }
    return VerifyEd25519File(key.key, sig.signature, pszPath);
}

bool VerifyGlobalSignature(const CMinisignKey& key, const CMinisignSignature& sig)
{
    // The signed message is the 64 raw signature bytes followed at once by the comment, with no
    // separator or line end.
    std::vector<unsigned char> signedText(sig.signature, sig.signature + ED25519_SIGNATURE_SIZE);
    signedText.insert(signedText.end(), sig.trustedComment.begin(), sig.trustedComment.end());
    return VerifyEd25519(key.key, sig.globalSignature, signedText.data(), signedText.size());
}
}  // namespace

bool VerifyMinisign(const char* publicKeyBase64, const std::string& signatureText,
                    const CString& filePath)
{
    CMinisignKey key;
    CMinisignSignature sig;
    if (!ParseKey(publicKeyBase64, key) || !ParseSignature(signatureText, sig))
        return false;
    // A quick answer for a signature made with another key; a matching id proves nothing, the two
    // checks below do.
    if (std::memcmp(key.keyId, sig.keyId, KEY_ID_SIZE) != 0)
        return false;
    return VerifyFileSignature(key, sig, filePath) && VerifyGlobalSignature(key, sig);
}
