#!/usr/bin/env python3
"""Makes the seed corpus of the fuzz targets, with real tools.

    make_seed_corpus.py OUT       seeds in OUT/<target>/, the kept regression
                                  inputs (corpus/<target>/*.hex) beside them
    make_seed_corpus.py --hex FILE
                                  prints FILE as hex text, for a new
                                  corpus/<target>/NAME.hex

Packages come from Python's zipfile and Info-ZIP zip; answers to range
requests from tests/support/http_server.py over the loopback; journals in
the journal's own line format; keys and signatures from minisign. The layout
of each target's input is in the comment at the top of its source. The
minisign key is made once and kept in OUT/../minisign-key, so that the
seeds, and with a fixed -seed the runs, are the same from one run to the next.
"""
import http.client
import io
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "support", "http_server.py")
STAMP = (2024, 5, 17, 12, 30, 0)
# What the minisign target checks the seed signatures against (SIGNED_TEXT there).
SIGNED_TEXT = b"scrivel fuzz package\n"
JOURNAL_HEADER = b"scrivel upgrade journal 2\n"
JOURNAL_HEADER_FLAT = b"scrivel upgrade journal 1\n"


def items():
    text = b"".join(b"line %d of the readme\n" % i for i in range(200))
    return [("readme.txt", text), ("bin/", b""), ("bin/tool.dat", bytes(range(256)) * 8),
            ("docs/empty.txt", b"")]


