#!/usr/bin/env python3
"""A small package pair for the power-cut test of an assembled package, made
with Python's zipfile and minisign.

    make_crash_delta_fixtures.py OUT_DIR

Writes a key pair (key.pub, key.sec), old.zip (the release installed, its
package kept in the install directory) and new.zip with new.zip.minisig (the
next release on the server). The packages are just larger than the 64 KiB
tail that the delta fetches first, so that one item is copied from the kept
package and the rest comes from the server; new.zip changes one item, keeps
two and adds one.
"""
import os
import random
import shutil
import subprocess
import sys
import zipfile

STAMP = (2024, 5, 1, 12, 0, 0)


def noise(seed, size):
    rng = random.Random(seed)
    return bytes(rng.getrandbits(8) for _ in range(size))


def write_zip(path, items):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in items:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)


def main(out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    key, pub = os.path.join(out, "key.sec"), os.path.join(out, "key.pub")
    subprocess.run(["minisign", "-G", "-W", "-p", pub, "-s", key], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    kept_first = ("scrivel.exe", noise(1, 100000))
    kept_last = ("docs/manual.html", noise(2, 30000))
    write_zip(os.path.join(out, "old.zip"),
              [kept_first, ("notes.txt", b"the old notes\r\n" * 20), kept_last])
    new = os.path.join(out, "new.zip")
    write_zip(new, [kept_first, ("notes.txt", b"the new notes\r\n" * 25), kept_last,
                    ("docs/added.bin", noise(3, 6000))])
    subprocess.run(["minisign", "-S", "-s", key, "-m", new, "-t", "Scrivel 2.1"],
                   check=True, stdout=subprocess.DEVNULL)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
