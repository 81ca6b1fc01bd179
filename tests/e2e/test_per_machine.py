"""A per-machine install directory, refused for real. Wine runs as an
unprivileged Linux user (nobody) with a prefix of its own, over an install
directory that root owns, so the updater's probe gets Windows' real "access
denied" and the real exe, with no switch for tests, starts its second
instance with the "runas" verb.

What this run can show: the refusal found before any change, the second
instance started with the install directory on its command line, its run
in that directory and its end, the first instance acting on that end on the
real window, and nothing written or started meanwhile. What it cannot show:
Wine has no UAC, so "runas" starts the second instance with the same rights,
and its download fails ("not retrieved": no server is started here, and the
package file could not be written anyway); a run that installs with more
rights, and the prompt itself, are shown only by the tests that patch the
imports (tests/ui)."""
import glob
import os
import pwd
import re
import shutil
import subprocess
import time
import unittest

import harness

RETRIEVED_FAILED = "ZIP file could not be retrieved"


def skip_reason():
    if os.geteuid() != 0:
        return "running Wine as another user needs root"
    if not shutil.which("setpriv"):
        return "setpriv (util-linux) is missing"
    try:
        pwd.getpwnam("nobody")
    except KeyError:
        return "there is no user 'nobody'"
    return None


class PerMachineTest(unittest.TestCase):
    def setUp(self):
        reason = skip_reason()
        if reason:
            print(f"skipped: {reason}", flush=True)
            self.skipTest(reason)
        user = pwd.getpwnam("nobody")
        self.uid, self.gid = user.pw_uid, user.pw_gid
        # nobody's home and prefix, kept between runs (a new prefix takes a while).
        self.home = os.path.join(harness.BUILD, "tests", "nobody-home")
        os.makedirs(self.home, exist_ok=True)
        os.chown(self.home, self.uid, self.gid)
        self.prefix = os.path.join(self.home, "wineprefix")

        self.work = harness.temp_dir(self, "scrivel-permachine-")
        os.chmod(self.work, 0o755)
        self.install = os.path.join(self.work, "Program Files", "Scrivel")
        os.makedirs(self.install)
        os.chmod(os.path.dirname(self.install), 0o755)
        os.chmod(self.install, 0o755)  # root's: nobody may read it, not write it
        shutil.copy(os.path.join(harness.BUILD, "tests", "bin", "recorder.exe"),
                    os.path.join(self.install, "scrivel.exe"))
        self.out = os.path.join(self.work, "nobody-out")
        os.makedirs(self.out)
        os.chown(self.out, self.uid, self.gid)
        self.starts_log = os.path.join(self.out, "starts.log")
        self.addCleanup(self.stop_wineserver)

        ready = self.run_as_nobody("cmd", "/c", "exit", timeout=300)
        if ready.returncode != 0:
            reason = f"Wine does not run as nobody here (exit {ready.returncode})"
            print(f"skipped: {reason}", flush=True)
            self.skipTest(reason)

    def command(self, *args):
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups",
                "env", f"HOME={self.home}", "USER=nobody", "LOGNAME=nobody",
                f"SCRIVEL_WINEPREFIX={self.prefix}",
                f"SCRIVEL_RECORDER_LOG={harness.windows_path(self.starts_log)}",
                harness.WINE_RUN, *args]

    def run_as_nobody(self, *args, timeout=120):
        with open(os.devnull, "wb") as null:
            proc = subprocess.run(self.command(*args), stdout=null, stderr=null, timeout=timeout)
        return proc

    def inspect(self, *args):
        with open(os.path.join(self.out, "inspect.txt"), "w+b") as out:
            proc = subprocess.run(self.command(harness.INSPECT, *[str(a) for a in args]), stdout=out,
                                  stderr=subprocess.DEVNULL, timeout=180)
            out.seek(0)
            return proc.returncode, out.read().decode("latin-1").rstrip("\r\n")

    def click(self, control_id):
        code, rect = self.inspect("rect", harness.TITLE, control_id)
        self.assertEqual(0, code, "the control's rectangle")
        left, top, right, bottom = map(int, rect.split())
        subprocess.run(["xdotool", "mousemove", "--sync", str((left + right) // 2), str((top + bottom) // 2),
                        "click", "1"], check=True, timeout=30)

    def stop_wineserver(self):
        subprocess.run(["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups",
                        "env", f"HOME={self.home}", f"WINEPREFIX={self.prefix}", "wineserver", "-k"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def log_text(self):
        text = ""
        for path in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "Temp", "ScrivelInstaller.log")):
            with open(path, encoding="latin-1") as f:
                text += f.read()
        return text

    def wait_for_log(self, pattern, since, timeout=180):
        deadline = time.time() + timeout
        while time.time() < deadline:
            m = re.search(pattern, self.log_text()[since:])
            if m:
                return m
            time.sleep(0.5)
        self.fail(f"no log line like {pattern!r}:\n{self.log_text()[since:]}")

    def test_a_refused_directory_is_updated_by_a_second_instance(self):
        since = len(self.log_text())
        app = subprocess.Popen(self.command(harness.EXE), cwd=self.install,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: app.poll() is None and (app.kill(), app.wait()))
        code, _ = self.inspect("wait", harness.TITLE, 120000)
        self.assertEqual(0, code, "the update dialog appears")
        windows_install = harness.windows_path(self.install)

        self.click(harness.IDOK)
        self.wait_for_log(r"refuses this user's writes \(access denied\)", since)
        started = self.wait_for_log(r"\[(\d+)\] elevated instance started: (.*)", since)
        first_pid = started.group(1)
        # The pipe that takes the second instance's log lines: it writes no file by name in TEMP.
        self.assertRegex(started.group(2), "^" + re.escape(f'--elevated-upgrade "{windows_install}"')
                         + r" --log-pipe \d+-\d+$")
        ended = self.wait_for_log(r"elevated instance ended with exit code (\d+)", since)
        self.assertEqual("11", ended.group(1), "not retrieved: Wine gave the second instance no more rights")

        # The second instance: another process, the same directory, its own run and end.
        log = self.log_text()[since:]
        headers = re.findall(r"\[(\d+)\] install directory: (.*)", log)
        second = [pid for pid, directory in headers if pid != first_pid and directory.strip() == windows_install]
        self.assertEqual(1, len(second), log)
        self.assertRegex(log, rf"\[{second[0]}\] run ended: the package was not retrieved")
        self.assertNotRegex(log, rf"\[{second[0]}\] scrivel.exe")

        # The first instance shows again, with the failure, and stays open.
        code, status = self.inspect("text", harness.TITLE, harness.IDC_STATUS)
        self.assertEqual((0, RETRIEVED_FAILED), (code, status))
        harness.screenshot("per-machine-not-retrieved")
        self.assertEqual(["scrivel.exe"], os.listdir(self.install), "nothing written in the install directory")
        self.assertFalse(os.path.exists(self.starts_log), "nothing started")

        # Cancel returns the user to Scrivel, started by the first instance.
        self.click(harness.IDCANCEL)
        self.assertEqual(0, app.wait(timeout=60))
        deadline = time.time() + 30
        while not os.path.exists(self.starts_log) and time.time() < deadline:
            time.sleep(0.5)
        with open(self.starts_log, encoding="latin-1") as f:
            starts = f.read().splitlines()
        self.assertEqual(1, len(starts), starts)
        self.assertIn(f"cwd={windows_install}", starts[0])


if __name__ == "__main__":
    unittest.main()
