#!/usr/bin/env python3
"""Runs a command while a loopback http_server.py of its own is up.

    with_http_server.py [--prepare SCRIPT] [server options...] -- command [args...]

The server options are those of http_server.py (--dir, --mode, --lifetime);
the port is chosen by the system and handed to the command in the
environment variable SCRIVEL_HTTP_PORT. The server's exchange log (see
http_server.py) is a fresh file of this run, named to the command in
SCRIVEL_HTTP_EXCHANGES as a Windows path (drive Z: is the Linux root). The
server is stopped when the command ends, and the command's exit status is
returned.

--prepare SCRIPT: before the server starts, `python3 SCRIPT DIR` makes the
served folder DIR (given by --dir), once: under a lock, and again only when
SCRIPT is newer than the folder's stamp. Test programs running side by side
then share one set of fixtures.
"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile


def prepare(script, folder):
    stamp = os.path.join(folder, ".made")
    with open(folder.rstrip("/") + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(stamp) and os.path.getmtime(stamp) >= os.path.getmtime(script):
            return
        subprocess.run([sys.executable, script, folder], check=True)
        open(stamp, "w").close()

HERE = os.path.dirname(os.path.abspath(__file__))


def main(argv):
    if "--" not in argv:
        sys.stderr.write(__doc__)
        return 2
    cut = argv.index("--")
    server_args, command = argv[:cut], argv[cut + 1:]
    if "--prepare" in server_args:
        i = server_args.index("--prepare")
        script = server_args[i + 1]
        del server_args[i:i + 2]
        prepare(script, server_args[server_args.index("--dir") + 1])
    logs = tempfile.mkdtemp(prefix="scrivel-http-")
    exchanges = os.path.join(logs, "exchanges.log")
    open(exchanges, "w").close()
    server = subprocess.Popen(
        [sys.executable, os.path.join(HERE, "http_server.py"), "--port", "0",
         "--exchange-log", exchanges] + server_args,
        stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline().strip()
        if not line.isdigit():
            sys.stderr.write("http_server.py did not start\n")
            return 2
        env = dict(os.environ, SCRIVEL_HTTP_PORT=line,
                   SCRIVEL_HTTP_EXCHANGES="Z:" + exchanges.replace("/", "\\"))
        return subprocess.call(command, env=env)
    finally:
        server.terminate()
        try:
            server.wait(timeout=5)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        shutil.rmtree(logs, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
