#!/usr/bin/env python3
"""Our download, check and extraction against what the platform does without
our code: bare loops of the same library calls, built with the same toolchain
and run under the same Wine, side by side in one run. Every time is taken
inside the program (Wine's start-up is outside), best of ROUNDS runs taken in
turns, so that a busy machine slows both sides alike.

    platform_bench.py [--rounds N] [--only download,check,extract,floor,memory]

Environment: SCRIVEL_BINARY_DIR, the build folder (wine-run, bench/*.exe).

  download  64 MiB from the loopback server: DownloadFile with a status line
            (on this thread, and on a worker thread as the dialog runs it,
            also with the signature's digest taken inside the download)
            against InternetReadFile in 64 KiB reads into a file.
  check     the same 64 MiB signed by minisign: VerifyMinisign against
            BLAKE2b-512 in 1 MiB reads and one Ed25519 verification.
            With both: the download with the hash inside against the larger
            of the bare download and the bare check (its last line).
  extract   three release shapes: our item walk, the extraction driver
            (journal and status texts) and the driver on a worker thread
            against miniunz from the same zlib source.
  floor     the many-small-files release into an empty directory and over
            its previous release (same names, other contents): the driver
            as the dialog runs it against miniunz and against bare_floor,
            the least that whole-or-nothing does beyond miniunz (per file a
            backup hard link, a flushed staging copy, its rename), each
            file flushed in turn and with the flushes on 4 threads; the
            floor is the faster of the two. The driver against the floor
            over the installed release is printed last.
  memory    peak working set of the driver on a 25 MB and a 200 MB release.
"""
import argparse
import base64
import hashlib
import os
import random
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("SCRIVEL_BINARY_DIR") or sys.exit("set SCRIVEL_BINARY_DIR to the build folder")
WORK = os.path.join(BUILD, "bench", "platform-work")
WINE_RUN = os.path.join(BUILD, "wine-run")
MIB = 1024 * 1024

TARGETS = {"download": 1.25, "check": 1.25, "extract": 1.0, "memory": 1.10, "hashed": 1.15}
WORDS = ("scrivel document chapter paragraph outline draft revision margin footnote index "
         "the a of and to in is that for with as on by it this be are from at or").split()


def exe(name):
    return os.path.join(BUILD, "bench", name + ".exe")


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def run_timed(args):
    """Runs a bench program under Wine; (seconds, peak working set in KB)."""
    r = subprocess.run([WINE_RUN] + args, capture_output=True, text=True)
    m = re.search(r"bench-result (\w+) seconds ([\d.]+) peak_working_set_kb (\d+)", r.stdout)
    if not m or m.group(1) != "ok":
        sys.exit("%s failed (%d):\n%s\n%s" % (os.path.basename(args[0]), r.returncode, r.stdout[-2000:],
                                               r.stderr[-2000:]))
    return float(m.group(2)), int(m.group(3))


def best(runs):
    """Best time of the runs, with the largest peak working set seen."""
    return min(t for t, _ in runs), max(kb for _, kb in runs)


def fresh(directory):
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)


def text_bytes(rng, size):
    out = []
    n = 0
    while n < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 14))) + "\n"
        out.append(line)
        n += len(line)
    return "".join(out).encode()[:size]


def make_release(path, shape, seed):
    """A release tree packed by Info-ZIP zip (which stores what deflate cannot
    shrink); returns (items, bytes unpacked)."""
    rng = random.Random(seed)
    tree = path + ".tree"
    fresh(tree)
    files = []
    for kind, count, size in shape:
        for i in range(count):
            name = os.path.join(tree, "%s%02d" % (kind, i % 30), "%s%05d.dat" % (kind, i))
            files.append((name, kind, size))
    total = 0
    for name, kind, size in files:
        os.makedirs(os.path.dirname(name), exist_ok=True)
        with open(name, "wb") as f:
            f.write(os.urandom(size) if kind == "random" else text_bytes(rng, size))
        total += size
    if os.path.exists(path):
        os.remove(path)
    subprocess.run(["zip", "-q", "-r", "-X", path, "."], cwd=tree, check=True)
    items = sum(len(d) + len(f) for _, d, f in os.walk(tree))
    shutil.rmtree(tree)
    return items, total


def tree_digest(directory, skip=()):
    h = hashlib.sha256()
    for base, dirs, files in sorted(os.walk(directory)):
        dirs.sort()
        for name in sorted(files):
            if name in skip:
                continue
            p = os.path.join(base, name)
            h.update(os.path.relpath(p, directory).encode())
            with open(p, "rb") as f:
                h.update(hashlib.sha256(f.read()).digest())
    return h.hexdigest()


