"""Upgrade and Cancel end to end: the real exe, a loopback server, a package
built and signed at test time, real clicks on the dialog."""
import filecmp
import os
import re
import shutil
import time
import unittest

import harness

FIRST_TEXT = "downloading scrivel.zip from 127.0.0.1..."
RETRIEVED_FAILED = "ZIP file could not be retrieved"
UNZIP_FAILED = "ZIP file could not be unzipped"


class UpgradeCase(unittest.TestCase):
    def setUp(self):
        self.work = harness.temp_dir(self)
        self.served = os.path.join(self.work, "served")
        self.install = os.path.join(self.work, "install")
        os.makedirs(self.served)
        os.makedirs(self.install)
        self.log = os.path.join(self.work, "starts.log")
        os.environ["SCRIVEL_RECORDER_LOG"] = harness.windows_path(self.log)
        self.addCleanup(os.environ.pop, "SCRIVEL_RECORDER_LOG", None)
        self.associate_html_with_recorder()

    def associate_html_with_recorder(self):
        recorder = harness.windows_path(os.path.join(harness.BUILD, "tests", "bin", "recorder.exe"))
        harness.wine("reg", "add", r"HKCR\.html", "/ve", "/d", "ScrivelTestHtml", "/f")
        harness.wine("reg", "add", r"HKCR\ScrivelTestHtml\shell\open\command", "/ve",
                     "/d", f'"{recorder}" manual "%1"', "/f")

    def serve(self, mode="normal"):
        server = harness.Server(self.served, mode)
        self.addCleanup(server.stop)
        return server

    def start(self, cwd=None):
        app = harness.Installer(cwd or self.install)
        self.addCleanup(app.kill)
        return app

    def starts(self, settle=3.0):
        """The recorded starts: (what, cwd, args) in the order the programs
        were created (they may write their lines in another)."""
        time.sleep(settle)  # the shell starts programs asynchronously
        if not os.path.exists(self.log):
            return []
        out = []
        with open(self.log, encoding="latin-1") as f:
            for line in f:
                m = re.match(r"start (\d+) cwd=(.*?) args=(.*)$", line.rstrip("\r\n"))
                args = m.group(3).split("|") if m.group(3) else []
                out.append((int(m.group(1)), ("manual" if args[:1] == ["manual"] else "program", m.group(2), args)))
        return [start for _, start in sorted(out, key=lambda s: s[0])]

    def wait_for_status(self, app, text, timeout=120):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if app.text(harness.IDC_STATUS) == text:
                return True
            time.sleep(0.5)
        return False


