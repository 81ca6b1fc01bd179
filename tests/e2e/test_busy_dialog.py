"""The dialog while an upgrade works, as other programs and the user reach it:
clicks and commands sent by another program, close requests, Cancel and Esc,
and the end of the session. While the work runs nothing starts a second run
or a program; a stop request rolls back, and then returns the user to Scrivel
once, from the installation as it was."""
import glob
import os
import re
import shutil
import tempfile
import time
import unittest
import zlib

import harness
import test_responsive
import test_rollback
import test_upgrade

BYTES_TEXT = test_responsive.BYTES_TEXT
PERCENT_TEXT = test_responsive.PERCENT_TEXT
RETRIEVED_FAILED = test_upgrade.RETRIEVED_FAILED
tree = test_rollback.tree
JOURNAL = test_rollback.JOURNAL
BACKUPS = test_rollback.BACKUPS

SC_CLOSE = 0xF060
# A window that answers no message for this long counts as hung.
HUNG_AFTER_MS = 5000
# Thousands of small items: the extraction takes long enough (seconds) to be
# reached by a program that polls the status line.
ITEMS = 8000
# About 10 KiB/s for the first 100 KiB, then the rest at once.
SLOW_DOWNLOAD = "trickle:1024:100:102400"
# About 10 KiB/s, and the connection reset after 100 KiB: the download fails.
FAILING_DOWNLOAD = "tricklecut:1024:100:102400"
# 20 KiB, then nothing until the receive time-out.
STALLED_DOWNLOAD = "stall:20480"
_releases = {}

# The lines of the update log that tell how a run ended.
RUN_EVENTS = re.compile(r"Upgrade ignored.*|stop requested by the user|session ending|run ended: .*|"
                        r"scrivel\.exe (not )?started.*|the session ends: .*|"
                        r"removing the backups of the upgrade: \w+ in \d+ ms")
STARTED = "scrivel.exe started"
STOPPED = "run ended: stopped, the installation as it was"
# A complete upgrade's backups go once Scrivel has been started, not before.
BACKUPS_REMOVED = "removing the backups of the upgrade: done"


def run_events():
    """The events of the last run in the updater's log (%TEMP%\\ScrivelInstaller.log)."""
    prefix = os.environ.get("WINEPREFIX", os.path.join(harness.BUILD, "wineprefix"))
    logs = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp", "ScrivelInstaller.log"))
    if not logs:
        return []
    with open(max(logs, key=os.path.getmtime), encoding="latin-1") as f:
        lines = [line.rstrip("\r\n").split("] ", 1)[-1] for line in f]
    starts = [i for i, line in enumerate(lines) if line.startswith("==== ScrivelInstaller")]
    return [re.sub(r" in \d+ ms$", "", line) for line in lines[starts[-1] if starts else 0:]
            if RUN_EVENTS.fullmatch(line)]


def setUpModule():
    folder = tempfile.mkdtemp(prefix="scrivel-busy-", dir=os.path.join(harness.BUILD, "tests"))
    _releases["folder"] = folder
    _releases["old"] = os.path.join(folder, "old")
    _releases["new"] = os.path.join(folder, "new")
    harness.make_release(_releases["old"], name="Scrivel 1.0")
    harness.make_release(_releases["new"], name="Scrivel 2.0", many=ITEMS)


def tearDownModule():
    shutil.rmtree(_releases["folder"], ignore_errors=True)


def release_files(root):
    """Every file below root: relative path -> (size, CRC-32)."""
    out = {}
    for dirpath, _, filenames in os.walk(root):
        for fn in filenames:
            path = os.path.join(dirpath, fn)
            with open(path, "rb") as f:
                data = f.read()
            out[os.path.relpath(path, root)] = (len(data), zlib.crc32(data))
    return out


def seen_at_start(listing):
    """What the recorder found below its working directory when it started."""
    out = {}
    with open(listing, encoding="latin-1") as f:
        for line in f:
            path, size, digest = line.rstrip("\n").split("\t")
            out[path.replace("\\", os.sep)] = (int(size), int(digest, 16)) if digest[0] != "u" else digest
    return out


