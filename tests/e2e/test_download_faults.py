"""Download faults end to end: the real exe resumes a cut download by itself,
fails a missing package with the reason in its log, and goes through the
proxy set in the system's Internet Settings."""
import os
import subprocess
import sys
import time
import unittest

import harness
import test_upgrade

RETRIEVED_FAILED = test_upgrade.RETRIEVED_FAILED
INTERNET_SETTINGS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"


def update_log_path():
    """%TEMP%\\ScrivelInstaller.log as the prefix's programs see it, as a Linux path."""
    temp = harness.wine("cmd", "/c", "echo %TEMP%").stdout.strip()
    if len(temp) < 3 or temp[0].upper() != "C" or temp[1:3] != ":\\":
        raise RuntimeError(f"unexpected %TEMP%: {temp!r}")
    return os.path.join(harness.BUILD, "wineprefix", "drive_c", *temp[3:].split("\\"), "ScrivelInstaller.log")


class DownloadFaultCase(test_upgrade.UpgradeCase):
    def setUp(self):
        super().setUp()
        self.log_path = update_log_path()
        self.log_start = os.path.getsize(self.log_path) if os.path.exists(self.log_path) else 0

    def update_log(self):
        """What the updater logged since this case began."""
        if not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, "rb") as f:
            f.seek(self.log_start)
            return f.read().decode("latin-1")

    def serve_faults(self, faults):
        server = harness.Server(self.served, logs=self.work, faults=faults)
        self.addCleanup(server.stop)
        return server

    def package_exchanges(self, server):
        return [e for e in server.exchanges() if e[0] == "/scrivel.zip"]


class ResumesByItself(DownloadFaultCase):
    def test_cut_at_ninety_percent_resumes_and_installs(self):
        harness.make_release(self.served, payload_mb=1)
        size = os.path.getsize(os.path.join(self.served, "scrivel.zip"))
        cut = size * 9 // 10
        server = self.serve_faults(f"cut=1:{cut}")
        app = self.start()
        app.click(harness.IDOK)
        self.assertEqual(0, app.wait_exit(180), "installed and ended")

        test_upgrade.UpgradeSucceeds.check_release_installed(self, self.install, os.path.join(self.served, "release"))
        exchanges = self.package_exchanges(server)
        self.assertEqual([(200, cut, "-", "-"), (206, size - cut, f"bytes={cut}-", '"scrivel-0"')],
                         [(e[1], e[2], e[3], e[4]) for e in exchanges], "one resume, for the rest only")
        self.assertEqual(size, sum(e[2] for e in exchanges), "the package crossed the wire once")
        self.assertIn("/scrivel.zip.minisig", [e[0] for e in server.exchanges()])
        self.assertEqual({"no-cache"}, {e[5] for e in server.exchanges()}, "no copy from a cache")
        self.assertNotIn("scrivel.zip.partial", os.listdir(self.install), "the side file went with the success")
        log = self.update_log()
        self.assertIn("retry 1 of 3", log)
        self.assertIn(f"resuming at byte {cut} of {size}", log)


class FailsWithAReason(DownloadFaultCase):
    def test_missing_package_is_not_retried_and_is_logged(self):
        harness.make_release(self.served)
        server = self.serve_faults("status=9:404")
        app = self.start()
        app.click(harness.IDOK)
        self.assertTrue(self.wait_for_status(app, RETRIEVED_FAILED, timeout=60), app.text(harness.IDC_STATUS))
        self.assertTrue(app.is_open())
        self.assertEqual(1, len(self.package_exchanges(server)), "a 404 is not tried again")
        self.assertEqual([], os.listdir(self.install), "the error page is not stored")
        log = self.update_log()
        self.assertIn("GET http://127.0.0.1:", log)
        self.assertIn("HTTP 404", log)
        self.assertIn("download failed: HTTP 404", log)
        app.click(harness.IDCANCEL)
        app.wait_exit(60)


class ThroughTheSystemProxy(DownloadFaultCase):
    def use_proxy(self, deny=False):
        """Our loopback proxy, set as the system's for this case only."""
        log = os.path.join(self.work, "proxy.log")
        proc = subprocess.Popen(
            [sys.executable, os.path.join(harness.SOURCE, "tests", "support", "forward_proxy.py"),
             "--port", "0", "--log", log, "--lifetime", "600"] + (["--deny"] if deny else []),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(self.stop_process, proc)
        port = proc.stdout.readline().strip()
        self.assertTrue(port.isdigit(), "the proxy started")
        self.addCleanup(self.clear_proxy_settings)
        harness.wine("reg", "add", INTERNET_SETTINGS, "/v", "ProxyServer", "/t", "REG_SZ",
                     "/d", f"127.0.0.1:{port}", "/f")
        harness.wine("reg", "add", INTERNET_SETTINGS, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "1", "/f")
        return log

    @staticmethod
    def stop_process(proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        proc.stdout.close()

    @staticmethod
    def clear_proxy_settings():
        for name in ("ProxyEnable", "ProxyServer"):
            harness.wine("reg", "delete", INTERNET_SETTINGS, "/v", name, "/f", check=False)

    @staticmethod
    def proxied(log):
        if not os.path.exists(log):
            return []
        with open(log, encoding="latin-1") as f:
            return [line.rstrip("\n") for line in f]

    def test_package_and_signature_go_through_the_proxy(self):
        harness.make_release(self.served)
        server = self.serve_faults("ranges=honour")
        log = self.use_proxy()
        app = self.start()
        app.click(harness.IDOK)
        self.assertEqual(0, app.wait_exit(180), "installed and ended")
        url = harness.package_url()
        # The proxy is the whole prefix's: tests beside this one may send it
        # requests for their own servers.
        proxied = [line for line in self.proxied(log) if line.startswith(f"GET {url}")]
        self.assertIn(f"GET {url}", proxied)
        self.assertIn(f"GET {url}.minisig", proxied)
        self.assertEqual(len(proxied), len(server.exchanges()), "every request the server saw came through the proxy")

    def test_proxy_asking_for_credentials_fails_at_once(self):
        harness.make_release(self.served)
        server = self.serve_faults("ranges=honour")
        log = self.use_proxy(deny=True)
        app = self.start()
        clicked = time.time()
        app.click(harness.IDOK)
        self.assertTrue(self.wait_for_status(app, RETRIEVED_FAILED, timeout=30), app.text(harness.IDC_STATUS))
        self.assertLess(time.time() - clicked, 30, "no tries again, no waits for time-outs")
        self.assertEqual([f"GET {harness.package_url()}"], self.proxied(log))
        self.assertEqual([], server.exchanges(), "nothing reached the server")
        self.assertIn("HTTP 407", self.update_log())
        app.click(harness.IDCANCEL)
        app.wait_exit(60)


if __name__ == "__main__":
    unittest.main()