def file_digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(MIB), b""):
            h.update(chunk)
    return h.hexdigest()


def ratio_row(rows, name, ours, bare, target):
    rows.append((name, ours, bare, target))


def bench_download(rows, rounds, figures):
    serve = os.path.join(WORK, "serve")
    fresh(serve)
    package = os.path.join(serve, "scrivel.zip")
    with open(package, "wb") as f:
        f.write(os.urandom(64 * MIB))
    digest = file_digest(package)
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "tests/support/http_server.py"),
                               "--dir", serve, "--lifetime", "1800"], stdout=subprocess.PIPE, text=True)
    try:
        url = "http://127.0.0.1:%s/scrivel.zip" % server.stdout.readline().strip()
        out = os.path.join(WORK, "downloaded.zip")
        runs = {"bare": [], "bare_texts": [], "ours": [], "busy": [], "quiet": [], "hashed": []}
        for _ in range(rounds):
            for kind in runs:
                if kind.startswith("bare"):
                    args = [exe("bare_download"), url, wine_path(out)] + (["texts"] if kind == "bare_texts" else [])
                else:
                    args = [exe("download_bench"), url, wine_path(out)] + ([] if kind == "ours" else [kind])
                runs[kind].append(run_timed(args))
                if file_digest(out) != digest:
                    sys.exit("%s: the stored file differs from the package" % kind)
                os.remove(out)
    finally:
        server.terminate()
        server.wait()
    bare = best(runs["bare"])
    figures["bare download"] = bare
    figures["hashed download"] = best(runs["hashed"])
    ratio_row(rows, "download 64 MiB: DownloadFile", best(runs["ours"]), bare, TARGETS["download"])
    ratio_row(rows, "download 64 MiB: DownloadFile, worker thread", best(runs["busy"]), bare, TARGETS["download"])
    ratio_row(rows, "download 64 MiB: DownloadFile, no status line", best(runs["quiet"]), bare, TARGETS["download"])
    # As the dialog runs it: the signature's digest taken as the bytes reach the file.
    ratio_row(rows, "download 64 MiB: DownloadFile with the hash inside, worker thread", best(runs["hashed"]), bare,
              TARGETS["download"])
    # The count texts are the download's own (one per KiB value below 1 MiB,
    # one per MiB value above): the same texts in the bare loop.
    bare_texts = best(runs["bare_texts"])
    ratio_row(rows, "download 64 MiB: DownloadFile against bare loop + same texts", best(runs["ours"]), bare_texts,
              TARGETS["download"])
    ratio_row(rows, "download 64 MiB: DownloadFile, worker thread, against bare loop + same texts",
              best(runs["busy"]), bare_texts, TARGETS["download"])
    return package


def bench_check(rows, rounds, package, figures):
    keys = os.path.join(WORK, "keys")
    fresh(keys)
    pub, sec = os.path.join(keys, "bench.pub"), os.path.join(keys, "bench.key")
    subprocess.run(["minisign", "-G", "-W", "-p", pub, "-s", sec], check=True, capture_output=True)
    subprocess.run(["minisign", "-S", "-s", sec, "-m", package, "-t", "bench release"], check=True,
                   capture_output=True)
    pub_line = open(pub).read().splitlines()[1]
    sig_line = open(package + ".minisig").read().splitlines()[1]
    key_hex = base64.b64decode(pub_line)[10:42].hex()
    sig_blob = base64.b64decode(sig_line)
    if sig_blob[:2] != b"ED":
        sys.exit("minisign made no prehashed signature")
    runs = {"bare": [], "ours": []}
    for _ in range(rounds):
        runs["bare"].append(run_timed([exe("bare_check"), wine_path(package), key_hex, sig_blob[10:74].hex()]))
        runs["ours"].append(run_timed([exe("check_bench"), wine_path(package), pub_line,
                                       wine_path(package + ".minisig")]))
    ratio_row(rows, "check 64 MiB: VerifyMinisign", best(runs["ours"]), best(runs["bare"]), TARGETS["check"])
    # The bare check is BLAKE2b-512 over the same bytes and one Ed25519 verification.
    figures["bare hash"] = best(runs["bare"])


EXTRACT_SHAPES = (
    ("large random files (8 x 8 MiB)", (("random", 8, 8 * MIB),)),
    ("many small files (4,000 x 2 KiB text)", (("text", 4000, 2048),)),
    ("mixed text (1,500 x 24 KiB text, 4 x 8 MiB random)", (("text", 1500, 24 * 1024), ("random", 4, 8 * MIB))),
)