class BusyCase(test_upgrade.UpgradeCase):
    """Scrivel 1.0 installed (the recorder as its scrivel.exe), Scrivel 2.0
    with ITEMS small files on the server."""

    def setUp(self):
        super().setUp()
        shutil.copytree(os.path.join(_releases["old"], "release"), self.install, dirs_exist_ok=True)
        self.before = tree(self.install)
        # What scrivel.exe finds when it starts, as any program there sees it.
        self.seen = os.path.join(self.work, "seen-at-start.txt")
        os.environ["SCRIVEL_RECORDER_TREE"] = harness.windows_path(self.seen)
        self.addCleanup(os.environ.pop, "SCRIVEL_RECORDER_TREE", None)

    def upgrade(self, mode):
        """The updater with Upgrade clicked for real; (app, server)."""
        server = harness.Server(_releases["new"], mode, logs=self.work)
        self.addCleanup(server.stop)
        app = self.start()
        app.click(harness.IDOK)
        return app, server

    def wait_for_phase(self, app, phase, timeout=120):
        pattern = {"download": BYTES_TEXT, "extraction": PERCENT_TEXT}[phase]
        deadline = time.time() + timeout
        while time.time() < deadline:
            text = app.text(harness.IDC_STATUS)
            if pattern.fullmatch(text):
                return
            time.sleep(0.1)
        self.fail(f"the {phase} was not reached: {text!r}")

    def send(self, control, message, wparam=0, lparam=0):
        """Sends a message from another program; (result, milliseconds)."""
        out = harness.inspect("send", harness.TITLE, control, message, wparam, lparam).stdout.split()
        return int(out[0]), int(out[1])

    def post(self, control, message, wparam=0, lparam=0):
        harness.inspect("post", harness.TITLE, control, message, wparam, lparam)

    def enabled(self, control):
        return int(harness.inspect("enabled", harness.TITLE, control).stdout)

    def assert_installation(self, installed):
        if installed:
            release = tree(os.path.join(_releases["new"], "release"))
            actual = tree(self.install, skip=("scrivel.zip", "scrivel.zip.minisig"))
            self.assertEqual(release, {k: v for k, v in actual.items() if k in release}, "the new release")
        else:
            # The package, and what a stopped download keeps of it for a resume, may stay.
            self.assertEqual(self.before, tree(self.install, skip=("scrivel.zip", "scrivel.zip.partial")),
                             "the earlier installation, as it was")
        for name in (JOURNAL, BACKUPS):
            self.assertFalse(os.path.exists(os.path.join(self.install, name)), name)

    def assert_started_once_when_whole(self, installed):
        """scrivel.exe started once, and found every file of the release
        (the new one, or the old one after a stop) with its name and bytes."""
        self.assertEqual([("program", harness.windows_path(self.install), [])], self.starts())
        release = release_files(os.path.join(_releases["new" if installed else "old"], "release"))
        seen = seen_at_start(self.seen)
        self.assertEqual(release, {k: v for k, v in seen.items() if k in release},
                         "scrivel.exe started while the installation was not whole")

    def assert_alive(self, probe):
        samples = probe.samples()
        probe.stop()
        harness.assert_answering(self, samples)


class OtherProgramsClicks(BusyCase):
    IGNORED = "Upgrade ignored: the update is running"
    STOP = "stop requested by the user"
    # (case, phase, button, whether the new release ends up installed, the run's log)
    CASES = (
        ("Upgrade during the download", "download", harness.IDOK, True,
         [IGNORED, "run ended: installed", STARTED, BACKUPS_REMOVED]),
        ("Cancel during the download", "download", harness.IDCANCEL, False, [STOP, STOPPED, STARTED]),
        ("Upgrade during the extraction", "extraction", harness.IDOK, True,
         [IGNORED, "run ended: installed", STARTED, BACKUPS_REMOVED]),
        ("Cancel during the extraction", "extraction", harness.IDCANCEL, False, [STOP, STOPPED, STARTED]),
    )

    def test_a_sent_click_starts_no_second_run_and_nothing_before_the_end(self):
        for name, phase, button, installs, events in self.CASES:
            with self.subTest(case=name):
                self.doCleanups()
                self.setUp()
                app, server = self.upgrade(SLOW_DOWNLOAD if phase == "download" else "normal")
                probe = harness.Probe(self.work)
                self.addCleanup(probe.stop)
                self.wait_for_phase(app, phase)
                result, ms = self.send(button, "BM_CLICK")
                # The handler returns at once: no run of its own on the GUI thread
                # (which would not answer for as long as it ran).
                self.assertLess(ms, HUNG_AFTER_MS, "the click was answered before the window counts as hung")
                self.assertEqual(0, app.wait_exit(300), "the dialog ended")
                self.assertEqual(["/scrivel.zip"], [p for p in server.requests() if p == "/scrivel.zip"],
                                 "one package request")
                self.assert_installation(installs)
                self.assert_started_once_when_whole(installs)
                self.assert_alive(probe)
                self.assertEqual(events, run_events())


class CloseRequests(BusyCase):
    # (case, how it reaches the dialog, message, wParam)
    CASES = (
        ("posted WM_CLOSE", "post", "WM_CLOSE", 0),
        ("posted SC_CLOSE", "post", "WM_SYSCOMMAND", SC_CLOSE),
        ("sent WM_CLOSE", "send", "WM_CLOSE", 0),
    )

    def test_a_close_request_during_a_failing_download_stops_once(self):
        for name, how, message, wparam in self.CASES:
            with self.subTest(case=name):
                self.doCleanups()
                self.setUp()
                app, server = self.upgrade(FAILING_DOWNLOAD)
                watcher = harness.Watcher(self.work)
                self.addCleanup(watcher.stop)
                self.wait_for_phase(app, "download")
                getattr(self, how)(0, message, wparam)
                self.assertEqual(0, app.wait_exit(120), "the dialog ended")
                self.assertNotIn(RETRIEVED_FAILED, watcher.texts(), "the stop went on to Cancel")
                self.assertEqual(["/scrivel.zip"], server.requests())
                self.assert_installation(False)
                self.assert_started_once_when_whole(False)
                self.assertEqual(["stop requested by the user", STOPPED, STARTED], run_events())


