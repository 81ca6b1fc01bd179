"""An upgrade over an installed release takes the unchanged items from the
package kept in the install directory: release 1 installed through the
updater, then release 2 with a tenth of its files changed, from a server that
honours ranges and counts the bytes it sends."""
import filecmp
import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile

import harness
import test_download_faults
import test_rollback
import test_upgrade

RETRIEVED_FAILED = test_upgrade.RETRIEVED_FAILED

DATA_FILES = 60
CHANGED = range(0, DATA_FILES, 10)  # 6 of the 60 data files


def build_tree(root, name, changed=()):
    """The program, a manual, and 60 data files of 64 KiB that do not compress."""
    os.makedirs(os.path.join(root, "Scrivel Documentation"))
    os.makedirs(os.path.join(root, "lib", "data"))
    shutil.copyfile(os.path.join(harness.BUILD, "tests", "bin", "recorder.exe"), os.path.join(root, "scrivel.exe"))
    with open(os.path.join(root, "Scrivel Documentation", "scrivel.html"), "w") as f:
        f.write(f"<html><body><h1>{name}</h1></body></html>\n")
    for i in range(DATA_FILES):
        seed = ("%s-%d" % (name if i in changed else "release 1", i)).encode()
        data = bytearray()
        block = seed
        while len(data) < 65536:
            block = hashlib.sha512(block).digest()
            data += block
        with open(os.path.join(root, "lib", "data", "d%02d.bin" % i), "wb") as f:
            f.write(bytes(data))
    stamp = int(time.mktime((2024, 3, 14, 15, 9, 26, 0, 0, -1)))
    for dirpath, _, filenames in os.walk(root):
        for fn in filenames:
            os.utime(os.path.join(dirpath, fn), (stamp, stamp))


def make_package(folder, name, changed=()):
    """folder/release and folder/scrivel.zip with its signature, as the publisher makes them."""
    tree = os.path.join(folder, "release")
    build_tree(tree, name, changed)
    package = os.path.join(folder, "scrivel.zip")
    subprocess.run(["zip", "-q", "-r", package, "."], cwd=tree, check=True)
    subprocess.run(["minisign", "-S", "-s", os.path.join(harness.BUILD, "demo-key", "minisign.key"),
                    "-m", package, "-t", name], check=True, stdout=subprocess.DEVNULL)
    return package


class DeltaCase(test_upgrade.UpgradeCase):
    def upgrade(self, release_dir, faults="validator=etag"):
        server = self.serve_release(release_dir, faults)
        self.addCleanup(server.stop)
        app = self.start()
        watcher = harness.Watcher(release_dir)
        self.addCleanup(watcher.stop)
        time.sleep(1)
        app.click(harness.IDOK)
        self.assertEqual(0, app.wait_exit(180), "dialog closed and process ended")
        texts = watcher.texts()
        server.stop()
        return server, texts

    def serve_release(self, release_dir, faults="validator=etag", rate=0):
        """Our server for release_dir, with its logs in a folder of their own."""
        logs = tempfile.mkdtemp(prefix="logs-", dir=release_dir)
        server = harness.Server(release_dir, logs=logs, faults=faults, rate=rate)
        self.addCleanup(server.stop)
        return server

    @staticmethod
    def package_exchanges(server):
        return [e for e in server.exchanges() if e[0] == "/scrivel.zip"]

    def check_installed(self, release):
        for dirpath, _, filenames in os.walk(release):
            for fn in filenames:
                src = os.path.join(dirpath, fn)
                dst = os.path.join(self.install, os.path.relpath(src, release))
                self.assertTrue(filecmp.cmp(src, dst, shallow=False), dst)
        # Nothing else: the release's files, the package and its signature.
        installed = {os.path.relpath(os.path.join(d, fn), self.install)
                     for d, _, fns in os.walk(self.install) for fn in fns}
        expected = {os.path.relpath(os.path.join(d, fn), release) for d, _, fns in os.walk(release) for fn in fns}
        self.assertEqual(expected | {"scrivel.zip", "scrivel.zip.minisig"}, installed)

    def two_releases(self):
        """Release 1, and release 2 with a tenth of its files changed: their folders and release 2's package."""
        first = os.path.join(self.work, "release1")
        second = os.path.join(self.work, "release2")
        os.makedirs(first)
        os.makedirs(second)
        make_package(first, "Scrivel 1.0")
        return first, second, make_package(second, "Scrivel 2.0", changed=CHANGED)


