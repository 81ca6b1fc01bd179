"""Configures the project into fresh folders: without a key it stops and names
the setting; with a key, or with the demo key asked for by name, it configures
and compiles that key in."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ["SCRIVEL_SOURCE_DIR"]
BUILD = os.environ["SCRIVEL_BINARY_DIR"]
TOOLCHAIN = os.path.join(SOURCE, "cmake", "mingw-i686.cmake")


def configure(folder, *options):
    r = subprocess.run(["cmake", "-S", SOURCE, "-B", folder, "-DCMAKE_TOOLCHAIN_FILE=" + TOOLCHAIN,
                        "-DSCRIVEL_TESTS=OFF", *options],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    return r.returncode, r.stdout


def config_header(folder):
    path = os.path.join(folder, "generated", "ScrivelConfig.h")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return dict(re.findall(r"^#define (\w+) (.*)$", f.read(), re.M))


def key_pair(folder):
    pub, sec = os.path.join(folder, "release.pub"), os.path.join(folder, "release.key")
    subprocess.run(["minisign", "-G", "-W", "-f", "-p", pub, "-s", sec], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(pub) as f:
        return f.read().split("\n")[1]


class PublicKeySetting(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="configure-", dir=os.path.join(BUILD, "tests"))
        self.addCleanup(shutil.rmtree, self.work, True)

    def test_configurations(self):
        release_key = key_pair(self.work)
        cases = [
            # name, options, configures, key compiled in (None: the folder's demo key), demo build
            ("no key", [], False, None, None),
            ("empty key", ["-DSCRIVEL_PUBLIC_KEY="], False, None, None),
            ("demo flag off", ["-DSCRIVEL_DEMO_KEY=OFF"], False, None, None),
            ("release key", ["-DSCRIVEL_PUBLIC_KEY=" + release_key], True, release_key, "0"),
            ("demo key by name", ["-DSCRIVEL_DEMO_KEY=ON"], True, None, "1"),
            ("release key wins over the demo flag",
             ["-DSCRIVEL_PUBLIC_KEY=" + release_key, "-DSCRIVEL_DEMO_KEY=ON"], True, release_key, "0"),
        ]
        for name, options, configures, key, demo in cases:
            with self.subTest(name):
                folder = os.path.join(self.work, name.replace(" ", "-"))
                rc, out = configure(folder, *options)
                header = config_header(folder)
                demo_pub = os.path.join(folder, "demo-key", "minisign.pub")
                if not configures:
                    self.assertNotEqual(0, rc, out)
                    self.assertIn("SCRIVEL_PUBLIC_KEY is not set", out)
                    self.assertIn("-DSCRIVEL_DEMO_KEY=ON", out)
                    self.assertEqual({}, header, "nothing generated")
                    self.assertFalse(os.path.exists(demo_pub), "no demo key made")
                    continue
                self.assertEqual(0, rc, out)
                self.assertEqual(demo, header["SCRIVEL_DEMO_KEY_BUILD"])
                if demo == "1":
                    with open(demo_pub) as f:
                        key = f.read().split("\n")[1]
                    self.assertIn("DEMO KEY BUILD", out)
                    self.assertEqual('"Demo key build: trusts a test key, not for release"',
                                     header["SCRIVEL_VERSION_COMMENTS"])
                else:
                    self.assertNotIn("DEMO KEY BUILD", out)
                    self.assertFalse(os.path.exists(demo_pub), "no demo key made")
                    self.assertEqual('""', header["SCRIVEL_VERSION_COMMENTS"])
                self.assertEqual('"%s"' % key, header["SCRIVEL_PUBLIC_KEY"])


if __name__ == "__main__":
    unittest.main()