class UserStops(BusyCase):
    # (case, phase, what the user does)
    CASES = (
        ("click on Cancel during the extraction", "extraction", "click"),
        ("Esc during the extraction", "extraction", "Escape"),
        ("click on Cancel during a stalled download", "stalled download", "click"),
        ("Esc during a stalled download", "stalled download", "Escape"),
        ("Alt+F4 during the extraction", "extraction", "alt+F4"),
        ("Alt+F4 during a stalled download", "stalled download", "alt+F4"),
    )
    # From the stop to the end of the dialog, rollback and Wine's pace included.
    ENDS_WITHIN_S = 30

    def test_cancel_esc_and_alt_f4_stop_the_work_and_return_to_scrivel(self):
        for name, phase, action in self.CASES:
            with self.subTest(case=name):
                self.doCleanups()
                self.setUp()
                stalled = phase == "stalled download"
                app, server = self.upgrade(STALLED_DOWNLOAD if stalled else "normal")
                cancel = app.rect(harness.IDCANCEL)
                self.wait_for_phase(app, "download" if stalled else "extraction")
                if stalled:
                    time.sleep(1)  # the server has sent what it sends
                stopped = time.time()
                if action == "click":
                    app.click(harness.IDCANCEL, rect=cancel)
                else:
                    app.key(action)
                self.assertEqual(0, app.wait_exit(self.ENDS_WITHIN_S), f"the dialog ended within {self.ENDS_WITHIN_S} s")
                self.assertLess(time.time() - stopped, self.ENDS_WITHIN_S)
                self.assert_installation(False)
                self.assert_started_once_when_whole(False)


class EndOfSession(BusyCase):
    # (case, phase, what WM_QUERYENDSESSION returns)
    QUERIES = (
        ("before the work", None, 1),
        ("during the download", "download", 0),
        ("during the extraction", "extraction", 0),
    )

    def test_the_end_of_the_session_is_refused_while_the_work_runs(self):
        for name, phase, expected in self.QUERIES:
            with self.subTest(case=name):
                self.doCleanups()
                self.setUp()
                if phase is None:
                    app = self.start()
                else:
                    app, _ = self.upgrade(SLOW_DOWNLOAD if phase == "download" else "normal")
                    self.wait_for_phase(app, phase)
                result, _ = self.send(0, "WM_QUERYENDSESSION", 0, 0)
                self.assertEqual(expected, result)
                self.assertTrue(app.is_open(), "a refused query changes nothing")

    def test_the_session_ending_during_the_extraction_waits_for_the_rollback(self):
        app, _ = self.upgrade("normal")
        self.wait_for_phase(app, "extraction")
        self.send(0, "WM_ENDSESSION", 1, 0)
        # Windows may end the process as soon as the message returns.
        self.assert_installation(False)
        self.assertEqual(0, app.wait_exit(60), "the dialog ended")
        self.assertEqual([], self.starts(), "nothing started while the session ends")
        self.assertEqual(["session ending", STOPPED, "the session ends: scrivel.exe not started"], run_events())


class BusyLooks(BusyCase):
    # (checkpoint, whether Upgrade and the path field are enabled, whether Cancel is)
    CHECKPOINTS = (
        ("during the download", 0, 1),
        ("after the download failed", 1, 1),
    )

    def test_upgrade_and_the_path_field_are_disabled_while_the_work_runs(self):
        app, _ = self.upgrade(FAILING_DOWNLOAD)
        for name, upgrade_and_path, cancel in self.CHECKPOINTS:
            with self.subTest(checkpoint=name):
                if name == "during the download":
                    self.wait_for_phase(app, "download")
                    shot = harness.screenshot("busy-dialog-during-download")
                else:
                    self.assertTrue(self.wait_for_status(app, RETRIEVED_FAILED, timeout=120))
                    shot = harness.screenshot("busy-dialog-after-failure")
                self.assertEqual(upgrade_and_path, self.enabled(harness.IDOK), f"Upgrade; see {shot}")
                self.assertEqual(upgrade_and_path, self.enabled(harness.IDC_INSTALL_DIR), f"path field; see {shot}")
                self.assertEqual(cancel, self.enabled(harness.IDCANCEL), f"Cancel; see {shot}")
        if app.focus() == 0:
            # A window of a test that runs beside this one took the activation:
            # a click on the dialog's text gives it back, and with it the
            # dialog's own focus.
            app.click(0, dx=30, dy=45)
        self.assertEqual(harness.IDOK, app.focus(), "the focus back on Upgrade")
        self.assertTrue(app.is_open())
        self.assertEqual([], self.starts(settle=0.5))


if __name__ == "__main__":
    unittest.main()