def extract_once(kind, release, out, installed=None):
    """Every tool reads the package from the target directory, as the driver
    does, and starts with nothing left for the disk to write; with installed
    (an earlier release's package), over that release unpacked."""
    fresh(out)
    if installed:
        subprocess.run(["unzip", "-q", "-o", installed, "-d", out], check=True)
    package = os.path.join(out, "scrivel.zip")
    shutil.copyfile(release, package)
    aside = os.path.join(WORK, "aside")
    if kind.startswith("floor"):
        fresh(os.path.join(aside, "staging"))
        fresh(os.path.join(aside, "backup"))
    os.sync()
    if kind == "miniunz":
        return run_timed([exe("miniunz_bench"), "-x", "-o", wine_path(package), "-d", wine_path(out)])
    if kind.startswith("floor"):
        threads = [str(FLOOR_FLUSH_THREADS)] if kind == "floor-threads" else []
        return run_timed([exe("bare_floor"), wine_path(package), wine_path(out), wine_path(aside)] + threads)
    if kind == "walk":
        return run_timed([exe("extract_bench"), wine_path(package), wine_path(out)])
    return run_timed([exe("extract_bench"), wine_path(package), wine_path(out),
                      {"driver": "upgrade", "busy": "busy", "dialog": "dialog",
                       "dialog-one-thread": "dialog-one-thread"}[kind]])


def bench_extract(rows, rounds):
    package = os.path.join(WORK, "release.zip")
    out = os.path.join(WORK, "out")
    for seed, (title, shape) in enumerate(EXTRACT_SHAPES, 1):
        make_release(package, shape, seed)
        runs = {"miniunz": [], "walk": [], "driver": [], "busy": []}
        digests = {}
        for _ in range(rounds):
            for kind in runs:
                runs[kind].append(extract_once(kind, package, out))
                digests.setdefault(kind, tree_digest(out, skip=("scrivel.zip",)))
        if len(set(digests.values())) != 1:
            sys.exit("%s: the extracted trees differ: %s" % (title, digests))
        bare = best(runs["miniunz"])
        ratio_row(rows, "extract %s: item walk" % title, best(runs["walk"]), bare, TARGETS["extract"])
        ratio_row(rows, "extract %s: driver" % title, best(runs["driver"]), bare, TARGETS["extract"])
        ratio_row(rows, "extract %s: driver, worker thread" % title, best(runs["busy"]), bare, TARGETS["extract"])
    shutil.rmtree(out, ignore_errors=True)
    os.remove(package)


FLOOR_STATES = (("into an empty directory", False), ("over the installed release", True))
# As the updater's flusher: the flushes and renames beside the extraction.
FLOOR_FLUSH_THREADS = 4


def bench_floor(rows, rounds, figures):
    """The many-small-files release, fresh and over its previous release:
    the driver as the dialog runs it against miniunz and against the floor."""
    title, shape = EXTRACT_SHAPES[1]
    title = title.split(" (")[0]
    package = os.path.join(WORK, "release.zip")
    previous = os.path.join(WORK, "previous.zip")
    # As bench-wait's releases: the same names and sizes, other contents.
    make_release(previous, shape, 2)
    make_release(package, shape, 102)
    out = os.path.join(WORK, "out")
    for state, over in FLOOR_STATES:
        runs = {"miniunz": [], "dialog": [], "dialog-one-thread": [], "floor": [], "floor-threads": []}
        digests = {}
        for _ in range(rounds):
            for kind in runs:
                runs[kind].append(extract_once(kind, package, out, previous if over else None))
                digests.setdefault(kind, tree_digest(out, skip=("scrivel.zip",)))
        if len(set(digests.values())) != 1:
            sys.exit("%s, %s: the extracted trees differ: %s" % (title, state, digests))
        bare, dialog = best(runs["miniunz"]), best(runs["dialog"])
        inline, threads = best(runs["floor"]), best(runs["floor-threads"])
        # The floor is the faster way of doing its work.
        floor = min(inline, threads)
        name = "extract %s, %s" % (title, state)
        ratio_row(rows, "%s: driver as the dialog runs it" % name, dialog, bare, TARGETS["extract"])
        one = best(runs["dialog-one-thread"])
        ratio_row(rows, "%s: the same, inflating on the writing thread" % name, one, bare, None)
        ratio_row(rows, "%s: driver, an inflating thread against none" % name, dialog, one, None)
        ratio_row(rows, "%s: floor, each file flushed in turn" % name, inline, bare, None)
        ratio_row(rows, "%s: floor, flushed on %d threads" % (name, FLOOR_FLUSH_THREADS), threads, bare, None)
        ratio_row(rows, "%s: driver as the dialog runs it, against the floor" % name, dialog, floor, None)
        figures["floor " + state] = (dialog, floor, bare)
    shutil.rmtree(out, ignore_errors=True)
    shutil.rmtree(os.path.join(WORK, "aside"), ignore_errors=True)
    os.remove(package)
    os.remove(previous)


