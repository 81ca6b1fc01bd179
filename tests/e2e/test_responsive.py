"""The dialog while it works, on slow, stalled and large downloads: it keeps
answering the system and painting itself, its byte count follows what the
server has sent, and input given meanwhile, other than a stop, has no effect."""
import os
import re
import time
import unittest

import harness
import test_upgrade

RETRIEVED_FAILED = test_upgrade.RETRIEVED_FAILED
BYTES_TEXT = re.compile(r"unzipping scrivel\.zip \((\d+)([KM])B\) into chosen directory\.\.\.")
PERCENT_TEXT = re.compile(r"unzipping scrivel\.zip \((\d+)%\) into chosen directory\.\.\.")


class Case:
    def __init__(self, name, mode, payload_mb, installs, many=0):
        self.name, self.mode, self.payload_mb, self.installs, self.many = name, mode, payload_mb, installs, many

    def __repr__(self):
        return self.name


CASES = (
    # 1 KiB every 100 ms (about 10 KiB/s) for the first 100 KiB, then the rest at once.
    Case("trickled download", "trickle:1024:100:102400", 0, True),
    # 20 KiB, then nothing: the receive time-out (30 s) ends the first try,
    # and the tries after it end once nothing new has come for 55 s.
    Case("stalled download", "stall:20480", 0, False),
    # 48 MiB that do not compress, and 1,500 small files: the check and the
    # extraction take seconds.
    Case("large package", "normal", 48, True, many=1500),
)


class WhileItWorks(test_upgrade.UpgradeCase):
    def run_case(self, case):
        harness.make_release(self.served, payload_mb=case.payload_mb, many=case.many)
        server = harness.Server(self.served, case.mode, logs=self.work)
        self.addCleanup(server.stop)
        app = self.start()
        # Often enough to catch the check of the whole package, which takes
        # a few tenths of a second only.
        probe = harness.Probe(self.work, interval_ms=50)
        self.addCleanup(probe.stop)
        time.sleep(1)
        clicked = time.time()
        app.click(harness.IDOK)
        if case.installs:
            self.assertEqual(0, app.wait_exit(300), "upgrade ended")
        else:
            self.assertTrue(self.wait_for_status(app, RETRIEVED_FAILED, timeout=120), app.text(harness.IDC_STATUS))
            time.sleep(1)
        ended = time.time()
        samples = [s for s in probe.samples() if clicked <= s[0] <= ended]
        probe.stop()
        self.clicked = clicked
        return server, samples, ended - clicked

    def check_alive(self, samples, seconds):
        # Sampled all along, if not as often as asked on a busy machine.
        self.assertGreaterEqual(len(samples), seconds / harness.HUNG_AFTER_S, "samples all along the run")
        harness.assert_answering(self, samples, start=self.clicked)

    def check_count_follows_sent_bytes(self, server, samples):
        sent = server.sent()
        self.assertTrue(sent, "the server logged what it sent")
        compared = set()
        for when, _, _, _, text in samples:
            m = BYTES_TEXT.fullmatch(text)
            if not m or m.group(2) != "K" or when > sent[-1][0]:
                continue
            shown = int(m.group(1)) * 1024
            # What the server had sent a quarter of a second before the sample.
            before = max([total for t, total in sent if t <= when - 0.25] or [0])
            self.assertGreaterEqual(shown, before - 2048, f"{text!r} while {before} bytes had been sent")
            compared.add(shown)
        self.assertGreater(len(compared), 20, "the count moved on during the trickle")

    def test_the_dialog_answers_and_counts_while_it_works(self):
        for case in CASES:
            with self.subTest(case=case.name):
                self.doCleanups()
                self.setUp()
                server, samples, seconds = self.run_case(case)
                self.check_alive(samples, seconds)
                texts = [s[4] for s in samples]
                if case.mode.startswith("trickle"):
                    self.check_count_follows_sent_bytes(server, samples)
                if case.mode.startswith("stall"):
                    self.assertGreater(seconds, 25, "waited for the receive time-out")
                    self.assertLess(seconds, 65, "gave up within 65 s of the last byte")
                    self.assertEqual(RETRIEVED_FAILED, texts[-1])
                if case.payload_mb:
                    # The check of the whole package lies between the click and
                    # the extraction: sampled from the click to after it, the
                    # dialog answered through it (no gap of HUNG_AFTER_S).
                    # Catching its few tenths of a second in a sample is luck.
                    self.assertTrue(any(PERCENT_TEXT.fullmatch(t) for t in texts), texts[-5:])
                if case.installs:
                    self.assertEqual(["program"], [s[0] for s in self.starts()])


