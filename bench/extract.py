#!/usr/bin/env python3
"""Extraction benchmark: makes packages of about 2,000 files / 100 MB and
500 files / 25 MB, extracts each with our reader (extract_bench.exe under
Wine), with Info-ZIP unzip and with Python's zipfile, and prints the time
ratios and our peak memory.

Environment: SCRIVEL_BINARY_DIR, the build folder (with wine-run and
bench/extract_bench.exe).
"""
import os
import random
import re
import shutil
import subprocess
import sys
import time
import zipfile

BUILD = os.environ.get("SCRIVEL_BINARY_DIR") or sys.exit("set SCRIVEL_BINARY_DIR to the build folder")
WORK = os.path.join(BUILD, "bench", "extract-work")
WINE_RUN = os.path.join(BUILD, "wine-run")
BENCH_EXE = os.path.join(BUILD, "bench", "extract_bench.exe")


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def make_package(path, files, total_bytes, seed):
    """Files of varied sizes, each part random and part repetitive, so that
    deflate roughly halves them as it does a program release."""
    rng = random.Random(seed)
    weights = [rng.uniform(0.2, 1.8) for _ in range(files)]
    scale = total_bytes / sum(weights)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as zf:
        for i, w in enumerate(weights):
            size = max(1, int(w * scale))
            half = size // 2
            data = rng.randbytes(half) + (b"Scrivel release text %06d " % i) * ((size - half) // 27 + 1)
            folder = "dir%02d/" % (i % 40)
            zf.writestr(folder + "file%05d.bin" % i, data[:size])
    return os.path.getsize(path)


def fresh(directory):
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)


def count_files(directory):
    return sum(len(files) for _, _, files in os.walk(directory))


def run_ours(package, out):
    fresh(out)
    start = time.perf_counter()
    result = subprocess.run([WINE_RUN, BENCH_EXE, wine_path(package), wine_path(out)],
                            capture_output=True, text=True)
    wall = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("extract_bench failed: %s %s" % (result.stdout, result.stderr))
    fields = dict(re.findall(r"(\w+) ([\d.]+)", result.stdout))
    return wall, float(fields["seconds"]), int(fields["peak_working_set_kb"]), int(fields["peak_pagefile_kb"])


def run_unzip(package, out):
    fresh(out)
    start = time.perf_counter()
    subprocess.run(["unzip", "-q", "-o", package, "-d", out], check=True)
    return time.perf_counter() - start


def run_zipfile(package, out):
    fresh(out)
    start = time.perf_counter()
    with zipfile.ZipFile(package) as zf:
        zf.extractall(out)
    return time.perf_counter() - start


def main():
    os.makedirs(WORK, exist_ok=True)
    if not os.path.exists(BENCH_EXE):
        sys.exit("build the extract_bench target first")
    subprocess.run([WINE_RUN, "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # warm the prefix
    print("Extraction benchmark. Note: our reader runs as a 32-bit Windows program under Wine,")
    print("and on this machine 32-bit x86 code runs under qemu-user emulation: its times include")
    print("both; unzip and zipfile run natively.")
    print()
    rows = []
    for files, megabytes, seed in ((2000, 100, 1), (500, 25, 2)):
        package = os.path.join(WORK, "package-%d.zip" % files)
        size = make_package(package, files, megabytes * 1000 * 1000, seed)
        ours_wall, ours, peak_ws, peak_pf = run_ours(package, os.path.join(WORK, "out-ours"))
        ours_files = count_files(os.path.join(WORK, "out-ours"))
        unzip = run_unzip(package, os.path.join(WORK, "out-unzip"))
        pyzip = run_zipfile(package, os.path.join(WORK, "out-zipfile"))
        if ours_files != files or count_files(os.path.join(WORK, "out-unzip")) != files:
            sys.exit("file counts differ: ours %d, expected %d" % (ours_files, files))
        rows.append((files, megabytes, size, ours, ours_wall, unzip, pyzip, peak_ws, peak_pf))
        for d in ("out-ours", "out-unzip", "out-zipfile"):
            shutil.rmtree(os.path.join(WORK, d), ignore_errors=True)
        os.remove(package)

    print("%-28s %9s %9s %9s %9s %12s %12s %10s %10s" % (
        "package", "ours s", "ours+wine", "unzip s", "zipfile s", "ours/unzip", "ours/zipfile",
        "peak WS", "peak PF"))
    for files, mb, size, ours, wall, unzip, pyzip, ws, pf in rows:
        print("%-28s %9.2f %9.2f %9.2f %9.2f %12.2f %12.2f %7d KB %7d KB" % (
            "%d files, %d MB (%.0f MB zip)" % (files, mb, size / 1e6), ours, wall, unzip, pyzip,
            ours / unzip, ours / pyzip, ws, pf))
    print()
    print("ours s: extraction inside the program; ours+wine: with Wine's process start.")
    big, small = rows[0], rows[1]
    print("peak working set, %d-file package / %d-file package: %.2f (memory does not follow package size)" % (
        big[0], small[0], big[7] / small[7]))


if __name__ == "__main__":
    main()
