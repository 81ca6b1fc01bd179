#!/usr/bin/env python3
"""Package pairs for the delta download tests, made with Python's zipfile and minisign.

    make_delta_fixtures.py OUT_DIR

Writes a key pair (key.pub, key.sec) and, per case, CASE-old.zip (the package
kept in the install directory) and CASE.zip with CASE.zip.minisig (the new
release on the server). Release 1 has 200 items of about 9 KiB compressed;
"10%" changes 20 of them.
"""
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile

ITEMS = 200
WORDS = [("w%d" % i).encode() for i in range(300)]
STAMP = (2024, 5, 1, 12, 0, 0)


def content(i, generation):
    """About 24 KiB of text that deflates to about a third; another generation, other bytes."""
    rng = random.Random(i * 1000 + generation)
    return b" ".join(rng.choice(WORDS) for _ in range(6000))


def tree(changed=(), generation=1, names=None):
    items = []
    for i in range(ITEMS):
        name = (names or "file%02d.txt") % i
        items.append((name, content(i, generation if i in changed else 0)))
    return items


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek back in: it writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def write_zip(path, items, descriptors=False, zip64=False):
    sink = Unseekable() if descriptors else io.BytesIO()
    with zipfile.ZipFile(sink, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in items:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            with z.open(info, "w", force_zip64=zip64) as f:
                f.write(data)
    data = bytes(sink.data if descriptors else sink.getvalue())
    if zip64:
        data = with_zip64_end(data)
    with open(path, "wb") as f:
        f.write(data)


def with_zip64_end(data):
    """The end record moved into a ZIP64 end record and locator, the old fields all ones."""
    end = data.rindex(b"PK\x05\x06")
    (_, _, _, _, count, size, offset, _) = struct.unpack("<IHHHHIIH", data[end:end + 22])
    record = struct.pack("<IQHHIIQQQQ", 0x06064b50, 44, 45, 45, 0, 0, count, count, size, offset)
    locator = struct.pack("<IIQI", 0x07064b50, 0, end, 1)
    eocd = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return data[:end] + record + locator + eocd


def flip_one_byte(path, item_name):
    """One byte in the middle of the item's compressed data changed."""
    with zipfile.ZipFile(path) as z:
        info = z.getinfo(item_name)
    with open(path, "r+b") as f:
        f.seek(info.header_offset + 26)
        n, e = struct.unpack("<HH", f.read(4))
        at = info.header_offset + 30 + n + e + info.compress_size // 2
        f.seek(at)
        b = f.read(1)
        f.seek(at)
        f.write(bytes([b[0] ^ 0x55]))


def sign(path, key):
    subprocess.run(["minisign", "-S", "-s", key, "-m", path, "-t", "Scrivel 2.0"],
                   check=True, stdout=subprocess.DEVNULL)


def main(out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    key, pub = os.path.join(out, "key.sec"), os.path.join(out, "key.pub")
    subprocess.run(["minisign", "-G", "-W", "-p", pub, "-s", key], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ten = tuple(range(3, ITEMS, 10))
    everything = tuple(range(ITEMS))
    cases = {
        # case: (old items, new items, writer options)
        "unchanged": (tree(), tree(), {}),
        "changed10": (tree(), tree(ten), {}),
        "changed100": (tree(), tree(everything), {}),
        "renamed": (tree(), tree(ten, names="moved/item%02d.dat"), {}),
        "reordered": (tree(), list(reversed(tree(ten))), {}),
        "descriptor": (tree(), tree(ten), {"descriptors": True}),
        "zip64": (tree(), tree(ten), {"zip64": True}),
        "flipped": (tree(), tree(ten), {}),
    }
    for name, (old, new, options) in cases.items():
        old_path = os.path.join(out, name + "-old.zip")
        new_path = os.path.join(out, name + ".zip")
        write_zip(old_path, old, **options)
        write_zip(new_path, new, **options)
        sign(new_path, key)
        with zipfile.ZipFile(new_path) as z:
            assert z.testzip() is None
    flip_one_byte(os.path.join(out, "flipped-old.zip"), "file05.txt")
    # A kept package cut short: no end records to read.
    shutil.copyfile(os.path.join(out, "changed10.zip"), os.path.join(out, "cutshort.zip"))
    shutil.copyfile(os.path.join(out, "changed10.zip.minisig"), os.path.join(out, "cutshort.zip.minisig"))
    with open(os.path.join(out, "changed10-old.zip"), "rb") as f, \
            open(os.path.join(out, "cutshort-old.zip"), "wb") as g:
        g.write(f.read(100000))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1])) 
