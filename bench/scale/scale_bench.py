#!/usr/bin/env python3
"""The user's whole wait and the updater's memory as the release grows: the
real ScrivelInstaller.exe under Wine, from a real click on Upgrade to the
start of scrivel.exe (bench-wait's clock and stand-in), into an empty
directory, on packages of 1,000, 4,000, 16,000 and 64,000 small files and
one of about 2 GiB.

    scale_bench.py [--rounds N] [--big-rounds N] [--sizes 1000,4000,...] [--no-big]

Environment: SCRIVEL_BINARY_DIR (the build folder), SCRIVEL_SOURCE_DIR.

Packages, made by Python's zipfile and signed by minisign with the build's
demo key, each with the stand-in scrivel.exe at the top:
  N small files   text of 1 to 4 KiB each, deflated, 200 files per folder
                  (as real releases hold them), each folder with its entry
  2 GiB           4 files of 512 MiB of random bytes, stored, ZIP64
The small packages are taken in turns, best of ROUNDS; the 2 GiB one
BIG_ROUNDS times (one by default: a run moves 6 GiB on the disk). A run
whose dialog does not show in the harness's time is taken again once.
The updater refuses to download a package larger than its build's
SCRIVEL_MAX_PACKAGE_SIZE (1 GiB unless set): for the 2 GiB package, unless
the build takes it (--big-with-exe), the extraction driver runs alone, as
the dialog runs it (extract_bench), on the package laid in the directory,
and its own peak working set is taken.

Per package: the whole wait, the wait per item (the package's entries,
folders and scrivel.exe included), and the updater's peak working set,
read from outside by peak_working_set.exe under the same Wine (the
largest PeakWorkingSetSize of GetProcessMemoryInfo over 50 ms polls). The
update log's steps ("... in N ms") of the best run tell where the time goes.
"""
import argparse
import glob
import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "bench", "wait"))
import wait_bench  # noqa: E402

harness = wait_bench.harness
platform_bench = wait_bench.platform_bench

BUILD = harness.BUILD
WORK = os.path.join(BUILD, "bench", "scale-work")
PEAK_EXE = platform_bench.exe("peak_working_set")
MIB = platform_bench.MIB
SMALL_SIZES = (1000, 4000, 16000, 64000)
FILES_PER_FOLDER = 200
BIG_FILES = 4
BIG_FILE_SIZE = 512 * MIB
BIG_NAME = "2 GiB"
# Entries of a package: stamped the same, so that every run unpacks the same bytes.
ITEM_TIME = (2026, 12, 1, 12, 0, 0)
STEP_LINE = re.compile(r"\] (.+?): (done|FAILED) in (\d+) ms$")


