"""The signature's trusted comment end to end: no older release than the one
kept from the last upgrade, no signature made for another file name, the
accepted signature kept after a successful upgrade; and a process that tries
to swap the package while it is unpacked is kept out."""
import filecmp
import os
import shutil
import time
import unittest

import harness
from test_upgrade import RETRIEVED_FAILED, UpgradeCase

KEPT = "scrivel.zip.minisig"


def stamped(seconds, name="scrivel.zip"):
    """minisign's default trusted comment, with a chosen time."""
    return "timestamp:%d\tfile:%s\thashed" % (seconds, name)


class ReleaseRules(UpgradeCase):
    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def keep_signature_of(self, comment):
        """A kept signature in the install directory, as a past upgrade leaves it."""
        past = os.path.join(self.work, "past")
        harness.make_release(past, trusted_comment=comment, name="Scrivel 1.0")
        shutil.copyfile(os.path.join(past, "scrivel.zip.minisig"), os.path.join(self.install, KEPT))

    def test_cases(self):
        cases = [
            # name, comment of the kept signature (None: none), comment of the served one, accepted
            ("older than kept refused", stamped(1700000200), stamped(1700000100), False),
            ("same as kept accepted", stamped(1700000200), stamped(1700000200), True),
            ("no kept signature: accepted and kept", None, stamped(1700000300), True),
            ("file:other.zip refused", None, stamped(1700000300, "other.zip"), False),
            ("no timestamp after a stamped release refused", stamped(1700000200), "Scrivel 9", False),
        ]
        for name, kept, served, accepted in cases:
            with self.subTest(name):
                self.doCleanups()
                self.setUp()
                if kept is not None:
                    self.keep_signature_of(kept)
                kept_before = self.read(os.path.join(self.install, KEPT)) if kept is not None else None
                harness.make_release(self.served, trusted_comment=served)
                self.serve()
                app = self.start()
                app.click(harness.IDOK)
                served_sig = self.read(os.path.join(self.served, "scrivel.zip.minisig"))
                if accepted:
                    self.assertEqual(0, app.wait_exit(180), "upgraded, dialog closed")
                    self.assertTrue(filecmp.cmp(os.path.join(self.served, "release", "readme.txt"),
                                                os.path.join(self.install, "readme.txt"), shallow=False))
                    self.assertEqual(served_sig, self.read(os.path.join(self.install, KEPT)),
                                     "the accepted signature is kept")
                    self.assertNotIn(KEPT + ".new", os.listdir(self.install))
                else:
                    self.assertTrue(self.wait_for_status(app, RETRIEVED_FAILED), app.text(harness.IDC_STATUS))
                    self.assertTrue(app.is_open())
                    self.assertEqual([], self.starts(settle=0.5))
                    expected = ["scrivel.zip"] + ([KEPT] if kept is not None else [])
                    self.assertEqual(sorted(expected), sorted(os.listdir(self.install)), "nothing extracted")
                    if kept is not None:
                        self.assertEqual(kept_before, self.read(os.path.join(self.install, KEPT)))
                    app.click(harness.IDCANCEL)
                    app.wait_exit(60)


class PackageSwap(UpgradeCase):
    def test_writer_cannot_swap_the_package_during_the_extraction(self):
        harness.make_release(self.served, trusted_comment=stamped(1700000400), payload_mb=12)
        evil = os.path.join(self.work, "evil")
        harness.make_release(evil, name="Evil 6.6", trusted_comment=stamped(1700000500))
        self.serve()
        app = self.start()
        log = os.path.join(self.work, "swapper.log")
        swapper = harness.subprocess.Popen(
            [harness.WINE_RUN, os.path.join(harness.BUILD, "tests", "bin", "swapper.exe"), harness.TITLE,
             str(harness.IDC_STATUS), harness.windows_path(os.path.join(self.install, "scrivel.zip")),
             harness.windows_path(os.path.join(evil, "scrivel.zip")), harness.windows_path(log)],
            stdout=harness.subprocess.DEVNULL, stderr=harness.subprocess.DEVNULL)
        self.addCleanup(lambda: swapper.poll() is None and (swapper.kill(), swapper.wait()))
        time.sleep(1)
        app.click(harness.IDOK)
        self.assertEqual(0, app.wait_exit(300), "upgraded, dialog closed")
        swapper.wait(60)

        # The installed files are those of the package that was checked.
        release = os.path.join(self.served, "release")
        for dirpath, _, filenames in os.walk(release):
            for fn in filenames:
                src = os.path.join(dirpath, fn)
                dst = os.path.join(self.install, os.path.relpath(src, release))
                self.assertTrue(filecmp.cmp(src, dst, shallow=False), dst)
        self.assertEqual(self.read_bytes(os.path.join(self.served, "scrivel.zip.minisig")),
                         self.read_bytes(os.path.join(self.install, KEPT)))

        attempts = []
        with open(log, encoding="latin-1") as f:
            for line in f:
                op, ok, error, status = line.rstrip("\r\n").split(" ", 3)
                attempts.append((op, ok == "ok=1", int(error.split("=")[1]), status[len("status="):]))
        refused = [a for a in attempts if not a[1]]
        for op, error in (("write", 32), ("rename", 32), ("replace", 5), ("delete", 32)):
            with self.subTest(op):
                # ERROR_SHARING_VIOLATION; a replacing move onto an open file: ERROR_ACCESS_DENIED.
                self.assertTrue(any(a[0] == op for a in refused), attempts[:8])
                self.assertEqual({error}, {a[2] for a in refused if a[0] == op})
        self.assertTrue(any("%)" in a[3] for a in refused), "refused while items were being unpacked")
        self.assertLessEqual(sum(1 for a in attempts if a[1]), 1, "stops at the first change that went through")
        print(f"swapper: {len(refused)} attempts refused during the extraction")


    def read_bytes(self, path):
        with open(path, "rb") as f:
            return f.read()


if __name__ == "__main__":
    unittest.main()
