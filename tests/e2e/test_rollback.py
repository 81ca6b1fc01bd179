"""Whole or nothing: an upgrade that fails at any item, or whose process is
killed halfway, leaves the earlier installation as it was; the next start of
the updater finishes what a killed run left; a release may replace the
running updater itself."""
import contextlib
import hashlib
import os
import shutil
import subprocess
import time
import unittest
import zipfile

import harness
import test_upgrade

UNZIP_FAILED = test_upgrade.UNZIP_FAILED
JOURNAL = ".scrivel-upgrade.journal"
BACKUPS = ".scrivel-upgrade-backup"


def tree(root, skip=("scrivel.zip",)):
    """Everything below root: relative path -> ("dir",) or ("file", writable, mtime, sha256)."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for d in dirnames:
            out[os.path.relpath(os.path.join(dirpath, d), root)] = ("dir",)
        for fn in filenames:
            path = os.path.join(dirpath, fn)
            rel = os.path.relpath(path, root)
            if rel in skip:
                continue
            st = os.stat(path)
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            # Of the mode, Windows has only the read-only attribute.
            out[rel] = ("file", bool(st.st_mode & 0o200), int(st.st_mtime), digest)
    return out


def damage_item(out_dir, member, secret_key):
    """Flips bytes in the data of one item of OUT_DIR/scrivel.zip and signs it again."""
    package = os.path.join(out_dir, "scrivel.zip")
    with zipfile.ZipFile(package) as zf:
        info = zf.getinfo(member)
    with open(package, "r+b") as f:
        f.seek(info.header_offset + 26)
        name_len, extra_len = [int.from_bytes(f.read(2), "little") for _ in range(2)]
        f.seek(info.header_offset + 30 + name_len + extra_len + info.compress_size // 2)
        data = f.read(4)
        f.seek(-len(data), os.SEEK_CUR)
        f.write(bytes(b ^ 0x5A for b in data))
    os.remove(package + ".minisig")
    subprocess.run(["minisign", "-S", "-s", secret_key, "-m", package], check=True, stdout=subprocess.DEVNULL)


def last_member(out_dir):
    with zipfile.ZipFile(os.path.join(out_dir, "scrivel.zip")) as zf:
        return [i.filename for i in zf.infolist() if not i.is_dir()][-1]


def small_disk(case, size):
    """A tmpfs of size under case's work folder, unmounted after the case; the case is skipped
    where mounting is refused."""
    disk = os.path.join(case.work, "small-disk")
    os.makedirs(disk)
    if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", disk],
                                           stderr=subprocess.DEVNULL).returncode != 0:
        case.skipTest("mounting a small tmpfs needs root")
    case.addCleanup(subprocess.run, ["umount", "-l", disk])
    return disk


class WholeOrNothingCase(test_upgrade.UpgradeCase):
    KEY = os.path.join(harness.BUILD, "demo-key", "minisign.key")

    def release(self, name, **kw):
        folder = os.path.join(self.work, name.replace(" ", "-"))
        harness.make_release(folder, name=name, **kw)
        return folder

    @contextlib.contextmanager
    def running_upgrade(self, served, exe=None):
        """The updater started in the install directory, with Upgrade clicked."""
        server = harness.Server(served)
        app = None
        try:
            app = harness.Installer(self.install, exe=exe)
            app.click(harness.IDOK)
            yield app
        finally:
            if app:
                app.kill()
            server.stop()

    def upgrade(self, served, exe=None):
        with self.running_upgrade(served, exe) as app:
            self.assertEqual(0, app.wait_exit(300), "upgrade ended")

    @contextlib.contextmanager
    def started(self, exe=None):
        app = harness.Installer(self.install, exe=exe)
        try:
            yield app
        finally:
            app.kill()

    def assert_no_leftovers(self):
        self.assertFalse(os.path.exists(os.path.join(self.install, JOURNAL)), "journal left")
        self.assertFalse(os.path.exists(os.path.join(self.install, BACKUPS)), "backups left")

    def assert_release_installed(self, folder):
        release = os.path.join(folder, "release")
        expected = tree(release)
        actual = tree(self.install, skip=("scrivel.zip", "scrivel.zip.minisig"))
        for rel, entry in expected.items():
            self.assertEqual(entry, actual.get(rel), rel)
        self.assert_no_leftovers()


class FailureAtAnItem(WholeOrNothingCase):
    def test_a_failing_item_rolls_everything_back(self):
        old = self.release("Scrivel 1.0")
        self.upgrade(old)
        self.assert_release_installed(old)
        new = self.release("Scrivel 2.0")
        damaged = self.release("Scrivel 2.0 damaged")
        damage_item(damaged, "Scrivel Documentation/scrivel.html", self.KEY)
        manual = os.path.join(self.install, "Scrivel Documentation", "scrivel.html")

        def hold_readme():
            holder = subprocess.Popen([harness.WINE_RUN, os.path.join(harness.BUILD, "tests", "bin", "holdfile.exe"),
                                       harness.windows_path(os.path.join(self.install, "readme.txt")), "600000"],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.assertEqual("held", holder.stdout.readline().strip())
            return holder.kill

        def directory_for_the_manual():
            os.chmod(manual, 0o644)
            os.remove(manual)
            os.mkdir(manual)
            return lambda: (os.rmdir(manual), shutil.copyfile(os.path.join(old, "release", "Scrivel Documentation",
                                                                            "scrivel.html"), manual))

        cases = (
            ("file held open by another program", new, hold_readme),
            ("directory standing where the release has a file", new, directory_for_the_manual),
            ("damaged item (CRC)", damaged, lambda: (lambda: None)),
        )
        for name, served, fault in cases:
            with self.subTest(case=name):
                undo_fault = fault()
                before = tree(self.install)
                if os.path.exists(self.log):
                    os.remove(self.log)  # the starts after the installs above
                try:
                    with self.running_upgrade(served) as app:
                        self.assertTrue(self.wait_for_status(app, UNZIP_FAILED, timeout=180),
                                        app.text(harness.IDC_STATUS))
                        self.assertTrue(app.is_open())
                        self.assertEqual(before, tree(self.install), "the earlier installation, whole")
                        self.assert_no_leftovers()
                        self.assertEqual([], self.starts(settle=0.5))
                finally:
                    undo_fault()
        # With the faults gone, the same release installs.
        self.upgrade(new)
        self.assert_release_installed(new)

    def test_a_full_disk_rolls_everything_back(self):
        self.install = small_disk(self, "4m")
        old = self.release("Scrivel 1.0")
        self.upgrade(old)
        self.assert_release_installed(old)
        # 3 MiB that do not compress: the package fits beside the release, its content does not.
        new = self.release("Scrivel 2.0", payload_mb=3)
        before = tree(self.install)
        with self.running_upgrade(new) as app:
            self.assertTrue(self.wait_for_status(app, UNZIP_FAILED, timeout=180), app.text(harness.IDC_STATUS))
            self.assertEqual(before, tree(self.install))
            self.assert_no_leftovers()
        # A package that does not fit itself: the download fails, nothing is unpacked,
        # and what was stored of it stays as a closed partial file beside the
        # kept package, which stays as it was.
        huge = self.release("Scrivel 3.0", payload_mb=6)
        package = os.path.join(huge, "scrivel.zip")
        kept = os.path.join(self.install, "scrivel.zip")
        with open(kept, "rb") as f:
            kept_bytes = f.read()
        if os.path.exists(self.log):
            os.remove(self.log)  # the start after the first install
        with self.running_upgrade(huge) as app:
            self.assertTrue(self.wait_for_status(app, test_upgrade.RETRIEVED_FAILED, timeout=180),
                            app.text(harness.IDC_STATUS))
            self.assertTrue(app.is_open())
            stored = os.path.join(self.install, "scrivel.zip.new")
            self.assertLess(os.path.getsize(stored), os.path.getsize(package))
            with open(stored, "rb") as f, open(package, "rb") as g:
                part = f.read()
                self.assertEqual(g.read(len(part)), part, "the partial file holds the first bytes")
            with open(kept, "rb") as f:
                self.assertTrue(f.read() == kept_bytes, "the kept package as it was")
            self.assertEqual(before, tree(self.install, skip=("scrivel.zip", "scrivel.zip.new",
                                                              "scrivel.zip.new.partial")))
            self.assert_no_leftovers()
            self.assertEqual([], self.starts(settle=0.5))


class RunningUpdaterIsReplaced(WholeOrNothingCase):
    def test_release_with_the_updater_itself(self):
        own = os.path.join(self.install, "ScrivelInstaller.exe")
        shutil.copyfile(harness.EXE, own)
        # The new release's updater: the same program with other bytes at its end.
        newer = os.path.join(self.work, "ScrivelInstaller.exe")
        with open(harness.EXE, "rb") as src, open(newer, "wb") as dst:
            dst.write(src.read() + b"\0release 2.0 of the updater\0")
        new = self.release("Scrivel 2.0", include=[newer])
        self.upgrade(new, exe=own)
        with open(own, "rb") as f, open(newer, "rb") as g:
            self.assertEqual(g.read(), f.read(), "the new updater is in place")
        # The next start removes what the running one could not.
        with self.started(exe=own) as app:
            app.click(harness.IDCANCEL)
            self.assertEqual(0, app.wait_exit(60))
        self.assert_release_installed(new)


class KilledHalfway(WholeOrNothingCase):
    WORDS = 1500

    def backups(self):
        """The files in the backup folder (they lie in its subfolders)."""
        return sum(len(files) for _, _, files in os.walk(os.path.join(self.install, BACKUPS)))

    def kill_when(self, served, ready):
        """Starts an upgrade and kills the process once ready(backups seen so far) holds."""
        with self.running_upgrade(served) as app:
            seen = []
            deadline = time.time() + 300
            while time.time() < deadline and app.proc.poll() is None:
                seen.append(self.backups())
                if ready(seen):
                    app.proc.kill()  # SIGKILL of the Wine process
                    app.proc.wait()
                    return seen
                time.sleep(0.02)
        self.fail(f"never reached the point to kill at; backups seen up to {max(seen or [0])}")

    def test_kill_during_extraction_and_undo_then_start_again(self):
        old = self.release("Scrivel 1.0", many=self.WORDS)
        self.upgrade(old)
        self.assert_release_installed(old)
        before = tree(self.install)
        new = self.release("Scrivel 2.0", many=self.WORDS)
        damaged = self.release("Scrivel 2.0 damaged", many=self.WORDS)
        damage_item(damaged, last_member(damaged), self.KEY)

        def undoing(seen):
            # The backups grew to most of the release, and the undo has put back a third.
            return max(seen) > self.WORDS // 2 and seen[-1] < max(seen) * 2 // 3

        points = (
            ("early in the extraction", new, lambda seen: seen[-1] >= 50),
            ("late in the extraction", new, lambda seen: seen[-1] >= self.WORDS * 3 // 4),
            ("during the undo", damaged, undoing),
        )
        for name, served, ready in points:
            with self.subTest(point=name):
                self.kill_when(served, ready)
                self.assertTrue(os.path.exists(os.path.join(self.install, JOURNAL)), "killed halfway")
                # The next start recovers before the dialog shows.
                with self.started() as app:
                    self.assertEqual(before, tree(self.install), "the earlier installation, whole")
                    self.assert_no_leftovers()
                    app.click(harness.IDCANCEL)
                    app.wait_exit(60)
        self.upgrade(new)
        self.assert_release_installed(new)


if __name__ == "__main__":
    unittest.main()
