#!/usr/bin/env python3
"""DownloadFile against curl: one 64 MiB package from the loopback server.

    download_bench.py BUILD_DIR

Serves a 64 MiB file with tests/support/http_server.py, fetches it with curl
and with download_bench.exe (DownloadFile with a real status line, under
Wine, timed inside the program), checks both copies, and prints the
throughput ratio ours / curl (1.0: as fast as curl).
"""
import hashlib
import os
import subprocess
import sys
import tempfile

SIZE = 64 * 1024 * 1024
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def main(build):
    with tempfile.TemporaryDirectory(prefix="download-bench-", dir=build) as work:
        serve = os.path.join(work, "serve")
        os.makedirs(serve)
        package = os.path.join(serve, "scrivel.zip")
        with open(package, "wb") as f:
            f.write(os.urandom(SIZE))
        digest = hashlib.sha256(open(package, "rb").read()).hexdigest()

        server = subprocess.Popen([sys.executable, os.path.join(ROOT, "tests/support/http_server.py"),
                                   "--dir", serve, "--lifetime", "900"], stdout=subprocess.PIPE, text=True)
        try:
            port = server.stdout.readline().strip()
            url = "http://127.0.0.1:%s/scrivel.zip" % port

            curl_out = os.path.join(work, "curl.zip")
            r = subprocess.run(["curl", "-s", "-o", curl_out, "-w", "%{time_total}", url],
                               check=True, capture_output=True, text=True)
            curl_s = float(r.stdout)

            ours_out = os.path.join(work, "ours.zip")
            r = subprocess.run([os.path.join(build, "wine-run"), os.path.join(build, "bench/download_bench.exe"),
                                url, wine_path(ours_out)], capture_output=True, text=True)
            lines = r.stdout.split("\n")
            state, seconds = lines[0].split()
            if state != "ok":
                print("DownloadFile failed: " + r.stdout + r.stderr)
                return 1
            ours_s = float(seconds)
        finally:
            server.terminate()
            server.wait()

        for name, path in (("curl", curl_out), ("ours", ours_out)):
            if hashlib.sha256(open(path, "rb").read()).hexdigest() != digest:
                print("%s: stored file differs from the package" % name)
                return 1

    mib = SIZE / 1048576.0
    print("curl:          %8.3f s  %8.1f MiB/s" % (curl_s, mib / curl_s))
    print("DownloadFile:  %8.3f s  %8.1f MiB/s  (%s)" % (ours_s, mib / ours_s, lines[1].strip()))
    print("ratio ours/curl: %.3f" % (curl_s / ours_s))
    return 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))))
