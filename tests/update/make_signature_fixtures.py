#!/usr/bin/env python3
"""Signed files and signature variants for the signature tests, made with minisign.

    make_signature_fixtures.py OUT_DIR

Writes two key pairs (a.pub/a.key, b.pub/b.key), package.bin and
package-flipped.bin (one byte changed), package-hash.bin (the BLAKE2b-512 of
package.bin), and one .minisig per case; every variant that minisign itself
must refuse is checked with `minisign -V`.
"""
import base64
import hashlib
import os
import shutil
import subprocess
import sys

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

# Order of the Ed25519 group.
L = 2**252 + 27742317777372353535851937790883648493


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def minisign_accepts(pub, path, sig, *extra):
    r = subprocess.run(["minisign", "-V", "-q", "-p", pub, "-m", path, "-x", sig, *extra],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode == 0


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().decode().split("\n")[:4]


def write_lines(path, lines, eol="\n"):
    with open(path, "wb") as f:
        f.write(eol.join(lines).encode() + eol.encode())


def secret_seed(key_path):
    """The Ed25519 seed of an unencrypted (-W) minisign secret key."""
    blob = base64.b64decode(open(key_path).read().split("\n")[1])
    assert blob[2:4] == b"\0\0", "key must be unencrypted"
    keynum_sk = blob[54:54 + 104]
    return keynum_sk[8:8 + 32]


def with_s_plus_l(sig64):
    s = int.from_bytes(sig64[32:], "little") + L
    return sig64[:32] + s.to_bytes(32, "little")


def main(out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    os.chdir(out)
    for name in ("a", "b"):
        run("minisign", "-G", "-W", "-f", "-p", name + ".pub", "-s", name + ".key")

    data = bytes((i * 131 + 17) & 0xFF for i in range(300000))
    open("package.bin", "wb").write(data)
    flipped = bytearray(data)
    flipped[123456] ^= 0x01
    open("package-flipped.bin", "wb").write(bytes(flipped))

    def sign(key, out_name, *extra):
        run("minisign", "-S", "-s", key, "-m", "package.bin", "-x", out_name,
            "-t", "scrivel test package", *extra)

    sign("a.key", "valid-ED.minisig")
    sign("a.key", "valid-Ed.minisig", "-l")
    sign("b.key", "other-key.minisig")

    good = read_lines("valid-ED.minisig")
    blob = base64.b64decode(good[1])
    a_id = base64.b64decode(open("a.pub").read().split("\n")[1])[2:10]

    # CR LF line ends: minisign reads them.
    write_lines("crlf.minisig", good, "\r\n")

    # A trusted comment other than the one signed.
    write_lines("changed-comment.minisig",
                [good[0], good[1], "trusted comment: scrivel test package, changed", good[3]])

    # Key B's signature, labelled with key A's id: only the signature check can refuse it.
    other = read_lines("other-key.minisig")
    other_blob = base64.b64decode(other[1])
    write_lines("other-key.minisig",
                [other[0], base64.b64encode(other_blob[:2] + a_id + other_blob[10:]).decode(),
                 other[2], other[3]])

    # Key A's own signature with another key id.
    wrong_id = bytes(b ^ 0xFF for b in a_id)
    write_lines("wrong-key-id.minisig",
                [good[0], base64.b64encode(blob[:2] + wrong_id + blob[10:]).decode(), good[2], good[3]])

    # Non-canonical S (S + L) on the file signature, with a global signature made
    # afresh over it, and on the global signature itself.
    signer = Ed25519PrivateKey.from_private_bytes(secret_seed("a.key"))
    a_key = base64.b64decode(open("a.pub").read().split("\n")[1])[10:42]
    assert signer.public_key().public_bytes_raw() == a_key, "secret key layout not understood"
    sig_l = with_s_plus_l(blob[10:74])
    comment = good[2][len("trusted comment: "):]
    global_l = signer.sign(sig_l + comment.encode())
    write_lines("s-plus-l.minisig",
                [good[0], base64.b64encode(blob[:10] + sig_l).decode(), good[2],
                 base64.b64encode(global_l).decode()])
    write_lines("global-s-plus-l.minisig",
                [good[0], good[1], good[2],
                 base64.b64encode(with_s_plus_l(base64.b64decode(good[3]))).decode()])

    # Trusted comments as minisign writes them by default, with chosen times
    # (minisign -t), for the rollback rule and the package name.
    def stamped(seconds, name="scrivel.zip"):
        return "timestamp:%d\tfile:%s\thashed" % (seconds, name)

    sign("a.key", "stamped-100.minisig", "-t", stamped(1700000100))
    sign("a.key", "stamped-200.minisig", "-t", stamped(1700000200))
    sign("a.key", "file-other.minisig", "-t", stamped(1700000200, "other.zip"))
    sign("a.key", "file-upper.minisig", "-t", stamped(1700000200, "SCRIVEL.ZIP"))
    # A kept signature whose later time would refuse 200, were it believed:
    # one by another key (labelled with key A's id), one with its comment changed.
    sign("b.key", "kept-other-key.minisig", "-t", stamped(1700000300))
    other300 = read_lines("kept-other-key.minisig")
    other300_blob = base64.b64decode(other300[1])
    write_lines("kept-other-key.minisig",
                [other300[0], base64.b64encode(other300_blob[:2] + a_id + other300_blob[10:]).decode(),
                 other300[2], other300[3]])
    s200 = read_lines("stamped-200.minisig")
    write_lines("kept-forged.minisig", [s200[0], s200[1], "trusted comment: " + stamped(1700000300), s200[3]])
    # minisign's own default comment names the file it signed.
    os.makedirs("as-scrivel", exist_ok=True)
    shutil.copyfile("package.bin", os.path.join("as-scrivel", "scrivel.zip"))
    run("minisign", "-S", "-s", "a.key", "-m", os.path.join("as-scrivel", "scrivel.zip"),
        "-x", "default-comment.minisig")
    run("minisign", "-S", "-s", "a.key", "-m", "package.bin", "-x", "default-comment-package-bin.minisig")

    # The prehashed signature relabelled as legacy ("ED" -> "Ed", RU.. -> RW..):
    # its global signature still holds, and as a legacy signature it is one of
    # a 64-byte file that holds the package's BLAKE2b-512.
    open("package-hash.bin", "wb").write(hashlib.blake2b(data, digest_size=64).digest())
    relabelled = base64.b64encode(b"Ed" + blob[2:]).decode()
    assert good[1][:2] == "RU" and relabelled[:2] == "RW"
    write_lines("cross-mode.minisig", [good[0], relabelled, good[2], good[3]])

    # A valid signature behind an untrusted comment that makes the body 20 KiB.
    write_lines("overlong.minisig", [good[0] + " " + "x" * 20480] + good[1:])

    with open("garbage.minisig", "wb") as f:
        f.write(bytes((i * 97 + 5) & 0xFF for i in range(400)))
    with open("truncated.minisig", "wb") as f:
        text = "\n".join(good) + "\n"
        f.write(text[: len(good[0]) + 1 + 60].encode())
    write_lines("three-lines.minisig", good[:3])

    # The real tool agrees with the cases' verdicts.
    assert minisign_accepts("a.pub", "package.bin", "valid-ED.minisig")
    assert minisign_accepts("a.pub", "package.bin", "valid-Ed.minisig")
    assert minisign_accepts("a.pub", "package.bin", "crlf.minisig")
    for refused in ("changed-comment", "other-key", "wrong-key-id", "s-plus-l", "global-s-plus-l",
                    "garbage", "truncated", "three-lines"):
        assert not minisign_accepts("a.pub", "package.bin", refused + ".minisig"), refused
    assert not minisign_accepts("a.pub", "package-flipped.bin", "valid-ED.minisig")
    assert not minisign_accepts("a.pub", "package-flipped.bin", "valid-Ed.minisig")
    for accepted in ("stamped-100", "stamped-200", "file-other", "file-upper", "default-comment-package-bin"):
        assert minisign_accepts("a.pub", "package.bin", accepted + ".minisig"), accepted
    assert minisign_accepts("a.pub", os.path.join("as-scrivel", "scrivel.zip"), "default-comment.minisig")
    assert "\tfile:scrivel.zip\thashed" in read_lines("default-comment.minisig")[2]
    for refused in ("kept-other-key", "kept-forged"):
        assert not minisign_accepts("a.pub", "package.bin", refused + ".minisig"), refused
    # The relabelled signature fools a verifier that takes legacy signatures
    # (minisign without -H), not one that insists on prehashing.
    assert minisign_accepts("a.pub", "package-hash.bin", "cross-mode.minisig")
    assert not minisign_accepts("a.pub", "package-hash.bin", "cross-mode.minisig", "-H")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