class UpgradeSucceeds(UpgradeCase):
    def check_release_installed(self, install, release):
        for dirpath, _, filenames in os.walk(release):
            for fn in filenames:
                src = os.path.join(dirpath, fn)
                dst = os.path.join(install, os.path.relpath(src, release))
                self.assertTrue(os.path.isfile(dst), dst)
                self.assertTrue(filecmp.cmp(src, dst, shallow=False), dst)
                self.assertEqual(int(os.stat(src).st_mtime), int(os.stat(dst).st_mtime), dst)
        mode = os.stat(os.path.join(install, "LICENSE.txt")).st_mode
        self.assertEqual(0, mode & 0o222, "read-only kept")
        self.assertTrue(os.path.isfile(os.path.join(install, "scrivel.zip")), "package stays beside it")

    def run_upgrade(self, tick_manual):
        harness.make_release(self.served)
        self.serve()
        app = self.start()
        if tick_manual:
            app.click(harness.IDC_OPEN_MANUAL, dx=6)
            self.assertEqual(1, app.check_state(harness.IDC_OPEN_MANUAL))
        watcher = harness.Watcher(self.work)
        self.addCleanup(watcher.stop)
        time.sleep(1)
        app.click(harness.IDOK)
        self.assertEqual(0, app.wait_exit(180), "dialog closed and process ended")
        return watcher.texts()

    def test_upgrade_without_manual(self):
        texts = self.run_upgrade(tick_manual=False)
        self.check_release_installed(self.install, os.path.join(self.served, "release"))
        starts = self.starts()
        self.assertEqual([("program", harness.windows_path(self.install), [])], starts)
        self.check_status_sequence(texts)

    def test_upgrade_with_manual(self):
        self.run_upgrade(tick_manual=True)
        starts = self.starts()
        manual = harness.windows_path(self.install) + r"\Scrivel Documentation\scrivel.html"
        self.assertEqual(["program", "manual"], [s[0] for s in starts])
        self.assertEqual(harness.windows_path(self.install), starts[0][1])
        self.assertEqual(manual.lower(), starts[1][2][1].lower())

    def check_status_sequence(self, texts):
        """The texts the watcher saw, in order: download, byte progress,
        unzipping, percentages. A poller can miss short-lived texts, so the
        check is on order and kind, not on every single value."""
        kinds = []
        for t in texts:
            if t == "":
                kind = "empty"
            elif t == FIRST_TEXT:
                kind = "download"
            elif re.fullmatch(r"unzipping scrivel\.zip \(\d+[KM]B\) into chosen directory\.\.\.", t):
                kind = "bytes"
            elif t == "unzipping scrivel.zip into chosen directory...":
                kind = "unzip"
            elif re.fullmatch(r"unzipping scrivel\.zip \(\d+%\) into chosen directory\.\.\.", t):
                kind = "percent"
            else:
                self.fail(f"unexpected status text {t!r} in {texts}")
            if not kinds or kinds[-1] != kind:
                kinds.append(kind)
        self.assertIn("bytes", kinds, texts)
        self.assertIn("percent", kinds, texts)
        order = ["empty", "download", "bytes", "unzip", "percent"]
        self.assertEqual(sorted(kinds, key=order.index), kinds, texts)
        # The count goes up. Its first value (0KB, before the first read) lives
        # for a moment only, and a poller may well miss it: the unit tests of
        # the download's progress hold that one.
        counts = [int(m.group(1)) * (1024 if m.group(2) == "M" else 1)
                  for t in texts for m in [re.search(r"\((\d+)([KM])B\)", t)] if m]
        self.assertEqual(sorted(counts), counts, texts)
        percents = [int(m.group(1)) for t in texts for m in [re.search(r"\((\d+)%\)", t)] if m]
        self.assertEqual(sorted(percents), percents)
        self.assertLess(max(percents), 100)


class CancelReturnsToScrivel(UpgradeCase):
    def install_release(self):
        """An installed release: the program and its manual."""
        shutil.copyfile(os.path.join(harness.BUILD, "tests", "bin", "recorder.exe"),
                        os.path.join(self.install, "scrivel.exe"))
        os.makedirs(os.path.join(self.install, "Scrivel Documentation"))
        with open(os.path.join(self.install, "Scrivel Documentation", "scrivel.html"), "w") as f:
            f.write("<html></html>\n")

    def test_escape_runs_cancel(self):
        """Esc reaches the dialog's own Cancel handler: the dialog ends and the
        program and the manual are started, not merely the dialog ended."""
        self.install_release()
        app = self.start()
        app.click(harness.IDC_OPEN_MANUAL, dx=6)  # also gives the dialog the keyboard
        self.assertEqual(1, app.check_state(harness.IDC_OPEN_MANUAL))
        app.key("Escape")
        self.assertEqual(0, app.wait_exit(60))
        starts = self.starts()
        self.assertEqual(["program", "manual"], [s[0] for s in starts], starts)
        self.assertEqual(harness.windows_path(self.install), starts[0][1])
        self.assertTrue(starts[1][2][1].lower().endswith(r"\scrivel documentation\scrivel.html"), starts)

    def test_cancel_with_and_without_manual(self):
        self.install_release()
        for tick in (False, True):
            with self.subTest(manual=tick):
                if os.path.exists(self.log):
                    os.remove(self.log)
                app = self.start()
                if tick:
                    app.click(harness.IDC_OPEN_MANUAL, dx=6)
                app.click(harness.IDCANCEL)
                self.assertEqual(0, app.wait_exit(60))
                starts = self.starts()
                self.assertEqual(["program", "manual"] if tick else ["program"], [s[0] for s in starts])
                self.assertEqual(harness.windows_path(self.install), starts[0][1])
                self.assertNotIn("scrivel.zip", os.listdir(self.install), "nothing downloaded")
                if tick:
                    self.assertTrue(starts[1][2][1].lower().endswith(r"\scrivel documentation\scrivel.html"))


