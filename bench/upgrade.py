#!/usr/bin/env python3
"""Upgrade benchmark: what the whole-or-nothing extraction (journal, files
moved aside, backups removed at the end) costs over the plain item walk, on
a package of about 2,000 files / 100 MB, into an empty directory and over an
installation of the same release. Both run in the same Wine, one after the
other, best of three each.

Environment: SCRIVEL_BINARY_DIR, the build folder (with wine-run and
bench/extract_bench.exe).
"""
import os
import re
import shutil
import subprocess
import sys

import extract

BUILD = extract.BUILD
WORK = os.path.join(BUILD, "bench", "upgrade-work")


def run(package, install, upgrade, over_installation, mode="upgrade"):
    extract.fresh(install)
    if over_installation:
        subprocess.run(["unzip", "-q", "-o", package, "-d", install], check=True)
    args = [extract.WINE_RUN, extract.BENCH_EXE, extract.wine_path(package), extract.wine_path(install)]
    if upgrade:
        shutil.copyfile(package, os.path.join(install, "scrivel.zip"))
        args.append(mode)
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("extract_bench failed: %s %s" % (result.stdout, result.stderr))
    leftovers = [n for n in os.listdir(install) if n.startswith(".scrivel-upgrade")]
    if leftovers:
        sys.exit("the upgrade left %s" % leftovers)
    return float(dict(re.findall(r"(\w+) ([\d.]+)", result.stdout))["seconds"])


def main():
    os.makedirs(WORK, exist_ok=True)
    subprocess.run([extract.WINE_RUN, "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # warm the prefix
    package = os.path.join(WORK, "package.zip")
    extract.make_package(package, 2000, 100 * 1000 * 1000, 1)
    install = os.path.join(WORK, "install")
    print("%-30s %8s %11s %8s %10s %8s %7s" % ("2,000 files, 100 MB", "plain s", "no flush s", "ratio",
                                             "upgrade s", "ratio", "order"))
    for over in (False, True):
        plain = min(run(package, install, False, over) for _ in range(3))
        noflush = min(run(package, install, True, over, "upgrade-noflush") for _ in range(3))
        upgrade = min(run(package, install, True, over) for _ in range(3))
        print("%-30s %8.2f %11.2f %8.2f %10.2f %8.2f %7.2f" % (
            "over the installed release" if over else "into an empty directory",
            plain, noflush, noflush / plain, upgrade, upgrade / plain, upgrade / noflush))
    shutil.rmtree(WORK, ignore_errors=True)
    print("ratio: upgrade / plain walk (1.10 is 10% more time); no flush: the same upgrade without the")
    print("power-loss order (journal records and files not forced to the disk); order: what that order costs")


if __name__ == "__main__":
    main()