def bench_memory(rows):
    package = os.path.join(WORK, "release.zip")
    out = os.path.join(WORK, "out")
    peaks = {}
    for megabytes in (25, 200):
        randoms = megabytes * 1000 * 1000 * 3 // 4 // (8 * MIB)
        texts = (megabytes * 1000 * 1000 - randoms * 8 * MIB) // (24 * 1024)
        make_release(package, (("text", texts, 24 * 1024), ("random", randoms, 8 * MIB)), megabytes)
        peaks[megabytes] = (extract_once("busy", package, out)[1], extract_once("miniunz", package, out)[1])
    shutil.rmtree(out, ignore_errors=True)
    os.remove(package)
    print("peak working set, extraction driver: 25 MB release %d KB, 200 MB release %d KB"
          " (miniunz: %d KB, %d KB)" % (peaks[25][0], peaks[200][0], peaks[25][1], peaks[200][1]))
    rows.append(("memory: driver peak working set 200 MB / 25 MB", (peaks[200][0], 0), (peaks[25][0], 0),
                 TARGETS["memory"]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--only", default="download,check,extract,floor,memory")
    opts = ap.parse_args()
    parts = opts.only.split(",")
    os.makedirs(WORK, exist_ok=True)
    for name in ("bare_download", "bare_check", "check_bench", "miniunz_bench", "bare_floor", "download_bench",
                 "extract_bench"):
        if not os.path.exists(exe(name)):
            sys.exit("build the bench-platform target first (%s missing)" % name)
    subprocess.run([WINE_RUN, "cmd", "/c", "exit"], capture_output=True)  # warm the prefix

    rows = []
    figures = {}
    package = None
    if "download" in parts or "check" in parts:
        package = bench_download(rows, opts.rounds, figures) if "download" in parts else None
        if "check" in parts:
            if package is None:
                package = os.path.join(WORK, "serve", "scrivel.zip")
                os.makedirs(os.path.dirname(package), exist_ok=True)
                with open(package, "wb") as f:
                    f.write(os.urandom(64 * MIB))
            bench_check(rows, opts.rounds, package, figures)
    hashed_ratio = None
    if "hashed download" in figures and "bare hash" in figures:
        # A download that hashes every byte can be no faster than the slower
        # of the two bare loops: moving the bytes, and hashing them.
        larger = max(figures["bare download"], figures["bare hash"])
        ratio_row(rows, "download 64 MiB: hash inside, against the larger of bare loop and bare BLAKE2b-512",
                  figures["hashed download"], larger, TARGETS["hashed"])
        hashed_ratio = figures["hashed download"][0] / larger[0]
    if "extract" in parts:
        bench_extract(rows, opts.rounds)
    if "floor" in parts:
        bench_floor(rows, opts.rounds, figures)
    if "memory" in parts:
        bench_memory(rows)
    shutil.rmtree(WORK, ignore_errors=True)

    print()
    print("Best of %d, times inside each program, all under the same Wine." % opts.rounds)
    width = max([72] + [len(name) for name, _, _, _ in rows])
    print("%-*s %9s %9s %7s %7s" % (width, "ours against the bare loop", "ours", "bare", "ratio", "target"))
    for name, ours, bare, target in rows:
        ratio = ours[0] / bare[0]
        unit = "KB" if name.startswith("memory") else "s"
        fmt = "%9d" if unit == "KB" else "%8.2fs"
        print("%-*s %s %s %7.2f %6s%s" % (width, name, fmt % ours[0], fmt % bare[0], ratio,
                                          "-" if target is None else "<=%.2f" % target,
                                          "" if target is None or ratio <= target else "  not met"))
    print()
    print("peak working set (KB), ours / bare: " + ", ".join(
        "%s %d/%d" % (name.split(":")[0], ours[1], bare[1]) for name, ours, bare, _ in rows
        if not name.startswith("memory")))
    if hashed_ratio is not None:
        print("hashed download against the larger bare figure: %.2f" % hashed_ratio)
    if "floor over the installed release" in figures:
        dialog, floor, _ = figures["floor over the installed release"]
        print("extraction against the floor of the guarantee: %.2f" % (dialog[0] / floor[0]))


if __name__ == "__main__":
    main()
