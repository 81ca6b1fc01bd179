"""The run's Wine desktop outlives the tests that use it.

Wine closes the desktop, and ends its explorer.exe, about a second after the
last program that used it ends. The next program that needs it starts a new
explorer.exe, which inherits that program's stdout and stderr: run by CTest,
the program's output then ends only when that explorer.exe ends, while the
other tests keep it busy, and a test that passed is timed out. The runner
(scripts/test) keeps a program on the desktop for the whole run, off any pipe.
"""
import os
import subprocess
import time
import unittest

from harness import BUILD, WINE_RUN

INSPECT = os.path.join(BUILD, "tests", "bin", "wininspect.exe")


def desktop_processes():
    """Pids of the explorer.exe processes of this build's prefix."""
    prefix = os.environ.get("WINEPREFIX", os.path.join(BUILD, "wineprefix")).encode()
    pids = set()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmd = f.read()
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if b"explorer.exe" in cmd and b"WINEPREFIX=" + prefix in env:
            pids.add(int(pid))
    return pids


class RunDesktopTest(unittest.TestCase):
    def test_desktop_stays_when_no_program_uses_it(self):
        subprocess.run([WINE_RUN, INSPECT, "gone", "no such window", "0"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        before = desktop_processes()
        self.assertTrue(before, "no explorer.exe right after a program used the desktop")
        time.sleep(3)
        self.assertEqual(desktop_processes(), before)

    def test_output_ends_when_the_program_ends(self):
        # A program on a pipe, and a longer one beside it that keeps Wine's
        # desktop busy: the first one's output must end with the first one.
        piped = subprocess.Popen([WINE_RUN, INSPECT, "stay", "1000"], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        beside = subprocess.Popen([WINE_RUN, INSPECT, "stay", "20000"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            piped.communicate(timeout=60)  # reads to the end of the output
            self.assertIsNone(beside.poll(), "the output ended only when the program beside it ended")
        finally:
            beside.kill()
            beside.wait()
            piped.kill()
            piped.wait()


if __name__ == "__main__":
    unittest.main()