class DeltaUpgrade(DeltaCase):
    def test_tenth_changed_comes_as_ranges(self):
        first, second, package = self.two_releases()

        server, _ = self.upgrade(first)
        self.check_installed(os.path.join(first, "release"))
        self.assertEqual(["-"], [e[3] for e in server.exchanges() if e[0] == "/scrivel.zip"],
                         "a first install downloads the whole package")

        server, texts = self.upgrade(second)
        self.check_installed(os.path.join(second, "release"))
        size = os.path.getsize(package)
        with open(package, "rb") as a, open(os.path.join(self.install, "scrivel.zip"), "rb") as b:
            self.assertTrue(a.read() == b.read(), "the kept package is release 2's")
        exchanges = [e for e in server.exchanges() if e[0] == "/scrivel.zip"]
        sent = sum(e[2] for e in exchanges)
        self.assertTrue(all(e[1] == 206 for e in exchanges), exchanges)
        self.assertLessEqual(sent, size * 15 // 100, f"{sent} of {size} bytes sent")
        test_upgrade.UpgradeSucceeds.check_status_sequence(self, texts)


class DeltaThroughTheSystemProxy(DeltaUpgrade):
    """The range requests go through the proxy of the system's Internet
    Settings as the whole download does, one connection per request."""
    use_proxy = test_download_faults.ThroughTheSystemProxy.use_proxy
    stop_process = staticmethod(test_download_faults.ThroughTheSystemProxy.stop_process)
    clear_proxy_settings = staticmethod(test_download_faults.ThroughTheSystemProxy.clear_proxy_settings)
    proxied = staticmethod(test_download_faults.ThroughTheSystemProxy.proxied)

    def test_tenth_changed_comes_as_ranges(self):
        first, second, package = self.two_releases()
        self.upgrade(first)

        log = self.use_proxy()
        server, _ = self.upgrade(second)
        self.check_installed(os.path.join(second, "release"))
        exchanges = [e for e in server.exchanges() if e[0] == "/scrivel.zip"]
        size = os.path.getsize(package)
        self.assertTrue(all(e[1] == 206 for e in exchanges), exchanges)
        self.assertLessEqual(sum(e[2] for e in exchanges), size * 15 // 100)
        # The proxy is the whole prefix's: tests beside this one may send it
        # requests for their own servers.
        url = harness.package_url()
        proxied = [line for line in self.proxied(log) if line.startswith(f"GET {url}")]
        self.assertEqual(len(exchanges), proxied.count(f"GET {url}"), proxied)
        self.assertEqual(len(proxied), len(server.exchanges()), "every request the server saw came through the proxy")


NEW_PACKAGE = "scrivel.zip.new"
NEW_SIDE_FILE = "scrivel.zip.new.partial"
ASSEMBLY_LEFT = (NEW_PACKAGE, NEW_SIDE_FILE)
# The tail asked first: the end records and the central directory.
TAIL_RANGE = "bytes=-65536"
NOT_RETRIEVED_LOGGED = "run ended: the package was not retrieved"


def changed_item_ends(package):
    """Where the data of each changed file ends in the package, in package order."""
    names = {"lib/data/d%02d.bin" % i for i in CHANGED}
    ends = []
    with zipfile.ZipFile(package) as zf, open(package, "rb") as f:
        for info in zf.infolist():
            if info.filename in names:
                f.seek(info.header_offset + 26)
                name_len, extra_len = [int.from_bytes(f.read(2), "little") for _ in range(2)]
                ends.append(info.header_offset + 30 + name_len + extra_len + info.compress_size)
    return sorted(ends)


def range_starts(exchange):
    """The first byte of each range a request asked for."""
    return [int(r.strip().split("-")[0]) for r in exchange[3][len("bytes="):].split(",")]


class DeltaFaults(DeltaCase):
    """Faults while the new package is assembled from the kept one and ranges:
    a failed or killed run leaves release 1 installed with its package, and
    keeps what was assembled; the next try or run fetches only what is missing."""

    def setUp(self):
        super().setUp()
        self.log_path = test_download_faults.update_log_path()

    def log_mark(self):
        return os.path.getsize(self.log_path) if os.path.exists(self.log_path) else 0

    def update_log(self, since):
        with open(self.log_path, "rb") as f:
            f.seek(since)
            return f.read().decode("latin-1")

    def wait_for_log(self, since, text, timeout=120):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.update_log(since):
                return True
            time.sleep(0.5)
        return False

    def release_1_installed(self):
        """Release 1 installed through the updater; the installation as a tree, to compare with."""
        first, second, package = self.two_releases()
        self.upgrade(first)
        self.check_installed(os.path.join(first, "release"))
        self.assertEqual(1, len(self.starts(settle=1.0)), "release 1 started")
        os.remove(self.log)  # so that a start of a later run shows
        return first, second, package, test_rollback.tree(self.install)

    def assert_release_1_kept(self, first, before):
        """Release 1 as it was, its package beside it, and a correct start of release 2's."""
        self.assertEqual(before, test_rollback.tree(self.install, skip=("scrivel.zip",) + ASSEMBLY_LEFT),
                         "release 1, whole")
        with open(os.path.join(first, "scrivel.zip"), "rb") as a, \
                open(os.path.join(self.install, "scrivel.zip"), "rb") as b:
            self.assertTrue(a.read() == b.read(), "the kept package is release 1's")
        self.assertEqual([], self.starts(settle=0.5), "nothing started")

    def assert_assembled_so_far(self, package):
        """The new package's file holds the first bytes of release 2's package, and its side file is there."""
        new = os.path.join(self.install, NEW_PACKAGE)
        self.assertTrue(os.path.isfile(os.path.join(self.install, NEW_SIDE_FILE)), "side file kept")
        with open(new, "rb") as f, open(package, "rb") as g:
            part = f.read()
            self.assertGreater(len(part), 0)
            self.assertLess(len(part), os.path.getsize(package))
            self.assertTrue(g.read(len(part)) == part, "the bytes assembled are release 2's first bytes")
        return len(part)

    def assert_resumed(self, exchanges, kept, size):
        """A resume: the tail once more, then only ranges at or past what was kept."""
        self.assertTrue(all(e[1] == 206 for e in exchanges), exchanges)
        self.assertEqual(TAIL_RANGE, exchanges[0][3])
        starts = [start for e in exchanges[1:] for start in range_starts(e)]
        self.assertTrue(starts, exchanges)
        self.assertGreaterEqual(min(starts), kept, "nothing kept is fetched again")
        self.assertLessEqual(sum(e[2] for e in exchanges), size * 15 // 100)

    def test_full_disk_while_assembling_then_room(self):
        disk = test_rollback.small_disk(self, "32m")
        self.install = disk
        first, second, package, before = self.release_1_installed()
        size = os.path.getsize(package)
        # Room for half of release 2's package beside release 1 and its
        # package: the disk fills while the new package is assembled.
        st = os.statvfs(disk)
        used = (st.f_blocks - st.f_bfree) * st.f_frsize
        subprocess.run(["mount", "-o", f"remount,size={used + size // 2}", disk], check=True)

        mark = self.log_mark()
        server = self.serve_release(second)
        app = self.start()
        app.click(harness.IDOK)
        self.assertTrue(self.wait_for_status(app, RETRIEVED_FAILED, timeout=180), app.text(harness.IDC_STATUS))
        self.assertTrue(app.is_open())
        harness.screenshot("delta-full-disk-not-retrieved")
        log = self.update_log(mark)
        self.assertIn("delta failed: writing the assembled package failed", log)
        self.assertNotIn("extraction ...", log, "the disk filled before the extraction")
        self.assert_release_1_kept(first, before)
        # Kept for the next try: the disk may get room, and the bytes came over the wire once.
        kept = self.assert_assembled_so_far(package)
        self.assertGreater(kept, size // 4)
        # Upgrade again on a disk as full: the same failure, nothing lost, nothing grown.
        mark = self.log_mark()
        app.click(harness.IDOK)
        self.assertTrue(self.wait_for_log(mark, NOT_RETRIEVED_LOGGED), self.update_log(mark))
        self.assertEqual(RETRIEVED_FAILED, app.text(harness.IDC_STATUS))
        self.assertTrue(app.is_open())
        self.assert_release_1_kept(first, before)
        self.assertEqual(kept, self.assert_assembled_so_far(package))
        failed = len(self.package_exchanges(server))

        subprocess.run(["mount", "-o", "remount,size=32m", disk], check=True)
        mark = self.log_mark()
        app.click(harness.IDOK)
        self.assertEqual(0, app.wait_exit(180), "installed and ended")
        self.check_installed(os.path.join(second, "release"))
        with open(package, "rb") as a, open(os.path.join(self.install, "scrivel.zip"), "rb") as b:
            self.assertTrue(a.read() == b.read(), "the kept package is release 2's")
        self.assert_resumed(self.package_exchanges(server)[failed:], kept, size)
        self.assertIn(f"resuming the assembly at byte {kept} of {size}", self.update_log(mark))

    def test_killed_while_assembling_then_resumed(self):
        first, second, package, before = self.release_1_installed()
        size = os.path.getsize(package)
        # About 100 KB/s: the ranges take seconds, the local copies between them do not.
        server = self.serve_release(second, rate=100000)
        app = self.start()
        app.click(harness.IDOK)
        # Killed once the second changed file's bytes are assembled, four more to come.
        new = os.path.join(self.install, NEW_PACKAGE)
        target = changed_item_ends(package)[1]
        deadline = time.time() + 120
        while time.time() < deadline and app.proc.poll() is None:
            try:
                assembled = os.path.getsize(new)
            except OSError:  # not there yet (or renamed already: the checks below say so)
                assembled = 0
            if assembled >= target:
                app.proc.kill()  # SIGKILL of the Wine process
                app.proc.wait()
                break
            time.sleep(0.02)
        self.assertIsNotNone(app.proc.returncode, "killed")
        self.assertNotEqual(0, app.proc.returncode, "killed, not ended")
        self.assert_release_1_kept(first, before)
        kept = self.assert_assembled_so_far(package)
        self.assertGreaterEqual(kept, target)
        server.stop()
        killed = self.package_exchanges(server)

        mark = self.log_mark()
        server, _ = self.upgrade(second)
        self.check_installed(os.path.join(second, "release"))
        with open(package, "rb") as a, open(os.path.join(self.install, "scrivel.zip"), "rb") as b:
            self.assertTrue(a.read() == b.read(), "the kept package is release 2's")
        resumed = self.package_exchanges(server)
        self.assert_resumed(resumed, kept, size)
        self.assertIn(f"resuming the assembly at byte {kept} of {size}", self.update_log(mark))
        # The server logs what it meant to send; the killed run may have taken
        # less. Each run asks at most for one delta (under 15%): together well
        # under the one whole package that a download from byte 0 would take.
        self.assertLessEqual(sum(e[2] for e in killed + resumed), size * 30 // 100)

    def test_cut_in_the_ranges_is_retried_in_the_same_run(self):
        first, second, package, _ = self.release_1_installed()
        size = os.path.getsize(package)
        release_1 = os.path.join(self.work, "release-1-installed")
        shutil.copytree(self.install, release_1)
        # Request 0 is the tail; request 1, the ranges as multipart parts, is
        # cut: in the first part's header lines, or in the data of a later part.
        for where, cut in (("in a part's header lines", 60), ("in a part's data", 150000)):
            with self.subTest(cut=where):
                self.install = os.path.join(self.work, "install-cut-%d" % cut)
                shutil.copytree(release_1, self.install)
                mark = self.log_mark()
                server, _ = self.upgrade(second, faults=f"validator=etag&partcut=1:{cut}")
                self.check_installed(os.path.join(second, "release"))
                with open(package, "rb") as a, open(os.path.join(self.install, "scrivel.zip"), "rb") as b:
                    self.assertTrue(a.read() == b.read(), "the kept package is release 2's")
                log = self.update_log(mark)
                self.assertIn("retry 1 of 3", log)
                self.assertNotIn("whole download chosen", log)
                found = re.search(r"the next try goes on from byte (\d+) of the package", log)
                self.assertTrue(found, log)
                exchanges = self.package_exchanges(server)
                self.assertEqual([TAIL_RANGE], [e[3] for e in exchanges[:1]])
                self.assertEqual(cut, exchanges[1][2], "the cut answer")
                self.assertEqual(3, len(exchanges), exchanges)
                self.assertEqual(int(found.group(1)), range_starts(exchanges[2])[0],
                                 "the retry goes on where the cut left off")
                self.assertLessEqual(sum(e[2] for e in exchanges), size * 15 // 100)


if __name__ == "__main__":
    unittest.main()
