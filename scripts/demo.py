#!/usr/bin/env python3
"""The demo run behind scripts/demo (see there)."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402


def main(interactive):
    demo = os.path.join(harness.BUILD, "demo")
    served = os.path.join(demo, "served")
    install = tempfile.mkdtemp(prefix="install-", dir=demo)
    log = os.path.join(demo, "started.log")
    if os.path.exists(log):
        os.remove(log)
    os.environ["SCRIVEL_DEMO_LOG"] = harness.windows_path(log)

    harness.subprocess.run([sys.executable, os.path.join(harness.SOURCE, "tests", "support", "make_release.py"),
                            served, "--program", os.path.join(demo, "scrivel.exe"),
                            "--secret-key", os.path.join(harness.BUILD, "demo-key", "minisign.key"),
                            "--name", "Scrivel 2.0 (demo release)"], check=True)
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
            app.click(harness.IDOK)
            time.sleep(1.0)
            print("during:", harness.screenshot("demo-2-during"))
            code = app.wait_exit(300)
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
