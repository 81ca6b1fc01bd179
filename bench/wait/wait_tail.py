#!/usr/bin/env python3
"""Where the whole wait goes: one run of the real ScrivelInstaller.exe per
package and starting state of bench-wait, with bench/status_times.exe
stamping every status text and this script polling the install directory,
all on the host's real-time clock that the click and scrivel.exe's start are
taken on. Prints, in seconds after the click: the first download text, the
extraction's first text, its first and last percentage texts, the upgrade
journal's completion mark, the removal of its backup folder and of the
journal, the kept signature's writing, the dialog's closing and scrivel.exe's
start; then the tail, from the last percentage text to the
start. The watchers take some of the machine: these are no benchmark figures.

Environment: SCRIVEL_BINARY_DIR (the build folder), SCRIVEL_SOURCE_DIR.
"""
import os
import re
import shutil
import subprocess
import sys
import threading
import time

import wait_bench
from wait_bench import WORK, harness, platform_bench

STATUS_EXE = platform_bench.exe("status_times")


def start_status_times(path):
    """bench/status_times.exe stamping the status line into path, once it has read the first text."""
    watcher = subprocess.Popen([harness.WINE_RUN, STATUS_EXE, harness.TITLE, str(harness.IDC_STATUS),
                                harness.windows_path(path)],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 120
    while not (os.path.exists(path) and os.path.getsize(path) > 0):
        if time.time() > deadline or watcher.poll() is not None:
            watcher.kill()
            sys.exit("status_times did not start")
        time.sleep(0.05)
    return watcher


TAIL_MARKS = ("download", "extraction", "first %", "last %", "mark", "no backups", "no journal", "sig kept",
              "closed", "started")


class DirectoryWatch(threading.Thread):
    """Polls the install directory from this side every millisecond (unix
    seconds): when the upgrade journal ends in its completion mark, when its
    backup folder and then the journal itself, having been there, are gone,
    and when the kept signature is written anew."""

    def __init__(self, directory):
        super().__init__(daemon=True)
        self.journal = os.path.join(directory, ".scrivel-upgrade.journal")
        self.backups = os.path.join(directory, ".scrivel-upgrade-backup")
        self.signature = os.path.join(directory, wait_bench.KEPT[1])
        self.marks = {}
        self.stopping = threading.Event()
        self.start()

    def _signature_stamp(self):
        try:
            st = os.stat(self.signature)
            return st.st_mtime_ns, st.st_ino
        except OSError:
            return None

    def _ends_in_mark(self, size):
        try:
            with open(self.journal, "rb") as f:
                f.seek(max(0, size - 16))
                return re.search(rb"\n[0-9a-f]{8} C 0 \n$", f.read()) is not None
        except OSError:
            return False

    def run(self):
        seen_journal = seen_backups = False
        journal_size = 0
        signature_before = self._signature_stamp()
        while not self.stopping.is_set():
            now = time.time()
            try:
                size = os.stat(self.journal).st_size
                seen_journal = True
                if size != journal_size and "mark" not in self.marks and self._ends_in_mark(size):
                    self.marks["mark"] = now
                journal_size = size
            except OSError:
                if seen_journal:
                    self.marks.setdefault("no journal", now)
            if os.path.isdir(self.backups):
                seen_backups = True
            elif seen_backups:
                self.marks.setdefault("no backups", now)
            if "sig kept" not in self.marks and self._signature_stamp() != signature_before:
                self.marks["sig kept"] = now
            time.sleep(0.001)

    def stop(self):
        self.stopping.set()
        self.join()
        return self.marks


def tail_marks(status_log, directory_marks, clicked, started):
    """Seconds after the click of: the first download text, the extraction's
    first text, its first and last percentage texts, the journal's completion
    mark, the removal of its backups and of itself, the kept signature's
    writing, the dialog's closing, scrivel.exe's start; and the last
    percentage shown."""
    marks = {"started": started - clicked}
    marks.update((name, at - clicked) for name, at in directory_marks.items())
    last_percent = None
    with open(status_log, encoding="latin-1") as f:
        for line in f:
            micros, _, text = line.rstrip("\r\n").partition(" ")
            at = int(micros) / 1e6 - clicked
            if text.startswith("downloading "):
                marks.setdefault("download", at)
            elif text == "unzipping scrivel.zip into chosen directory...":
                marks.setdefault("extraction", at)
            elif re.search(r"\(\d+%\)", text):
                marks.setdefault("first %", at)
                marks["last %"] = at
                last_percent = text
            elif text == "(closed)":
                marks["closed"] = at
    return marks, last_percent


def tail_package(name, shape, seed):
    previous, current = wait_bench.releases(shape, seed)
    directory = os.path.join(WORK, "install")
    stamp = os.path.join(WORK, "starts.log")
    status_log = os.path.join(WORK, "status.log")
    os.environ["SCRIVEL_START_STAMP"] = harness.windows_path(stamp)
    server = harness.Server(os.path.join(WORK, "served"))
    try:
        for state in wait_bench.STATES:
            wait_bench.reset(directory, state, previous, current)
            if os.path.exists(status_log):
                os.remove(status_log)
            directory_watch = DirectoryWatch(directory)
            try:
                clicked, started = wait_bench.whole_wait(directory, stamp, lambda: start_status_times(status_log))
            finally:
                directory_marks = directory_watch.stop()
            wait_bench.check_installed(directory, current, "%s, %s" % (name, state))
            marks, last_percent = tail_marks(status_log, directory_marks, clicked, started)
            print("%-44s %s %7.2f  %s" % ("%s, %s" % (name, state),
                                          " ".join("%10s" % ("%.2f" % marks[m] if m in marks else "-")
                                                   for m in TAIL_MARKS),
                                          marks["started"] - marks.get("last %", float("nan")),
                                          re.sub(r".*\((\d+%)\).*", r"\1", last_percent or "-")))
            sys.stdout.flush()
    finally:
        server.stop()
    shutil.rmtree(os.path.join(WORK, "packages"), ignore_errors=True)


def main():
    if not os.path.exists(STATUS_EXE):
        sys.exit("build the bench-wait-tail target first (%s missing)" % STATUS_EXE)
    platform_bench.fresh(WORK)
    wine_env = wait_bench.start_wine()
    print("Seconds after the click on Upgrade (one run each):")
    print("%-44s %s %7s  %s" % ("package, starting state", " ".join("%10s" % m for m in TAIL_MARKS),
                                "tail", "last %"))
    try:
        for seed, (name, shape) in enumerate(wait_bench.PACKAGES, 1):
            tail_package(name, shape, seed)
    finally:
        wait_bench.quiet(["wineserver", "-k"], env=wine_env)
    shutil.rmtree(WORK, ignore_errors=True)
    print("tail: from the last percentage text to scrivel.exe's start")


if __name__ == "__main__":
    main()
