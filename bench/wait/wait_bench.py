#!/usr/bin/env python3
"""The user's whole wait: the real ScrivelInstaller.exe under Wine, from a real
click on Upgrade to the start of scrivel.exe, against the fair sum of the
bare loops of the same work measured in the same run: bare_download of the
same package from the same loopback server, bare_check of it, miniunz into
the same starting state, and the start of the installed scrivel.exe by
ShellExecute, which any updater must do. Best of ROUNDS, taken in turns.

    wait_bench.py [--rounds N] [--slow-link-only]

Environment: SCRIVEL_BINARY_DIR (the build folder), SCRIVEL_SOURCE_DIR.

Packages: the many-small-files and the mixed release of bench-platform, each
with the stand-in scrivel.exe (bench/start_stamp.exe) at the top and signed
with the build's demo key. Starting states of the install directory, reset
before every run outside the timing:
  fresh                       an empty directory
  over the installed release  the previous release as the updater leaves it
                              (same names, other contents, its package and
                              its kept signature beside it)
  same release again          this release as the updater leaves it

The third line: an upgrade over the installed release where a tenth of the
files changed, from a server that honours ranges and whose link is held to
the rate at which the whole package takes about 10 s; the bare loops run
over the same link.

Clock: the button is pressed first (`xdotool mousedown 1`, the pointer
resting on it), and the click is taken as time.time() just before
`xdotool mouseup 1` is started: a button acts on its release. The stand-in
stamps its start with GetSystemTimeAsFileTime, which Wine reads from the
host's real-time clock, the one time.time() reads. Both ends are on one
clock; xdotool's start before it sends the release counts against us (the
dialog's first status text follows the taken time within a few ms: see
bench-wait-tail's "download" column).
"""
import argparse
import base64
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "bench", "platform"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import harness  # noqa: E402
import platform_bench  # noqa: E402

BUILD = harness.BUILD
WORK = os.path.join(BUILD, "bench", "wait-work")
STAMP_EXE = platform_bench.exe("start_stamp")
DEMO_KEY = os.path.join(BUILD, "demo-key", "minisign.key")
DEMO_PUB = os.path.join(BUILD, "demo-key", "minisign.pub")
KEPT = ("scrivel.zip", "scrivel.zip.minisig")

PACKAGES = (
    ("many small files", platform_bench.EXTRACT_SHAPES[1][1]),
    ("mixed", platform_bench.EXTRACT_SHAPES[2][1]),
)
STATES = ("fresh", "over the installed release", "same release again")


def quiet(args, **kw):
    return subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


class Release:
    """One signed package with scrivel.exe at its top, and its unpacked tree's digest."""

    def __init__(self, folder, shape, seed, timestamp, program_trailer=b"", tree=None):
        """tree: a release tree, the stand-in at its top, packed as it is instead of a shape."""
        os.makedirs(folder, exist_ok=True)
        self.package = os.path.join(folder, "scrivel.zip")
        if tree:
            if os.path.exists(self.package):
                os.remove(self.package)
            subprocess.run(["zip", "-q", "-r", "-X", self.package, "."], cwd=tree, check=True)
        else:
            platform_bench.make_release(self.package, shape, seed)
            top = os.path.join(folder, "top")
            platform_bench.fresh(top)
            shutil.copyfile(STAMP_EXE, os.path.join(top, "scrivel.exe"))
            with open(os.path.join(top, "scrivel.exe"), "ab") as f:
                f.write(program_trailer)
            subprocess.run(["zip", "-q", "-X", self.package, "scrivel.exe"], cwd=top, check=True)
            shutil.rmtree(top)
        comment = "timestamp:%d\tfile:scrivel.zip\thashed" % timestamp
        subprocess.run(["minisign", "-S", "-s", DEMO_KEY, "-m", self.package, "-t", comment], check=True,
                       stdout=subprocess.DEVNULL)
        self.signature = self.package + ".minisig"
        sig_blob = base64.b64decode(open(self.signature).read().splitlines()[1])
        if sig_blob[:2] != b"ED":
            sys.exit("minisign made no prehashed signature")
        self.signature_hex = sig_blob[10:74].hex()
        tree = os.path.join(folder, "tree")
        platform_bench.fresh(tree)
        subprocess.run(["unzip", "-q", self.package, "-d", tree], check=True)
        self.digest = platform_bench.tree_digest(tree)
        shutil.rmtree(tree)

    def install_into(self, directory):
        """The directory as an upgrade to this release leaves it."""
        subprocess.run(["unzip", "-q", "-o", self.package, "-d", directory], check=True)
        shutil.copyfile(self.package, os.path.join(directory, KEPT[0]))
        shutil.copyfile(self.signature, os.path.join(directory, KEPT[1]))