class UpgradeFails(UpgradeCase):
    def prepare(self, case):
        if case == "unreachable":
            harness.make_release(self.served)  # but no server
        elif case == "error page":
            harness.make_release(self.served)
            self.serve("error")
        elif case == "other key":
            harness.make_release(self.served, secret_key=harness.other_key_pair(self.work))
            self.serve()
        elif case == "missing signature":
            harness.make_release(self.served)
            os.remove(os.path.join(self.served, "scrivel.zip.minisig"))
            self.serve()

    def test_failures_keep_the_dialog_open_and_start_nothing(self):
        for case in ("unreachable", "error page", "other key", "missing signature"):
            with self.subTest(case=case):
                self.doCleanups()
                self.setUp()
                self.prepare(case)
                app = self.start()
                app.click(harness.IDOK)
                self.assertTrue(self.wait_for_status(app, RETRIEVED_FAILED), app.text(harness.IDC_STATUS))
                self.assertTrue(app.is_open())
                self.assertEqual([], self.starts(settle=0.5))
                # An error answer is not stored as the package.
                self.assertEqual(["scrivel.zip"] if case in ("other key", "missing signature") else [],
                                 sorted(os.listdir(self.install)), "nothing extracted")
                app.click(harness.IDCANCEL)
                app.wait_exit(60)

    def test_second_upgrade_after_a_failure_starts_again(self):
        harness.make_release(self.served)
        server = self.serve("error")
        app = self.start()
        app.click(harness.IDOK)
        self.assertTrue(self.wait_for_status(app, RETRIEVED_FAILED))
        self.assertEqual([], os.listdir(self.install), "the error page is not stored")
        server.stop()
        self.serve()
        watcher = harness.Watcher(self.work)
        self.addCleanup(watcher.stop)
        time.sleep(1)
        app.click(harness.IDOK)
        self.assertEqual(0, app.wait_exit(180))
        texts = watcher.texts()
        self.assertIn(FIRST_TEXT, texts[:3], texts)
        self.assertTrue(filecmp.cmp(os.path.join(self.served, "scrivel.zip"),
                                    os.path.join(self.install, "scrivel.zip"), shallow=False))

    def test_authentic_archive_without_items(self):
        harness.make_release(self.served, empty=True)
        self.serve()
        app = self.start()
        app.click(harness.IDOK)
        self.assertTrue(self.wait_for_status(app, UNZIP_FAILED), app.text(harness.IDC_STATUS))
        self.assertTrue(app.is_open())
        self.assertEqual([], self.starts(settle=0.5))


class DriveRoot(UpgradeCase):
    def test_drive_root_install_directory(self):
        root = os.path.join(self.work, "driveroot")
        os.makedirs(root)
        link = os.path.join(harness.BUILD, "wineprefix", "dosdevices", "r:")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(root, link)
        self.addCleanup(os.remove, link)
        harness.make_release(self.served)
        self.serve()
        app = self.start(cwd=root)
        self.assertEqual("R:\\", app.text(f"{harness.IDC_INSTALL_DIR}/12345"))
        app.click(harness.IDOK)
        self.assertEqual(0, app.wait_exit(180))
        self.assertTrue(os.path.isfile(os.path.join(root, "scrivel.zip")))
        self.assertTrue(os.path.isfile(os.path.join(root, "Scrivel Documentation", "scrivel.html")))
        self.assertEqual([("program", "R:\\", [])], self.starts())


if __name__ == "__main__":
    unittest.main()
