#!/usr/bin/env python3
"""Installed files that already hold their items' bytes: what the upgrade
costs over an installed release of which most files are the new release's
own. The extraction driver alone (extract_bench.exe upgrade-wait: the
journal, the comparisons, the files written, flushed and put in place, up
to the completion mark and the times of the files left alone; the backups
are removed after the clock stops, as the dialog removes them after
scrivel.exe has started), on the many-small-files and the mixed release of
bench-platform. Best of ROUNDS, taken in turns. Not a timed test.

    unchanged.py [--rounds N] [--against OTHER_BUILD] [--only TEXT]

With --against, the same runs with that build's extract_bench.exe (one of
an earlier commit, say), in the same Wine, in turns with this build's.
With --only, the rows whose label holds TEXT.

Starting states of the install directory, reset before every run outside
the timing (same names throughout; other bytes are always of the same size,
so that every file is compared with its item):
  fresh            an empty directory
  all changed      every file other bytes (as bench-wait's "over the
                   installed release": each comparison ends at the first chunk)
  10% changed      one file in ten other bytes, the others the release's own
  none changed     the release itself, installed at another time

Environment: SCRIVEL_BINARY_DIR (the build folder).
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "platform"))
import platform_bench  # noqa: E402

BUILD = platform_bench.BUILD
WORK = os.path.join(BUILD, "bench", "unchanged-work")
PACKAGES = (
    ("many small files", platform_bench.EXTRACT_SHAPES[1][1]),
    ("mixed", platform_bench.EXTRACT_SHAPES[2][1]),
)
STATES = (("fresh", None), ("all changed", 1), ("10% changed", 10), ("none changed", 0))


def other_bytes(rng, kind, size):
    return os.urandom(size) if kind == "random" else platform_bench.text_bytes(rng, size)


def make_trees(shape, seed):
    """The release's tree and package, and per state the tree installed before it."""
    rng = random.Random(seed)
    release = os.path.join(WORK, "release")
    platform_bench.fresh(release)
    files = []
    for kind, count, size in shape:
        for i in range(count):
            name = os.path.join("%s%02d" % (kind, i % 30), "%s%05d.dat" % (kind, i))
            files.append((name, kind, size))
            os.makedirs(os.path.join(release, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(release, name), "wb") as f:
                f.write(other_bytes(rng, kind, size))
    package = os.path.join(WORK, "scrivel.zip")
    if os.path.exists(package):
        os.remove(package)
    subprocess.run(["zip", "-q", "-r", "-X", package, "."], cwd=release, check=True)
    trees = {}
    for state, every in STATES:
        if every is None:
            continue
        tree = os.path.join(WORK, "installed-" + state.replace(" ", "-").replace("%", ""))
        shutil.rmtree(tree, ignore_errors=True)
        shutil.copytree(release, tree)
        if every:
            for i, (name, kind, size) in enumerate(files):
                if i % every == 0:
                    with open(os.path.join(tree, name), "wb") as f:
                        f.write(other_bytes(rng, kind, size))
        # Installed at another time than the items'.
        for base, _, names in os.walk(tree):
            for n in names:
                os.utime(os.path.join(base, n), (1600000000, 1600000000))
        trees[state] = tree
    return package, release, trees


def run(build, package, tree, install):
    platform_bench.fresh(install)
    os.rmdir(install)
    if tree:
        shutil.copytree(tree, install)
    else:
        os.makedirs(install)
    shutil.copyfile(package, os.path.join(install, "scrivel.zip"))
    os.sync()  # nothing of the set-up left for the disk to write during the run
    result = subprocess.run([os.path.join(build, "wine-run"), os.path.join(build, "bench", "extract_bench.exe"),
                             platform_bench.wine_path(package), platform_bench.wine_path(install), "upgrade-wait"],
                            capture_output=True, text=True)
    fields = dict(re.findall(r"(\w+) ([\d.]+)", result.stdout))
    if result.returncode != 0 or "seconds" not in fields:
        sys.exit("extract_bench failed: %s %s" % (result.stdout, result.stderr))
    return float(fields["seconds"])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--against", help="another build folder, whose extract_bench.exe runs in turns with this one's")
    ap.add_argument("--only", default="", help="only the rows whose label holds this text")
    opts = ap.parse_args()
    builds = [BUILD] + ([os.path.abspath(opts.against)] if opts.against else [])
    for build in builds:
        if not os.path.exists(os.path.join(build, "bench", "extract_bench.exe")):
            sys.exit("build extract_bench in %s first" % build)
    # One Wine for both builds: the prefix of this one.
    os.environ.setdefault("SCRIVEL_WINEPREFIX", os.path.join(BUILD, "wineprefix"))
    platform_bench.fresh(WORK)
    subprocess.run([os.path.join(BUILD, "wine-run"), "cmd", "/c", "exit"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rows = []
    for seed, (name, shape) in enumerate(PACKAGES, 1):
        labels = ["%s, %s" % (name, state) for state, _ in STATES]
        if not any(opts.only in label for label in labels):
            continue
        package, release, trees = make_trees(shape, seed)
        install = os.path.join(WORK, "install")
        for state, _ in STATES:
            if opts.only not in "%s, %s" % (name, state):
                continue
            times = {build: [] for build in builds}
            for _ in range(opts.rounds):
                for build in builds:
                    times[build].append(run(build, package, trees.get(state), install))
                    if platform_bench.tree_digest(install, skip=("scrivel.zip",)) != platform_bench.tree_digest(release):
                        sys.exit("%s, %s: the install directory does not hold the release" % (name, state))
            rows.append(("%s, %s" % (name, state), [min(times[build]) for build in builds]))
    shutil.rmtree(WORK, ignore_errors=True)

    print()
    print("The extraction driver over an installed release (s, best of %d; backups removed after the clock):"
          % opts.rounds)
    header = "%-32s %10s" % ("package, installed files", "this build")
    if opts.against:
        header += " %10s %7s" % ("against", "ratio")
    print(header)
    for label, best in rows:
        line = "%-32s %10.2f" % (label, best[0])
        if opts.against:
            line += " %10.2f %7.2f" % (best[1], best[0] / best[1])
        print(line)
    if opts.against:
        print("ratio: this build / the other (below 1.00: this build is faster)")


if __name__ == "__main__":
    main()
