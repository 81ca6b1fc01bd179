"""Drives the real ScrivelInstaller.exe under Wine on the X display: starts
it, finds its controls, clicks them with real pointer input, reads texts and
takes screenshots."""
import os
import sys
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
    # Output goes through files, not pipes: a Wine process may start the
    # wineserver or other background processes that inherit its handles and
    # would keep a pipe open long after the program itself has ended.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.run([WINE_RUN, *args], stdout=out, stderr=err, timeout=timeout)
        out.seek(0)
        err.seek(0)
        result = subprocess.CompletedProcess(proc.args, proc.returncode,
                                             out.read().decode("latin-1"), err.read().decode("latin-1"))
    if check and result.returncode != 0:
        raise RuntimeError(f"{args}: exit {result.returncode}: {result.stderr}")
    return result


def inspect(*args, timeout=None, check=True):
    # "wait" and "gone" take their own limit in milliseconds; allow for Wine's start on top.
    if timeout is None:
        timeout = 120 + (int(args[2]) // 1000 if args[0] in ("wait", "gone") else 0)
    return wine(INSPECT, *[str(a) for a in args], timeout=timeout, check=check)


def screenshot(name):
    os.makedirs(SCREENSHOTS, exist_ok=True)
    path = os.path.join(SCREENSHOTS, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True, timeout=30)
    return path


class Installer:
    """One run of the updater, started in a working directory of the test's."""

    def __init__(self, cwd, exe=None):
        self.cwd = cwd
        # A dialog of an earlier run that is still closing would be found instead.
        if inspect("gone", TITLE, 30000, check=False).returncode != 0:
            raise RuntimeError("an earlier update dialog is still open")
        self.proc = subprocess.Popen([WINE_RUN, exe or EXE], cwd=cwd,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            appeared = inspect("wait", TITLE, 120000, check=False).returncode == 0
        except BaseException:
            self.kill()
            raise
        if not appeared:
            self.kill()
            raise RuntimeError("the update dialog did not appear")

    def rect(self, control_id):
        left, top, right, bottom = map(int, inspect("rect", TITLE, control_id).stdout.split())
        return left, top, right, bottom

    def click(self, control_id, dx=None, dy=None, rect=None):
        """A real click on a control; rect: its screen rectangle when already known."""
        left, top, right, bottom = rect or self.rect(control_id)
        x = left + (dx if dx is not None else (right - left) // 2)
        y = top + (dy if dy is not None else (bottom - top) // 2)
        # --sync waits for the pointer to move: it must not be asked to where it already is.
        here = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True,
                              check=True, timeout=30).stdout
        sync = [] if f"X={x}\nY={y}\n" in here else ["--sync"]
        subprocess.run(["xdotool", "mousemove", *sync, str(x), str(y), "click", "1"], check=True, timeout=30)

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


def package_url():
    """The package URL compiled into the exe."""
    with open(os.path.join(BUILD, "generated", "ScrivelConfig.h")) as f:
        for line in f:
            if line.startswith("#define SCRIVEL_PACKAGE_URL"):
                return line.split('"')[1]
    raise RuntimeError("no package URL in ScrivelConfig.h")


class Server:
    """Our loopback HTTP server on the port of the compiled-in URL."""

    def __init__(self, folder, mode="normal", logs=None, faults=None, rate=0):
        """logs: a folder for the server's request, sent and exchange logs.
        faults: the resumable-download faults of every answer (http_server.py --faults).
        rate: bytes per second of the server's one link (http_server.py --rate); 0 for no limit."""
        from urllib.parse import urlsplit
        port = urlsplit(package_url()).port or 80
        extra = ["--faults", faults] if faults else []
        if rate:
            extra += ["--rate", str(rate)]
        self.request_log = self.sent_log = self.exchange_log = None
        if logs:
            self.request_log = os.path.join(logs, "requests.log")
            self.sent_log = os.path.join(logs, "sent.log")
            self.exchange_log = os.path.join(logs, "exchanges.log")
            extra += ["--request-log", self.request_log, "--sent-log", self.sent_log,
                      "--exchange-log", self.exchange_log]
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(SOURCE, "tests", "support", "http_server.py"),
             "--port", str(port), "--dir", folder, "--mode", mode, "--lifetime", "600"] + extra,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.isdigit():
            self.stop()
            raise RuntimeError(f"the test server did not start on port {port}")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()

    def requests(self):
        """The paths asked for, in order."""
        return [line.split(" ", 1)[1].rstrip("\n") for line in _lines(self.request_log)]

    def exchanges(self):
        """(path, status, body bytes, Range, If-Range, Cache-Control) of each
        answer with faults, in order; "-" for a header not sent."""
        out = []
        for line in _lines(self.exchange_log):
            path, status, sent, rng, if_range, cache = line.rstrip("\n").split("\t")
            out.append((path, int(status), int(sent), rng, if_range, cache))
        return out

    def sent(self):
        """(unix seconds, bytes of the body sent so far) after each trickled piece."""
        out = []
        for line in _lines(self.sent_log):
            ms, total, _ = line.split(" ", 2)
            out.append((int(ms) / 1000.0, int(total)))
        return out


def _lines(path):
    if not path or not os.path.exists(path):
        return []
    with open(path, encoding="latin-1") as f:
        return f.readlines()


def make_release(out_dir, secret_key=None, empty=False, name="Scrivel 2.0", trusted_comment=None,
                 payload_mb=0, many=0, include=()):
    key = secret_key or os.path.join(BUILD, "demo-key", "minisign.key")
    cmd = [sys.executable, os.path.join(SOURCE, "tests", "support", "make_release.py"), out_dir,
           "--program", os.path.join(BUILD, "tests", "bin", "recorder.exe"),
           "--secret-key", key, "--name", name]
    if empty:
        cmd.append("--empty")
    if trusted_comment is not None:
        cmd += ["--trusted-comment", trusted_comment]
    if payload_mb:
        cmd += ["--payload-mb", str(payload_mb)]
    if many:
        cmd += ["--many", str(many)]
    for path in include:
        cmd += ["--include", path]
    subprocess.run(cmd, check=True, timeout=300)


def other_key_pair(folder):
    pub, sec = os.path.join(folder, "other.pub"), os.path.join(folder, "other.key")
    subprocess.run(["minisign", "-G", "-W", "-f", "-p", pub, "-s", sec], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return sec


class Probe:
    """Samples the dialog from another process every interval_ms while it is
    open: whether it answers a sent message within 1 s, whether the system
    counts it as hung, and the status line's text."""

    def __init__(self, folder, interval_ms=250):
        self.path = os.path.join(folder, "probe.log")
        self.proc = subprocess.Popen([WINE_RUN, INSPECT, "probe", TITLE, str(IDC_STATUS), windows_path(self.path),
                                      str(interval_ms)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def samples(self):
        """(unix seconds, answered, wait ms, hung, text) so far."""
        out = []
        for line in _lines(self.path):
            if not line.endswith("\n"):
                break  # the line being written
            ms, answered, wait, hung, text = (line.rstrip("\r\n").split(" ", 4) + [""])[:5]
            out.append((int(ms) / 1000.0, answered == "1", int(wait), hung == "1", text))
        return out

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


# What Windows allows a GUI thread before it counts it as hung and ghosts its
# window "(Not Responding)" (IsHungAppWindow).
HUNG_AFTER_S = 5.0


def assert_answering(test, samples, start=None, end=None):
    """The dialog kept answering from start to end (unix seconds; by default
    its first and last samples), judged as
    the system judges it: never counted as hung, and never a gap as long as
    HUNG_AFTER_S without an answer. One sample that took more than a second
    on a busy machine is no fault."""
    test.assertTrue(samples, "the dialog was sampled")
    last = samples[0][0] if start is None else start
    for i, (when, answered, wait_ms, hung, text) in enumerate(samples):
        around = [(round(s[0] - when, 2),) + s[1:4] for s in samples[max(0, i - 3):i + 3]]
        test.assertFalse(hung, f"counted as hung at {text!r}; samples around: {around}")
        if answered:
            # The answer came when the sample was written, wait_ms after it was asked for.
            test.assertLess(when - last, HUNG_AFTER_S, f"no answer for {when - last:.1f} s before {text!r}; "
                            f"samples around: {around}")
            last = when
    end = samples[-1][0] if end is None else end
    test.assertLess(end - last, HUNG_AFTER_S + 1.5, f"no answer in the last {end - last:.1f} s")


def screen_pixels(rect):
    """The X screen's RGB bytes inside rect (left, top, right, bottom), row by row."""
    left, top, right, bottom = rect
    geometry = f"{right - left}x{bottom - top}+{left}+{top}"
    return subprocess.run(["import", "-window", "root", "-crop", geometry, "rgb:-"],
                          check=True, timeout=30, capture_output=True).stdout


class Watcher:
    """Follows the status line from another process while the updater is busy."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "status.log")
        self.proc = subprocess.Popen([WINE_RUN, INSPECT, "watch", TITLE, str(IDC_STATUS), windows_path(self.path)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def texts(self, wait=True):
        if wait:
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        if not os.path.exists(self.path):
            return []
        with open(self.path, encoding="latin-1") as f:
            return [line.rstrip("\r\n") for line in f]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