class InputWhileItWorks(test_upgrade.UpgradeCase):
    def test_clicks_and_keys_during_the_download_have_no_effect(self):
        harness.make_release(self.served, payload_mb=1)
        # About 10 KiB/s, and the connection reset after 200 KiB, on every
        # try: the download fails after its three retries.
        server = harness.Server(self.served, "tricklecut:1024:100:204800", logs=self.work)
        self.addCleanup(server.stop)
        app = self.start()
        rects = {c: app.rect(c) for c in (harness.IDOK, harness.IDCANCEL, harness.IDC_INSTALL_DIR,
                                           harness.IDC_OPEN_MANUAL)}
        browse = rects[harness.IDC_INSTALL_DIR]
        app.click(harness.IDOK, rect=rects[harness.IDOK])
        deadline = time.time() + 30
        while not BYTES_TEXT.fullmatch(app.text(harness.IDC_STATUS)) and time.time() < deadline:
            time.sleep(0.2)
        self.assertRegex(app.text(harness.IDC_STATUS), BYTES_TEXT, "the download is under way")
        app.click(harness.IDOK, rect=rects[harness.IDOK])
        app.click(harness.IDC_INSTALL_DIR, dx=browse[2] - browse[0] - 6, rect=browse)  # the browse button
        app.click(harness.IDC_OPEN_MANUAL, dx=6, rect=rects[harness.IDC_OPEN_MANUAL])
        app.key("Return")
        # Cancel and Esc stop the work (test_busy_dialog.py).
        self.assertRegex(app.text(harness.IDC_STATUS), BYTES_TEXT, "all of it given while the download ran")
        self.assertTrue(self.wait_for_status(app, RETRIEVED_FAILED, timeout=150), app.text(harness.IDC_STATUS))
        time.sleep(3)  # whatever was still queued would have acted by now
        self.assertTrue(app.is_open(), "the dialog is still open")
        self.assertEqual(RETRIEVED_FAILED, app.text(harness.IDC_STATUS))
        self.assertEqual(0, app.check_state(harness.IDC_OPEN_MANUAL), "the check box was not ticked")
        self.assertEqual([harness.TITLE], [t.strip() for t in harness.inspect("tops", harness.TITLE).stdout.splitlines()],
                         "no folder dialog opened")
        self.assertEqual(["/scrivel.zip"] * 4, server.requests(), "one download, tried four times")
        self.assertEqual([], self.starts(settle=0.5))


class RepaintWhileItWorks(test_upgrade.UpgradeCase):
    def settled(self, controls, timeout=30):
        """The controls' pixels once two looks a quarter second apart agree:
        the disabled button and the focus's move are painted by then."""
        deadline = time.monotonic() + timeout
        last = [harness.screen_pixels(r) for r in controls]
        while time.monotonic() < deadline:
            time.sleep(0.25)
            now = [harness.screen_pixels(r) for r in controls]
            if now == last:
                return now
            last = now
        self.fail("the dialog's controls kept changing")

    def test_uncovered_dialog_shows_its_controls(self):
        harness.make_release(self.served, payload_mb=1)  # about 100 s at 10 KiB/s
        server = harness.Server(self.served, "trickle:1024:100", logs=self.work)
        self.addCleanup(server.stop)
        app = self.start()
        controls = [app.rect(c) for c in (harness.IDOK, harness.IDCANCEL, harness.IDC_INSTALL_DIR,
                                          harness.IDC_OPEN_MANUAL)]
        app.click(harness.IDOK)
        deadline = time.time() + 60
        while not BYTES_TEXT.fullmatch(app.text(harness.IDC_STATUS)) and time.time() < deadline:
            time.sleep(0.25)
        self.assertRegex(app.text(harness.IDC_STATUS), BYTES_TEXT, "the download is under way")
        before = self.settled(controls)
        cover = harness.wine(os.path.join(harness.BUILD, "tests", "bin", "coverwnd.exe"), harness.TITLE, "1500")
        self.assertIn("uncovered", cover.stdout)
        # The repaint and the focus's return after the cover goes come as
        # messages, later on a loaded machine: look until they have come.
        deadline = time.monotonic() + 30
        after = [harness.screen_pixels(r) for r in controls]
        while after != before and time.monotonic() < deadline:
            time.sleep(0.25)
            after = [harness.screen_pixels(r) for r in controls]
        self.assertTrue(BYTES_TEXT.fullmatch(app.text(harness.IDC_STATUS)), "still downloading")
        shot = harness.screenshot("dialog-uncovered-while-downloading")
        for rect, old, new in zip(controls, before, after):
            self.assertNotIn(b"\xff\x00\xff", [new[i:i + 3] for i in range(0, len(new), 3)],
                             f"the cover is still shown over {rect}; see {shot}")
            self.assertEqual(old, new, f"the control at {rect} looks other than before it was covered; see {shot}")


if __name__ == "__main__":
    unittest.main()
