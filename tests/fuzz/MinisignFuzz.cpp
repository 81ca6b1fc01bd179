// A downloaded .minisig file and the public key line, read and checked as the
// download checks them (the signature over a known digest, then the global
// signature over the trusted comment), and the trusted comment's fields.
//
// Input: the key line (the second line of a minisign .pub file), then the
// .minisig file. The seed signatures sign the file SIGNED_TEXT.
#include <gcrypt.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "trust/Base64.h"
#include "trust/Minisign.h"
#include "trust/TrustedComment.h"

namespace {
const char SIGNED_TEXT[] = "scrivel fuzz package\n";

std::string EncodeBase64(const unsigned char* p, size_t n)
{
    static const char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < n; i += 3) {
        const unsigned long v = (static_cast<unsigned long>(p[i]) << 16) |
                                (i + 1 < n ? static_cast<unsigned long>(p[i + 1]) << 8 : 0) |
                                (i + 2 < n ? static_cast<unsigned long>(p[i + 2]) : 0);
        out += DIGITS[(v >> 18) & 63];
        out += DIGITS[(v >> 12) & 63];
        out += i + 1 < n ? DIGITS[(v >> 6) & 63] : '=';
        out += i + 2 < n ? DIGITS[v & 63] : '=';
    }
    return out;
}

// Strict base64: what decodes is the one encoding of what it decodes to.
void CheckBase64(const std::string& text)
{
    // The blob sizes of a key, a signature and a global signature, and those
    // that the length of the text could encode.
    std::vector<size_t> sizes = { 42, 74, 64 };
    for (size_t nLess = 0, nDecoded = text.size() / 4 * 3; nLess < 3 && nLess < nDecoded; ++nLess)
        sizes.push_back(nDecoded - nLess);
    for (size_t nExpected : sizes) {
        std::vector<unsigned char> out;
        if (DecodeBase64Exact(text, nExpected, out)) {
            FUZZ_CHECK(out.size() == nExpected);
            FUZZ_CHECK(EncodeBase64(out.data(), out.size()) == text);
        }
    }
}

void CheckTrustedComment(const std::string& comment)
{
    CTrustedComment fields;
    if (!ParseTrustedComment(comment, fields))
        return;
    FUZZ_CHECK(!fields.bHasTimestamp || comment.find("timestamp:") != std::string::npos);
    FUZZ_CHECK(fields.bHasFile || fields.file.empty());
    FUZZ_CHECK(fields.file.find('\t') == std::string::npos);
}

void CheckKey(const std::string& keyText, CMinisignKey& key, bool& bKey)
{
    bKey = ParseMinisignKey(keyText.c_str(), key);
    if (!bKey)
        return;
    unsigned char blob[2 + sizeof key.keyId + sizeof key.key] = { 'E', 'd' };
    std::memcpy(blob + 2, key.keyId, sizeof key.keyId);
    std::memcpy(blob + 2 + sizeof key.keyId, key.key, sizeof key.key);
    FUZZ_CHECK(EncodeBase64(blob, sizeof blob) == std::string(keyText.c_str()));
}

void CheckSignature(const std::string& text, CMinisignSignature& sig, bool& bSig)
{
    const char* pszWhy = nullptr;
    bSig = ParseMinisignSignature(text, sig, &pszWhy);
    if (!bSig) {
        FUZZ_CHECK(pszWhy != nullptr);
        return;
    }
    FUZZ_CHECK(sig.trustedComment.find('\n') == std::string::npos);
    FUZZ_CHECK(sig.trustedComment.find('\0') == std::string::npos);
    FUZZ_CHECK(sig.trustedComment.empty() || sig.trustedComment.back() != '\r');
    unsigned char blob[2 + sizeof sig.keyId + sizeof sig.signature] = { 'E', 'D' };
    std::memcpy(blob + 2, sig.keyId, sizeof sig.keyId);
    std::memcpy(blob + 2 + sizeof sig.keyId, sig.signature, sizeof sig.signature);
    FUZZ_CHECK(text.find("\n" + EncodeBase64(blob, sizeof blob)) != std::string::npos);
    FUZZ_CHECK(text.find(EncodeBase64(sig.globalSignature, sizeof sig.globalSignature)) != std::string::npos);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    CFuzzInput input(pData, nSize);
    std::string keyText;
    if (!input.TakeLine(keyText))
        return 0;
    const std::string sigText(reinterpret_cast<const char*>(input.Rest()), input.RestSize());

    CMinisignKey key;
    CMinisignSignature sig;
    bool bKey = false, bSig = false;
    CheckKey(keyText, key, bKey);
    CheckSignature(sigText, sig, bSig);
    CheckBase64(keyText);
    for (size_t pos = 0; pos < sigText.size();) {
        size_t end = sigText.find('\n', pos);
        if (end == std::string::npos)
            end = sigText.size();
        CheckBase64(sigText.substr(pos, end - pos));
        pos = end + 1;
    }
    CheckTrustedComment(sigText);
    if (!bSig)
        return 0;
    CheckTrustedComment(sig.trustedComment);
    if (!bKey)
        return 0;

    FUZZ_CHECK(InitGcrypt());
    unsigned char digest[BLAKE2B_512_SIZE];
    gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, digest, SIGNED_TEXT, sizeof SIGNED_TEXT - 1);
    std::string comment;
    if (VerifyMinisignDigest(keyText.c_str(), sigText, digest, &comment)) {
        FUZZ_CHECK(comment == sig.trustedComment);
        FUZZ_CHECK(VerifyMinisignComment(key, sig));
        // Not a byte of what is signed may differ.
        digest[nSize % sizeof digest] ^= 1;
        FUZZ_CHECK(!VerifyMinisignDigest(keyText.c_str(), sigText, digest, nullptr));
        CMinisignSignature other = sig;
        other.trustedComment += ' ';
        FUZZ_CHECK(!VerifyMinisignComment(key, other));
    } else if (VerifyMinisignComment(key, sig)) {
        // The comment is the signer's, though the signature is over another file.
        CMinisignSignature other = sig;
        other.globalSignature[nSize % sizeof other.globalSignature] ^= 1;
        FUZZ_CHECK(!VerifyMinisignComment(key, other));
    }
    return 0;
}