class Package:
    """A signed package in its own folder, served from there, with the
    SHA-256 of every file it unpacks to."""

    def __init__(self, folder, label, timestamp):
        self.folder = folder
        self.label = label
        self.path = os.path.join(folder, "scrivel.zip")
        self.expected = {}
        self.items = 0
        self._timestamp = timestamp
        platform_bench.fresh(folder)

    def _add(self, zf, name, data, compress_type):
        info = zipfile.ZipInfo(name, ITEM_TIME)
        info.compress_type = compress_type
        zf.writestr(info, data)
        if not name.endswith("/"):
            self.expected[name] = hashlib.sha256(data).hexdigest()
        self.items += 1

    def _add_program(self, zf):
        with open(wait_bench.STAMP_EXE, "rb") as f:
            self._add(zf, "scrivel.exe", f.read(), zipfile.ZIP_DEFLATED)

    def small_files(self, count, seed):
        rng = random.Random(seed)
        text = platform_bench.text_bytes(rng, 4 * MIB)
        with zipfile.ZipFile(self.path, "w", zipfile.ZIP_DEFLATED) as zf:
            self._add_program(zf)
            for i in range(count):
                folder = "data%03d/" % (i // FILES_PER_FOLDER)
                if i % FILES_PER_FOLDER == 0:
                    self._add(zf, folder, b"", zipfile.ZIP_STORED)
                size = rng.randint(1024, 4096)
                at = rng.randrange(len(text) - size)
                self._add(zf, "%sfile%05d.txt" % (folder, i), text[at:at + size], zipfile.ZIP_DEFLATED)
        return self._sign()

    def large_files(self):
        with zipfile.ZipFile(self.path, "w", zipfile.ZIP_STORED, allowZip64=True) as zf:
            self._add_program(zf)
            self._add(zf, "media/", b"", zipfile.ZIP_STORED)
            for i in range(BIG_FILES):
                name = "media/blob%d.bin" % i
                info = zipfile.ZipInfo(name, ITEM_TIME)
                digest = hashlib.sha256()
                with zf.open(info, "w", force_zip64=True) as out:
                    for _ in range(BIG_FILE_SIZE // MIB):
                        chunk = os.urandom(MIB)
                        digest.update(chunk)
                        out.write(chunk)
                self.expected[name] = digest.hexdigest()
                self.items += 1
        return self._sign()

    def _sign(self):
        comment = "timestamp:%d\tfile:scrivel.zip\thashed" % self._timestamp
        subprocess.run(["minisign", "-S", "-s", wait_bench.DEMO_KEY, "-m", self.path, "-t", comment], check=True,
                       stdout=subprocess.DEVNULL)
        return self

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def check_installed(directory, package):
    """Every file of the package in place with its bytes, and nothing else but the kept package."""
    found = {}
    for base, _, files in os.walk(directory):
        for name in files:
            path = os.path.join(base, name)
            relative = os.path.relpath(path, directory).replace(os.sep, "/")
            if relative in wait_bench.KEPT:
                continue
            digest = hashlib.sha256()
            with open(path, "rb") as f:
                for chunk in iter(lambda: f.read(MIB), b""):
                    digest.update(chunk)
            found[relative] = digest.hexdigest()
    if found != package.expected:
        missing = sorted(set(package.expected) - set(found))[:5]
        extra = sorted(set(found) - set(package.expected))[:5]
        sys.exit("%s: the install directory does not hold the release (missing %s, extra %s)"
                 % (package.label, missing, extra))


def update_log():
    prefix = os.environ.get("WINEPREFIX", os.path.join(BUILD, "wineprefix"))
    logs = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp", "ScrivelInstaller.log"))
    return max(logs, key=os.path.getmtime) if logs else None


def log_steps(path, offset):
    """[(step, ms)] of the log's lines from offset: every "NAME: done in N ms"."""
    if not path:
        return []
    with open(path, "rb") as f:
        f.seek(offset)
        lines = f.read().decode("latin-1").splitlines()
    steps = []
    for line in lines:
        m = STEP_LINE.search(line)
        if m:
            name = re.sub(r" into \S+$", "", m.group(1))  # the download's step names the local path
            steps.append((name + ("" if m.group(2) == "done" else " (FAILED)"), int(m.group(3))))
    return steps


def read_peak(path, label):
    with open(path) as f:
        text = f.read()
    m = re.search(r"peak-working-set ok kb (\d+) working_set_max_kb (\d+) reads (\d+) unread (\d+)", text)
    if not m:
        sys.exit("%s: the updater's working set could not be read from outside: %s" % (label, text.strip()))
    return int(m.group(1)), int(m.group(3)), int(m.group(4))


def one_run(package, directory, stamp):
    """(whole wait s, peak working set KB, [(step, ms)]) of one upgrade into an empty directory."""
    platform_bench.fresh(directory)
    os.sync()  # nothing of the set-up left for the disk to write during the run
    log = update_log()
    offset = os.path.getsize(log) if log else 0
    peak_out = os.path.join(WORK, "peak.txt")
    watch = {}

    def start_watcher():
        if "file" in watch:
            watch["file"].close()
        watch["file"] = open(peak_out, "w")
        return subprocess.Popen([harness.WINE_RUN, PEAK_EXE, harness.TITLE, "60000"], stdin=subprocess.DEVNULL,
                                stdout=watch["file"], stderr=subprocess.DEVNULL)

    server = harness.Server(package.folder)
    try:
        try:
            clicked, started = wait_bench.whole_wait(directory, stamp, start_watcher)
        except SystemExit as e:
            # On a loaded machine Wine now and then takes longer than the
            # harness allows to show the dialog: that run, not the upgrade, is taken again.
            if "did not appear" not in str(e):
                raise
            print("%s: the dialog did not appear; run again" % package.label, flush=True)
            platform_bench.fresh(directory)
            clicked, started = wait_bench.whole_wait(directory, stamp, start_watcher)
    finally:
        server.stop()
        if "file" in watch:
            watch["file"].close()
    check_installed(directory, package)
    peak_kb, _, _ = read_peak(peak_out, package.label)
    steps = log_steps(log or update_log(), offset if log else 0)
    return started - clicked, peak_kb, steps


def driver_run(package, directory):
    """(seconds, peak working set KB, no steps) of the extraction driver alone on the package."""
    platform_bench.fresh(directory)
    os.link(package.path, os.path.join(directory, "scrivel.zip"))
    os.sync()
    seconds, peak_kb = platform_bench.run_timed([platform_bench.exe("extract_bench"),
                                                 platform_bench.wine_path(package.path),
                                                 platform_bench.wine_path(directory), "dialog"])
    check_installed(directory, package)
    return seconds, peak_kb, []


def summary(package, runs):
    best = min(runs, key=lambda run: run[0])
    return {"label": package.label, "items": package.items, "wait": best[0],
            "peak_kb": max(run[1] for run in runs), "steps": best[2], "runs": len(runs)}


def print_results(results):
    print()
    print("Whole wait into an empty directory: the click on Upgrade to scrivel.exe's start (best of the runs);")
    print("peak working set: the largest the updater's process reached in any run, read from outside.")
    print("%-22s %7s %5s %9s %13s %9s" % ("package", "items", "runs", "wait s", "per item ms", "peak MB"))
    for r in results:
        print("%-22s %7d %5d %9.2f %13.3f %9.1f" % (r["label"], r["items"], r["runs"], r["wait"],
                                                    r["wait"] * 1000 / r["items"], r["peak_kb"] / 1024))
    print()
    print("Steps of the best run, from the update log (ms):")
    names = []
    for r in results:
        for name, _ in r["steps"]:
            if name not in names:
                names.append(name)
    print("%-62s" % "step" + "".join("%14s" % r["label"].split(" ")[0] for r in results))
    for name in names:
        cells = []
        for r in results:
            ms = [v for n, v in r["steps"] if n == name]
            cells.append("%14s" % ("+".join(str(v) for v in ms) if ms else "-"))
        print("%-62s" % name[:62] + "".join(cells))
    print()
    by_label = {r["label"]: r for r in results}
    first, last = by_label.get(label_of(1000)), by_label.get(label_of(64000))
    if first and last:
        print("scale, wait per item, 64000 against 1000 items: %.2f"
              % ((last["wait"] / last["items"]) / (first["wait"] / first["items"])))
    if last:
        print("scale, peak working set, 64000 items: %.0f MB" % (last["peak_kb"] / 1024))
    if BIG_NAME in by_label:
        if not by_label[BIG_NAME]["steps"]:
            print("(2 GiB package: the extraction driver alone, as the dialog runs it; this build refuses "
                  "to download more than its SCRIVEL_MAX_PACKAGE_SIZE)")
        print("scale, peak working set, 2 GiB package: %.0f MB" % (by_label[BIG_NAME]["peak_kb"] / 1024))


def label_of(count):
    return "%d small files" % count


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--big-rounds", type=int, default=1)
    ap.add_argument("--sizes", default=",".join(str(n) for n in SMALL_SIZES))
    ap.add_argument("--no-big", action="store_true")
    ap.add_argument("--big-with-exe", action="store_true",
                    help="the build downloads packages of 2 GiB (SCRIVEL_MAX_PACKAGE_SIZE): run the real exe")
    opts = ap.parse_args()
    for path in (harness.EXE, harness.INSPECT, wait_bench.STAMP_EXE, PEAK_EXE):
        if not os.path.exists(path):
            sys.exit("build the bench-scale target first (%s missing)" % path)
    platform_bench.fresh(WORK)
    directory = os.path.join(WORK, "install")
    stamp = os.path.join(WORK, "starts.log")
    os.environ["SCRIVEL_START_STAMP"] = harness.windows_path(stamp)
    wine_env = wait_bench.start_wine()
    results = []
    try:
        sizes = [int(n) for n in opts.sizes.split(",") if n]
        packages = []
        for seed, count in enumerate(sizes, 1):
            made = time.time()
            packages.append(Package(os.path.join(WORK, "p%d" % count), label_of(count), 1700000000 + seed)
                            .small_files(count, seed))
            print("made the package of %d files (%.1f MB) in %.0f s" % (
                count, os.path.getsize(packages[-1].path) / 1e6, time.time() - made), flush=True)
        runs = {p.label: [] for p in packages}
        for _ in range(opts.rounds):
            for package in packages:
                runs[package.label].append(one_run(package, directory, stamp))
                print("%s: %.2f s, peak %d KB" % ((package.label,) + runs[package.label][-1][:2]), flush=True)
        results += [summary(p, runs[p.label]) for p in packages]
        for package in packages:
            package.remove()
        if not opts.no_big:
            made = time.time()
            big = Package(os.path.join(WORK, "big"), BIG_NAME, 1700000100).large_files()
            print("made the 2 GiB package (%.2f GiB) in %.0f s" % (os.path.getsize(big.path) / 1024 ** 3,
                                                                    time.time() - made), flush=True)
            big_runs = []
            for _ in range(opts.big_rounds):
                big_runs.append(one_run(big, directory, stamp) if opts.big_with_exe
                                else driver_run(big, directory))
                print("%s: %.2f s, peak %d KB" % ((BIG_NAME,) + big_runs[-1][:2]), flush=True)
                platform_bench.fresh(directory)
            big.remove()
            results.append(summary(big, big_runs))
    finally:
        wait_bench.quiet(["wineserver", "-k"], env=wine_env)
        shutil.rmtree(WORK, ignore_errors=True)
    print_results(results)


if __name__ == "__main__":
    main()