def reset(directory, state, previous, current):
    platform_bench.fresh(directory)
    if state == "over the installed release":
        previous.install_into(directory)
    elif state == "same release again":
        current.install_into(directory)
    os.sync()  # nothing of the set-up left for the disk to write during the run


def check_installed(directory, release, what):
    if platform_bench.tree_digest(directory, skip=KEPT) != release.digest:
        sys.exit("%s: the install directory does not hold the release" % what)


def read_stamps(path, what, timeout=30):
    """{what: unix seconds} once a line for `what` is there."""
    deadline = time.time() + timeout
    while True:
        stamps = {}
        if os.path.exists(path):
            with open(path) as f:
                for line in f:
                    if line.endswith("\n"):
                        name, micros = line.split()
                        stamps[name] = int(micros) / 1e6
        if what in stamps:
            return stamps
        if time.time() > deadline:
            sys.exit("scrivel.exe was not started (stamps: %s)" % stamps)
        time.sleep(0.05)


def pointer_to(x, y):
    here = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True,
                          check=True, timeout=30).stdout
    if f"X={x}\nY={y}\n" not in here:
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True, timeout=30)


def whole_wait(directory, stamp, start_watcher=None):
    """Seconds from the click on Upgrade to scrivel.exe's start; with
    start_watcher (which starts a process that ends with the dialog), the
    unix seconds of the click and of the start instead."""
    if os.path.exists(stamp):
        os.remove(stamp)
    try:
        app = harness.Installer(directory)
    except RuntimeError as e:
        sys.exit("%s; the screen then: %s" % (e, harness.screenshot("bench-wait-no-dialog")))
    watcher = None
    try:
        left, top, right, bottom = app.rect(harness.IDOK)
        pointer_to((left + right) // 2, (top + bottom) // 2)
        if start_watcher:
            watcher = start_watcher()
        time.sleep(1)  # the dialog settled, as in front of a user
        subprocess.run(["xdotool", "mousedown", "1"], check=True, timeout=30)
        clicked = time.time()
        subprocess.run(["xdotool", "mouseup", "1"], check=True, timeout=30)
        if app.wait_exit(600) != 0:
            sys.exit("the updater did not end after the upgrade")
        started = read_stamps(stamp, "started")["started"]
        if watcher:
            watcher.wait(timeout=30)
    finally:
        app.kill()
        if watcher and watcher.poll() is None:
            watcher.kill()
            watcher.wait()
    if harness.inspect("gone", harness.TITLE, 30000, check=False).returncode != 0:
        sys.exit("the update dialog is still open")
    return (clicked, started) if start_watcher else started - clicked


def program_start(directory, stamp):
    """Seconds that starting the installed scrivel.exe by ShellExecute takes by itself."""
    if os.path.exists(stamp):
        os.remove(stamp)
    quiet([harness.WINE_RUN, STAMP_EXE, "launch"], cwd=directory, check=True, timeout=120)
    stamps = read_stamps(stamp, "started")
    return stamps["started"] - stamps["launching"]


def bare_loops(directory, release, url, key_hex):
    """(download, check, miniunz) seconds, each timed inside its program."""
    package = platform_bench.wine_path(os.path.join(directory, "scrivel.zip"))
    download, _ = platform_bench.run_timed([platform_bench.exe("bare_download"), url, package])
    check, _ = platform_bench.run_timed([platform_bench.exe("bare_check"), package, key_hex, release.signature_hex])
    unzip, _ = platform_bench.run_timed([platform_bench.exe("miniunz_bench"), "-x", "-o", package,
                                         "-d", platform_bench.wine_path(directory)])
    return download, check, unzip


def releases(shape, seed):
    """The previous and the current release of a shape; the current one served."""
    folder = os.path.join(WORK, "packages")
    previous = Release(os.path.join(folder, "previous"), shape, seed, 1700000100, b"\0previous release\0")
    current = Release(os.path.join(folder, "current"), shape, seed + 100, 1700000200)
    served = os.path.join(WORK, "served")
    platform_bench.fresh(served)
    for path in (current.package, current.signature):
        shutil.copyfile(path, os.path.join(served, os.path.basename(path)))
    return previous, current


def bench_package(name, shape, seed, rounds, key_hex, rows):
    previous, current = releases(shape, seed)
    directory = os.path.join(WORK, "install")
    stamp = os.path.join(WORK, "starts.log")
    os.environ["SCRIVEL_START_STAMP"] = harness.windows_path(stamp)
    url = harness.package_url()
    server = harness.Server(os.path.join(WORK, "served"))
    runs = {state: {"wait": [], "bare": [], "start": []} for state in STATES}
    try:
        for _ in range(rounds):
            for state in STATES:
                what = "%s, %s" % (name, state)
                reset(directory, state, previous, current)
                runs[state]["wait"].append(whole_wait(directory, stamp))
                check_installed(directory, current, what)
                runs[state]["start"].append(program_start(directory, stamp))
                reset(directory, state, previous, current)
                runs[state]["bare"].append(bare_loops(directory, current, url, key_hex))
                check_installed(directory, current, what + " (miniunz)")
    finally:
        server.stop()
    shutil.rmtree(os.path.join(WORK, "packages"), ignore_errors=True)
    for state in STATES:
        bare = tuple(min(run[i] for run in runs[state]["bare"]) for i in range(3))
        rows.append((name, state, min(runs[state]["wait"]), bare, min(runs[state]["start"])))


# The upgrade on a slow link: a release of 1,000 text files of 24 KiB and two
# random files of 4 MiB, then the next one with every tenth text file
# rewritten; the server's link is held to the rate at which the whole
# package takes about SLOW_LINK_S.
SLOW_TEXT_FILES = 1000
SLOW_LINK_S = 10.0


def changed_tree(tree, generation):
    """The release tree of a generation: the stand-in, and the files of which every tenth changes."""
    platform_bench.fresh(tree)
    shutil.copyfile(STAMP_EXE, os.path.join(tree, "scrivel.exe"))
    for i in range(SLOW_TEXT_FILES):
        rng = platform_bench.random.Random(i * 7 + (generation if i % 10 == 0 else 0))
        name = os.path.join(tree, "text%02d" % (i % 30), "text%05d.dat" % i)
        os.makedirs(os.path.dirname(name), exist_ok=True)
        with open(name, "wb") as f:
            f.write(platform_bench.text_bytes(rng, 24 * 1024))
    for i in range(2):
        rng = platform_bench.random.Random(1000 + i)
        with open(os.path.join(tree, "random%d.dat" % i), "wb") as f:
            f.write(rng.randbytes(4 * platform_bench.MIB))


def bench_slow_link(rounds, key_hex):
    """(whole wait, bare sum) of the upgrade over the installed release, 10% of its files changed."""
    folder = os.path.join(WORK, "slow")
    releases_made = []
    for generation, timestamp in ((0, 1700000300), (1, 1700000400)):
        tree = os.path.join(folder, "tree%d" % generation)
        changed_tree(tree, generation)
        releases_made.append(Release(os.path.join(folder, "release%d" % generation), None, 0, timestamp, tree=tree))
        shutil.rmtree(tree)
    previous, current = releases_made
    served = os.path.join(WORK, "served")
    platform_bench.fresh(served)
    for path in (current.package, current.signature):
        shutil.copyfile(path, os.path.join(served, os.path.basename(path)))
    rate = int(os.path.getsize(current.package) / SLOW_LINK_S)
    directory = os.path.join(WORK, "install")
    stamp = os.path.join(WORK, "starts.log")
    os.environ["SCRIVEL_START_STAMP"] = harness.windows_path(stamp)
    server = harness.Server(served, faults="validator=etag", rate=rate)
    waits, bares = [], []
    try:
        for _ in range(rounds):
            what = "10% changed, slow link"
            reset(directory, "over the installed release", previous, current)
            waits.append(whole_wait(directory, stamp))
            check_installed(directory, current, what)
            reset(directory, "over the installed release", previous, current)
            bares.append(bare_loops(directory, current, harness.package_url(), key_hex))
            check_installed(directory, current, what + " (miniunz)")
    finally:
        server.stop()
    shutil.rmtree(folder, ignore_errors=True)
    bare = tuple(min(run[i] for run in bares) for i in range(3))
    return min(waits), bare


def start_wine():
    """A lasting wineserver, started off any pipe, and Wine's background processes under it."""
    quiet([harness.WINE_RUN, "cmd", "/c", "exit"])
    env = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix"))
    quiet(["wineserver", "-w"], env=env)
    quiet(["wineserver", "-p"], env=env)
    quiet([harness.WINE_RUN, "cmd", "/c", "exit"])
    return env


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--slow-link-only", action="store_true", help="only the upgrade with a tenth changed")
    opts = ap.parse_args()
    for path in (harness.EXE, harness.INSPECT, STAMP_EXE, platform_bench.exe("bare_download"),
                 platform_bench.exe("bare_check"), platform_bench.exe("miniunz_bench")):
        if not os.path.exists(path):
            sys.exit("build the bench-wait target first (%s missing)" % path)
    platform_bench.fresh(WORK)
    key_hex = base64.b64decode(open(DEMO_PUB).read().splitlines()[1])[10:42].hex()
    wine_env = start_wine()
    rows = []
    try:
        for seed, (name, shape) in enumerate(() if opts.slow_link_only else PACKAGES, 1):
            bench_package(name, shape, seed, opts.rounds, key_hex, rows)
        slow_wait, slow_bare = bench_slow_link(opts.rounds, key_hex)
    finally:
        quiet(["wineserver", "-k"], env=wine_env)
    shutil.rmtree(WORK, ignore_errors=True)

    print()
    print("Whole wait, best of %d: the click on Upgrade to scrivel.exe's start, against the fair sum of the" % opts.rounds)
    print("bare loops of the same work (download + check + miniunz, each timed inside its program, same Wine)")
    print("and of starting scrivel.exe by ShellExecute, which any updater does (start).")
    print("%-46s %7s %9s %7s %8s %7s %8s %6s" % ("package, starting state", "wait s", "download", "check",
                                             "miniunz", "start", "fair sum", "ratio"))
    worst = {}
    for name, state, wait, bare, start in rows:
        fair = sum(bare) + start
        ratio = wait / fair
        worst[state] = max(worst.get(state, 0.0), ratio)
        print("%-46s %7.2f %9.2f %7.2f %8.2f %7.2f %8.2f %6.2f" % (
            "%s, %s" % (name, state), wait, bare[0], bare[1], bare[2], start, fair, ratio))
    # As before: against the bare loops alone, the start left out.
    print("%-46s %7.2f %9.2f %7.2f %8.2f %7s %8.2f %6.2f" % (
        "10% changed, slow link (about 10 s whole)", slow_wait, slow_bare[0], slow_bare[1], slow_bare[2], "-",
        sum(slow_bare), slow_wait / sum(slow_bare)))
    print()
    if rows:
        print("whole wait, fresh: %.2f" % worst["fresh"])
        print("whole wait, over the installed release: %.2f" % worst["over the installed release"])
    print("whole wait, 10%% changed, slow link: %.2f" % (slow_wait / sum(slow_bare)))


if __name__ == "__main__":
    main()
