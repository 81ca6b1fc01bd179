#!/usr/bin/env python3
"""Builds a release package the way the publisher does: a folder tree zipped
with Info-ZIP `zip`, signed with `minisign`.

    make_release.py OUT_DIR --program EXE --secret-key KEY [--empty]
                    [--name NAME] [--manual-text TEXT] [--payload-mb N]
                    [--many N] [--include FILE]...
                    [--trusted-comment TEXT | --default-comment]

OUT_DIR receives scrivel.zip and scrivel.zip.minisig, and release/ with the
files that went into the package (for comparison after extraction).
"""
import argparse
import os
import shutil
import subprocess
import sys
import time


def build_tree(root, program, name, manual_text, payload_mb=0, many=0, include=()):
    os.makedirs(os.path.join(root, "Scrivel Documentation"), exist_ok=True)
    os.makedirs(os.path.join(root, "lib", "templates"), exist_ok=True)
    shutil.copyfile(program, os.path.join(root, "scrivel.exe"))
    with open(os.path.join(root, "Scrivel Documentation", "scrivel.html"), "w") as f:
        f.write(f"<html><head><title>{name}</title></head><body><h1>{name}</h1>"
                f"<p>{manual_text}</p></body></html>\n")
    with open(os.path.join(root, "readme.txt"), "w") as f:
        f.write(f"{name}\nThanks for using Scrivel.\n")
    with open(os.path.join(root, "lib", "templates", "letter.tpl"), "wb") as f:
        f.write(bytes((i * 31 + 7) & 0xFF for i in range(200_000)))
    if payload_mb:
        # Data that does not compress, so that download and extraction take a while.
        with open(os.path.join(root, "lib", "dictionary.dat"), "wb") as f:
            for _ in range(payload_mb):
                f.write(os.urandom(1 << 20))
    if many:
        # Small files, each with the release's name in it, so that every one changes.
        os.makedirs(os.path.join(root, "lib", "words"), exist_ok=True)
        for i in range(many):
            with open(os.path.join(root, "lib", "words", "w%05d.txt" % i), "w") as f:
                f.write(f"{name}: word list {i}\n" * 8)
    for path in include:
        shutil.copyfile(path, os.path.join(root, os.path.basename(path)))
    with open(os.path.join(root, "LICENSE.txt"), "w") as f:
        f.write("Scrivel licence text.\n")
    os.chmod(os.path.join(root, "LICENSE.txt"), 0o444)  # read-only in the package
    # Known, distinct times, so that extraction can be checked against them.
    stamp = int(time.mktime((2024, 3, 14, 15, 9, 26, 0, 0, -1)))
    for i, (dirpath, dirnames, filenames) in enumerate(sorted(os.walk(root))):
        for j, fn in enumerate(sorted(filenames)):
            t = stamp + 3600 * i + 60 * j
            os.utime(os.path.join(dirpath, fn), (t, t))


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("out_dir")
    ap.add_argument("--program", required=True)
    ap.add_argument("--secret-key", required=True)
    ap.add_argument("--empty", action="store_true", help="a package with no items")
    ap.add_argument("--name", default="Scrivel 2.0")
    ap.add_argument("--manual-text", default="The Scrivel manual.")
    ap.add_argument("--payload-mb", type=int, default=0, help="add a file of this many MiB")
    ap.add_argument("--many", type=int, default=0, help="add this many small files")
    ap.add_argument("--include", action="append", default=[], help="add this file at the top")
    comment = ap.add_mutually_exclusive_group()
    comment.add_argument("--trusted-comment", help="minisign -t TEXT (default: the name)")
    comment.add_argument("--default-comment", action="store_true",
                         help="minisign's own comment: timestamp, file name, hashed")
    args = ap.parse_args(argv)

    os.makedirs(args.out_dir, exist_ok=True)
    package = os.path.join(args.out_dir, "scrivel.zip")
    for stale in (package, package + ".minisig"):
        if os.path.exists(stale):
            os.remove(stale)
    if args.empty:
        # Info-ZIP will not write an empty archive: the bare end record is one.
        with open(package, "wb") as f:
            f.write(b"PK\x05\x06" + b"\0" * 18)
    else:
        tree = os.path.join(args.out_dir, "release")
        shutil.rmtree(tree, ignore_errors=True)
        build_tree(tree, args.program, args.name, args.manual_text, args.payload_mb, args.many, args.include)
        subprocess.run(["zip", "-q", "-r", package, "."], cwd=tree, check=True)
    if args.default_comment:
        trusted = []
    else:
        trusted = ["-t", args.trusted_comment if args.trusted_comment is not None else args.name]
    subprocess.run(["minisign", "-S", "-s", args.secret_key, "-m", package, *trusted],
                   check=True, stdout=subprocess.DEVNULL)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
