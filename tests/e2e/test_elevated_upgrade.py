"""The elevated instance's whole run on the real exe: started as the first
instance starts it (its command line, here from a batch file, since Wine
would quote the directory otherwise), it checks and holds the install
directory, downloads, checks and extracts the release into it with every
folder of its path held open, ends with its exit code, and starts nothing:
the first instance returns the user to Scrivel. Under Wine it runs with the
test's rights; what is shown is that the held directory takes the upgrade."""
import os
import shutil
import subprocess
import unittest

import harness
import test_upgrade

EXIT_INSTALLED = 10
EXIT_REFUSED = 3  # the directory refused


class ElevatedUpgrade(test_upgrade.UpgradeCase):
    def run_elevated(self, directory):
        """The elevated instance's exit code for --elevated-upgrade "directory"."""
        bat = os.path.join(self.work, "elevated.bat")
        with open(bat, "w", newline="\r\n") as f:
            f.write("@echo off\n")
            # Run from a batch file, cmd waits for the program; "start" would drop the quotes.
            f.write(f'"{harness.windows_path(harness.EXE)}" --elevated-upgrade "{harness.windows_path(directory)}"\n')
            f.write("exit /b %ERRORLEVEL%\n")
        return subprocess.run([harness.WINE_RUN, "cmd", "/c", harness.windows_path(bat)], cwd=self.work,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600).returncode

    def test_the_held_directory_takes_the_upgrade_and_nothing_is_started(self):
        harness.make_release(self.served, name="Scrivel 2.0")
        shutil.copy(os.path.join(harness.BUILD, "tests", "bin", "recorder.exe"),
                    os.path.join(self.install, "scrivel.exe"))
        server = harness.Server(self.served, logs=self.work)
        self.addCleanup(server.stop)
        self.assertEqual(EXIT_INSTALLED, self.run_elevated(self.install))
        release = os.path.join(self.served, "release")
        for dirpath, _, filenames in os.walk(release):
            for name in filenames:
                rel = os.path.relpath(os.path.join(dirpath, name), release)
                with open(os.path.join(release, rel), "rb") as a, open(os.path.join(self.install, rel), "rb") as b:
                    self.assertTrue(a.read() == b.read(), rel)
        self.assertEqual([], self.starts(settle=1.0), "the elevated instance starts nothing")

    def test_a_directory_without_scrivel_is_refused_untouched(self):
        harness.make_release(self.served, name="Scrivel 2.0")
        server = harness.Server(self.served, logs=self.work)
        self.addCleanup(server.stop)
        with open(os.path.join(self.install, "notes.txt"), "w") as f:
            f.write("the user's")
        self.assertEqual(EXIT_REFUSED, self.run_elevated(self.install))
        self.assertEqual(["notes.txt"], os.listdir(self.install))
        self.assertEqual([], server.requests(), "nothing downloaded")


if __name__ == "__main__":
    unittest.main()
