"""An upgrade over an installed release takes the unchanged items from the
package kept in the install directory: release 1 installed through the
updater, then release 2 with a tenth of its files changed, from a server that
honours ranges and counts the bytes it sends."""
import filecmp
import hashlib
import os
import shutil
import subprocess
import time
import unittest

import harness
import test_download_faults
import test_upgrade

DATA_FILES = 60
CHANGED = range(0, DATA_FILES, 10)  # 6 of the 60 data files


def build_tree(root, name, changed=()):
    """The program, a manual, and 60 data files of 64 KiB that do not compress."""
    os.makedirs(os.path.join(root, "Scrivel Documentation"))
    os.makedirs(os.path.join(root, "lib", "data"))
    shutil.copyfile(os.path.join(harness.BUILD, "tests", "bin", "recorder.exe"), os.path.join(root, "scrivel.exe"))
    with open(os.path.join(root, "Scrivel Documentation", "scrivel.html"), "w") as f:
        f.write(f"<html><body><h1>{name}</h1></body></html>\n")
    for i in range(DATA_FILES):
        seed = ("%s-%d" % (name if i in changed else "release 1", i)).encode()
        data = bytearray()
        block = seed
        while len(data) < 65536:
            block = hashlib.sha512(block).digest()
            data += block
        with open(os.path.join(root, "lib", "data", "d%02d.bin" % i), "wb") as f:
            f.write(bytes(data))
    stamp = int(time.mktime((2024, 3, 14, 15, 9, 26, 0, 0, -1)))
    for dirpath, _, filenames in os.walk(root):
        for fn in filenames:
            os.utime(os.path.join(dirpath, fn), (stamp, stamp))


def make_package(folder, name, changed=()):
    """folder/release and folder/scrivel.zip with its signature, as the publisher makes them."""
    tree = os.path.join(folder, "release")
    build_tree(tree, name, changed)
    package = os.path.join(folder, "scrivel.zip")
    subprocess.run(["zip", "-q", "-r", package, "."], cwd=tree, check=True)
    subprocess.run(["minisign", "-S", "-s", os.path.join(harness.BUILD, "demo-key", "minisign.key"),
                    "-m", package, "-t", name], check=True, stdout=subprocess.DEVNULL)
    return package


class DeltaUpgrade(test_upgrade.UpgradeCase):
    def upgrade(self, release_dir):
        logs = os.path.join(release_dir, "logs")
        os.makedirs(logs)
        server = harness.Server(release_dir, logs=logs, faults="validator=etag")
        self.addCleanup(server.stop)
        app = self.start()
        watcher = harness.Watcher(release_dir)
        self.addCleanup(watcher.stop)
        time.sleep(1)
        app.click(harness.IDOK)
        self.assertEqual(0, app.wait_exit(180), "dialog closed and process ended")
        texts = watcher.texts()
        server.stop()
        return server, texts

    def check_installed(self, release):
        for dirpath, _, filenames in os.walk(release):
            for fn in filenames:
                src = os.path.join(dirpath, fn)
                dst = os.path.join(self.install, os.path.relpath(src, release))
                self.assertTrue(filecmp.cmp(src, dst, shallow=False), dst)
        # Nothing else: the release's files, the package and its signature.
        installed = {os.path.relpath(os.path.join(d, fn), self.install)
                     for d, _, fns in os.walk(self.install) for fn in fns}
        expected = {os.path.relpath(os.path.join(d, fn), release) for d, _, fns in os.walk(release) for fn in fns}
        self.assertEqual(expected | {"scrivel.zip", "scrivel.zip.minisig"}, installed)

    def two_releases(self):
        """Release 1, and release 2 with a tenth of its files changed: their folders and release 2's package."""
        first = os.path.join(self.work, "release1")
        second = os.path.join(self.work, "release2")
        os.makedirs(first)
        os.makedirs(second)
        make_package(first, "Scrivel 1.0")
        return first, second, make_package(second, "Scrivel 2.0", changed=CHANGED)

    def test_tenth_changed_comes_as_ranges(self):
        first, second, package = self.two_releases()

        server, _ = self.upgrade(first)
        self.check_installed(os.path.join(first, "release"))
        self.assertEqual(["-"], [e[3] for e in server.exchanges() if e[0] == "/scrivel.zip"],
                         "a first install downloads the whole package")

        server, texts = self.upgrade(second)
        self.check_installed(os.path.join(second, "release"))
        size = os.path.getsize(package)
        with open(package, "rb") as a, open(os.path.join(self.install, "scrivel.zip"), "rb") as b:
            self.assertTrue(a.read() == b.read(), "the kept package is release 2's")
        exchanges = [e for e in server.exchanges() if e[0] == "/scrivel.zip"]
        sent = sum(e[2] for e in exchanges)
        self.assertTrue(all(e[1] == 206 for e in exchanges), exchanges)
        self.assertLessEqual(sent, size * 15 // 100, f"{sent} of {size} bytes sent")
        test_upgrade.UpgradeSucceeds.check_status_sequence(self, texts)


class DeltaThroughTheSystemProxy(DeltaUpgrade):
    """The range requests go through the proxy of the system's Internet
    Settings as the whole download does, one connection per request."""
    use_proxy = test_download_faults.ThroughTheSystemProxy.use_proxy
    stop_process = staticmethod(test_download_faults.ThroughTheSystemProxy.stop_process)
    clear_proxy_settings = staticmethod(test_download_faults.ThroughTheSystemProxy.clear_proxy_settings)
    proxied = staticmethod(test_download_faults.ThroughTheSystemProxy.proxied)

    def test_tenth_changed_comes_as_ranges(self):
        first, second, package = self.two_releases()
        self.upgrade(first)

        log = self.use_proxy()
        server, _ = self.upgrade(second)
        self.check_installed(os.path.join(second, "release"))
        exchanges = [e for e in server.exchanges() if e[0] == "/scrivel.zip"]
        size = os.path.getsize(package)
        self.assertTrue(all(e[1] == 206 for e in exchanges), exchanges)
        self.assertLessEqual(sum(e[2] for e in exchanges), size * 15 // 100)
        # The proxy is the whole prefix's: tests beside this one may send it
        # requests for their own servers.
        url = harness.package_url()
        proxied = [line for line in self.proxied(log) if line.startswith(f"GET {url}")]
        self.assertEqual(len(exchanges), proxied.count(f"GET {url}"), proxied)
        self.assertEqual(len(proxied), len(server.exchanges()), "every request the server saw came through the proxy")


if __name__ == "__main__":
    unittest.main()