class Unseekable:
    """A stream zipfile cannot seek back in: it writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)

    def flush(self):
        pass


def write_zip(entries, method=zipfile.ZIP_DEFLATED, sink=None, comment=b"", mode="w", force_zip64=False):
    sink = sink if sink is not None else io.BytesIO()
    with zipfile.ZipFile(sink, mode, method) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = method
            with z.open(info, "w", force_zip64=force_zip64) as f:
                f.write(data)
        z.comment = comment
    return bytes(sink.data if isinstance(sink, Unseekable) else sink.getvalue())


def zipfile_zip64(entries):
    """zipfile's own ZIP64 records (extra fields, end record and locator), which
    it writes past its limits, here lowered to nothing for the one archive."""
    saved = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 0, 0
    try:
        return write_zip(entries, force_zip64=True)
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = saved


def info_zip(out, cwd, args, stdin=None):
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(["zip", "-q", "-X", out] + args, cwd=cwd, input=stdin, check=True)
    with open(out, "rb") as f:
        return f.read()


def packages(work):
    tree = os.path.join(work, "tree")
    for name, data in items():
        path = os.path.join(tree, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if not name.endswith("/"):
            with open(path, "wb") as f:
                f.write(data)
    yield "deflated", write_zip(items())
    yield "stored", write_zip(items(), zipfile.ZIP_STORED)
    yield "empty", write_zip([])
    yield "comment", write_zip(items()[:1], comment=b"release 2.0 of the package")
    yield "descriptors", write_zip(items(), sink=Unseekable())
    yield "zip64-local", write_zip(items()[:2], force_zip64=True)
    yield "zip64-zipfile", zipfile_zip64(items())
    out = os.path.join(work, "info.zip")
    yield "info-zip", info_zip(out, tree, ["-r", "."])
    # zip writes what it reads from a pipe with data descriptors and ZIP64 end records.
    yield "info-zip-stdin", info_zip(out, work, ["-"], stdin=items()[0][1])


def package_seeds():
    """Control bytes (the tail read first, the zeros before) and the end of a package."""
    work = os.path.join(OUT, "work")
    for name, data in packages(work):
        end = data.rindex(b"PK\x05\x06")
        directory = struct.unpack("<I", data[end + 16:end + 20])[0]
        if directory == 0xFFFFFFFF:
            at = data.rindex(b"PK\x06\x06")
            directory = struct.unpack("<Q", data[at + 48:at + 56])[0]
        yield name, struct.pack("<HQ", 0, 0) + data
        # A tail that starts inside the directory: the earlier bytes are read next.
        yield name + "-short-tail", struct.pack("<HQ", max(22, len(data) - directory - 7), 0) + data
    # A package after 100,000 other bytes, of which the seed holds only its own.
    prefix = 100000
    sink = io.BytesIO(b"\0" * prefix)
    sink.seek(0, 2)
    with zipfile.ZipFile(sink, "a", zipfile.ZIP_DEFLATED) as z:
        for entry_name, entry in items():
            z.writestr(zipfile.ZipInfo(entry_name, STAMP), entry)
    data = sink.getvalue()[prefix:]
    yield "after-other-bytes", struct.pack("<HQ", 0, prefix) + data
    yield "after-other-bytes-short-tail", struct.pack("<HQ", 200, prefix) + data


def server_answers():
    """Answers of the loopback server to range requests: type, range, body."""
    folder = os.path.join(OUT, "work", "served")
    os.makedirs(folder, exist_ok=True)
    package = write_zip(items())
    with open(os.path.join(folder, "package.zip"), "wb") as f:
        f.write(package)
    server = subprocess.Popen([sys.executable, SERVER, "--port", "0", "--dir", folder, "--lifetime", "120"],
                              stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline().strip())
        # The server honours ranges on a file asked for with faults (an ETag here).
        asks = [("/package.zip?validator=etag", "bytes=0-9,20-29"),
                ("/package.zip?validator=etag", "bytes=0-0,5-5,100-199,-30"),
                ("/package.zip?validator=etag", "bytes=-100"),
                ("/package.zip?validator=etag", "bytes=10-2000"),
                ("/package.zip?badrange=1", "bytes=0-9,50-59"),
                ("/package.zip?multipart=no", "bytes=3-7,40-49"),
                ("/package.zip?validator=weak", "bytes=1-1"),
                ("/package.zip?validator=modified", "bytes=-%d" % len(package))]
        for path, ranges in asks:
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
            connection.request("GET", path, headers={"Range": ranges})
            answer = connection.getresponse()
            body = answer.read()
            headers = {name.lower(): value for name, value in answer.getheaders()}
            connection.close()
            yield headers, body
        for path in ("/package.zip?status=1:503:7",):
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
            connection.request("GET", path)
            answer = connection.getresponse()
            answer.read()
            yield {name.lower(): value for name, value in answer.getheaders()}, b""
            connection.close()
    finally:
        server.terminate()
        server.wait()


def byte_ranges_seeds(answers):
    """Type and range lines, control bytes, and the body of a 206."""
    controls = {
        "whole": bytes([0, 0, 0, 0, 0, 0, 0, 0]),
        "small-pieces": bytes([0, 0, 0, 1, 2, 7, 2, 3]),
        "half-parts": bytes([2, 0, 0, 3, 0, 5, 0, 1]),
        "stop": bytes([0, 4, 0, 2, 2, 2, 0, 0]),
        "endless": bytes([1, 0, 2, 9, 0, 0, 0, 0]),
    }
    n = 0
    for headers, body in answers:
        if "content-range" not in headers and "multipart" not in headers.get("content-type", ""):
            continue
        lines = ("%s\n%s\n" % (headers.get("content-type", ""), headers.get("content-range", ""))).encode()
        for name, control in controls.items():
            yield "answer%d-%s" % (n, name), lines + control + body
        n += 1


def header_values_seeds(answers):
    n = 0
    for headers, _ in answers:
        values = [headers[k] for k in ("content-range", "content-length", "etag", "last-modified", "retry-after")
                  if k in headers]
        yield "answer%d" % n, "\n".join(values).encode()
        n += 1


def journal_line(op, n, path, left_alone=None):
    """One record as the updater writes it: CRC-32 of the body, then the body."""
    body = b"%c %d " % (ord(op), n)
    if left_alone:
        body += b"%08x %016x %016x %016x " % left_alone
    body += path
    return b"%08x " % zlib.crc32(body) + body + b"\n"


def journal_seeds():
    times = (0x21, 0x01d9a4c3b2e1f000, 0x01d9a4c3b2e1f123, 0x01d9a4c3b2e1f456)
    records = [journal_line("D", 0, b"docs"),
               journal_line("B", 1, b"scrivel.exe"),
               journal_line("F", 0, b"docs\\readme.txt"),
               journal_line("F", 3, b"bin\\tool.dat"),
               journal_line("B", 257, "docs\\caf\u00e9 \u00fcber.txt".encode("cp1252")),
               journal_line("L", 0, b"settings.ini", times)]
    done = journal_line("C", 0, b"")
    yield "complete", JOURNAL_HEADER + b"".join(records) + done
    yield "cut-short", JOURNAL_HEADER + b"".join(records)[:-9]
    yield "zeros-after", JOURNAL_HEADER + b"".join(records[:3]) + b"\0" * 64
    yield "flat", JOURNAL_HEADER_FLAT + journal_line("B", 1, b"scrivel.exe") + done
    yield "header-only", JOURNAL_HEADER


def minisign_seeds():
    keys = os.path.join(os.path.dirname(OUT.rstrip("/")), "minisign-key")
    secret, public = os.path.join(keys, "fuzz.key"), os.path.join(keys, "fuzz.pub")
    if not os.path.exists(public):
        os.makedirs(keys, exist_ok=True)
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", public, "-s", secret],
                       check=True, stdout=subprocess.DEVNULL)
    with open(public, "rb") as f:
        key_line = f.read().splitlines()[1]
    work = os.path.join(OUT, "work", "signed")
    os.makedirs(work, exist_ok=True)
    signed = os.path.join(work, "package.zip")
    with open(signed, "wb") as f:
        f.write(SIGNED_TEXT)
    comments = {"plain": "Scrivel 2.0",
                "fields": "timestamp:1700000000\tfile:package.zip\thashed",
                "utf8": "Scrivel 2.0 \u00e9t\u00e9"}
    for name, comment in comments.items():
        for legacy in (False, True):
            out = os.path.join(work, "package.minisig")
            subprocess.run(["minisign", "-S", "-s", secret, "-m", signed, "-x", out, "-t", comment]
                           + (["-l"] if legacy else []), check=True, stdout=subprocess.DEVNULL)
            with open(out, "rb") as f:
                sig = f.read()
            label = name + ("-legacy" if legacy else "")
            yield label, key_line + b"\n" + sig
            if not legacy and name == "plain":
                yield label + "-crlf", key_line + b"\n" + sig.replace(b"\n", b"\r\n")


def read_hex(path):
    """Hex digits, with '#' comments and any white space."""
    digits = []
    with open(path) as f:
        for line in f:
            digits.append("".join(line.split("#", 1)[0].split()))
    return bytes.fromhex("".join(digits))


def write_corpus(target, seeds):
    folder = os.path.join(OUT, target)
    os.makedirs(folder, exist_ok=True)
    count = 0
    for name, data in seeds:
        with open(os.path.join(folder, "seed-" + name), "wb") as f:
            f.write(data)
        count += 1
    kept = os.path.join(HERE, "corpus", target)
    for name in sorted(os.listdir(kept)) if os.path.isdir(kept) else []:
        if name.endswith(".hex"):
            with open(os.path.join(folder, "regression-" + name[:-4]), "wb") as f:
                f.write(read_hex(os.path.join(kept, name)))
            count += 1
    return count


def main(argv):
    global OUT
    if len(argv) == 3 and argv[1] == "--hex":
        with open(argv[2], "rb") as f:
            data = f.read()
        for i in range(0, len(data), 32):
            print(data[i:i + 32].hex())
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    OUT = os.path.abspath(argv[1])
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    answers = list(server_answers())
    counts = {
        "package_directory": write_corpus("package_directory", package_seeds()),
        "byte_ranges": write_corpus("byte_ranges", byte_ranges_seeds(answers)),
        "http_header_values": write_corpus("http_header_values", header_values_seeds(answers)),
        "journal": write_corpus("journal", journal_seeds()),
        "minisign": write_corpus("minisign", minisign_seeds()),
    }
    shutil.rmtree(os.path.join(OUT, "work"))
    print("seed corpus: " + ", ".join("%s %d" % item for item in counts.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
