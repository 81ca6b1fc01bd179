#!/usr/bin/env python3
"""The demo run behind scripts/demo (see there)."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402


def condensed(texts):
    """The texts with each run of byte or percent progress cut to its ends."""
    out, run = [], []

    def kind(t):
        return "bytes" if t.endswith("B) into chosen directory...") else \
               "percent" if t.endswith("%) into chosen directory...") else None

    def flush():
        if len(run) > 3:
            out.extend([repr(run[0]), f"... {len(run) - 2} more ...", repr(run[-1])])
        else:
            out.extend(repr(t) for t in run)
        run.clear()

    for t in texts:
        if run and kind(t) != kind(run[-1]):
            flush()
        if kind(t):
            run.append(t)
        else:
            out.append(repr(t))
    flush()
    return out


def main(interactive):
    demo = os.path.join(harness.BUILD, "demo")
    served = os.path.join(demo, "served")
    os.makedirs(demo, exist_ok=True)
    for old in os.listdir(demo):  # earlier demo installs
        if old.startswith("install-"):
            shutil.rmtree(os.path.join(demo, old), ignore_errors=True)
    install = tempfile.mkdtemp(prefix="install-", dir=demo)
    log = os.path.join(demo, "started.log")
    for stale in (log, os.path.join(demo, "status.log")):
        if os.path.exists(stale):
            os.remove(stale)
    os.environ["SCRIVEL_DEMO_LOG"] = harness.windows_path(log)

    harness.subprocess.run([sys.executable, os.path.join(harness.SOURCE, "tests", "support", "make_release.py"),
                            served, "--program", os.path.join(demo, "scrivel.exe"),
                            "--secret-key", os.path.join(harness.BUILD, "demo-key", "minisign.key"),
                            "--name", "Scrivel 2.0 (demo release)", "--payload-mb", "48",
                            "--default-comment"], check=True)
    server = harness.Server(served)
    print(f"demo server: {harness.package_url()} (signed with {harness.BUILD}/demo-key)")
    print(f"install directory: {install} ({harness.windows_path(install)})")
    try:
        app = harness.Installer(install)
        if interactive:
            print('The update dialog is open: press "Upgrade" (or "Cancel").')
            app.wait_exit(timeout=None)
        else:
            print("before:", harness.screenshot("demo-1-before"))
            watcher = harness.Watcher(demo)
            time.sleep(1.0)
            app.click(harness.IDOK)
            time.sleep(1.0)
            print("during:", harness.screenshot("demo-2-during"))
            code = app.wait_exit(300)
            print("status line, as it changed (runs of progress texts shortened):")
            for line in condensed(watcher.texts()):
                print("   ", line)
            time.sleep(3)
            print("after: ", harness.screenshot("demo-3-after"))
            if code is None:
                print("status line:", app.text(harness.IDC_STATUS))
                app.kill()
        print("installed:")
        for dirpath, _, files in sorted(os.walk(install)):
            for fn in sorted(files):
                print("   ", os.path.relpath(os.path.join(dirpath, fn), install))
        time.sleep(2)
        if os.path.exists(log):
            with open(log) as f:
                print("started:", f.read().strip())
        else:
            print("started: nothing")
    finally:
        server.stop()
        if not interactive:
            # The demo program's window would outlive the virtual display.
            harness.subprocess.run(["wineserver", "-k"], check=False,
                                   env=dict(os.environ, WINEPREFIX=os.path.join(harness.BUILD, "wineprefix")))
    return 0


if __name__ == "__main__":
    sys.exit(main("--interactive" in sys.argv))
