"""Drives the real ScrivelInstaller.exe under Wine on the X display: starts
it, finds its controls, clicks them with real pointer input, reads texts and
takes screenshots."""
import os
import shutil
import subprocess
import tempfile
import time

BUILD = os.environ["SCRIVEL_BINARY_DIR"]
SOURCE = os.environ["SCRIVEL_SOURCE_DIR"]
WINE_RUN = os.path.join(BUILD, "wine-run")
EXE = os.path.join(BUILD, "ScrivelInstaller.exe")
INSPECT = os.path.join(BUILD, "tests", "bin", "wininspect.exe")
SCREENSHOTS = os.path.join(BUILD, "screenshots")
TITLE = "ScrivelInstaller"

IDOK, IDCANCEL, IDC_STATUS, IDC_INSTALL_DIR, IDC_OPEN_MANUAL = 1, 2, 1000, 1002, 1010


def windows_path(path):
    """The Windows name of a Linux path (drive Z: is the Linux root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(*args, timeout=60, check=True):
    out = subprocess.run([WINE_RUN, *args], capture_output=True, text=True, timeout=timeout)
    if check and out.returncode != 0:
        raise RuntimeError(f"{args}: exit {out.returncode}: {out.stderr}")
    return out


def inspect(*args, timeout=60, check=True):
    return wine(INSPECT, *[str(a) for a in args], timeout=timeout, check=check)


def screenshot(name):
    os.makedirs(SCREENSHOTS, exist_ok=True)
    path = os.path.join(SCREENSHOTS, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True, timeout=30)
    return path


class Installer:
    """One run of the updater, started in a working directory of the test's."""

    def __init__(self, cwd):
        self.cwd = cwd
        self.proc = subprocess.Popen([WINE_RUN, EXE], cwd=cwd,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if inspect("wait", TITLE, 60000, check=False).returncode != 0:
            self.kill()
            raise RuntimeError("the update dialog did not appear")

    def rect(self, control_id):
        left, top, right, bottom = map(int, inspect("rect", TITLE, control_id).stdout.split())
        return left, top, right, bottom

    def click(self, control_id, dx=None, dy=None):
        left, top, right, bottom = self.rect(control_id)
        x = left + (dx if dx is not None else (right - left) // 2)
        y = top + (dy if dy is not None else (bottom - top) // 2)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True, timeout=30)

    def key(self, name):
        subprocess.run(["xdotool", "key", name], check=True, timeout=30)

    def text(self, control_id):
        return inspect("text", TITLE, control_id).stdout.rstrip("\r\n")

    def check_state(self, control_id):
        return int(inspect("check", TITLE, control_id).stdout)

    def focus(self):
        return int(inspect("focus", TITLE).stdout)

    def is_open(self):
        return self.proc.poll() is None and inspect("wait", TITLE, 0, check=False).returncode == 0

    def wait_exit(self, timeout=60):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def temp_dir(test, prefix="scrivel-e2e-"):
    """A fresh folder below the build folder, removed after the test."""
    d = tempfile.mkdtemp(prefix=prefix, dir=os.path.join(BUILD, "tests"))
    test.addCleanup(shutil.rmtree, d, True)
    return d
