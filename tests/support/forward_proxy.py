#!/usr/bin/env python3
"""Loopback forward proxy for the download tests.

    forward_proxy.py [--port N] [--deny] [--log PATH] [--lifetime SECONDS]

Binds 127.0.0.1 only (port 0: a free one), prints the port on a line of its
own once it accepts connections, and stops by itself after --lifetime
seconds (default 300), or on SIGTERM/SIGINT.

Takes absolute-URI requests ("GET http://127.0.0.1:PORT/path HTTP/1.1"),
passes them on to that server as origin-form requests and relays the answer
back byte for byte until the server closes. Only http URLs on 127.0.0.1 are
passed on; anything else gets 403. With --deny every request gets
407 Proxy Authentication Required instead.

--log PATH: one line "METHOD URL" per request received, as it came.
"""
import argparse
import signal
import socket
import socketserver
import sys
import threading
from urllib.parse import urlsplit

HOP_BY_HOP = {"proxy-connection", "proxy-authorization", "connection", "keep-alive"}


def read_head(sock):
    """The request line and header lines, up to the empty line."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            return None
        data += chunk
        if len(data) > 65536:
            return None
    head = data.split(b"\r\n\r\n", 1)[0].decode("latin-1")
    return head.split("\r\n")


def answer(sock, status, reason, extra=()):
    body = f"<html><body>{status} {reason}</body></html>\n".encode()
    lines = [f"HTTP/1.1 {status} {reason}", "Content-Type: text/html", f"Content-Length: {len(body)}",
             "Connection: close", *extra]
    sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        client = self.request
        client.settimeout(60)
        try:
            lines = read_head(client)
            if not lines:
                return
            method, url, version = (lines[0].split(" ") + ["", ""])[:3]
            if self.server.log:
                with self.server.lock, open(self.server.log, "a") as f:
                    f.write(f"{method} {url}\n")
            if self.server.deny:
                answer(client, 407, "Proxy Authentication Required",
                       ['Proxy-Authenticate: Basic realm="scrivel test proxy"'])
                return
            parts = urlsplit(url)
            if method != "GET" or parts.scheme != "http" or parts.hostname != "127.0.0.1" or not parts.port:
                answer(client, 403, "Forbidden")
                return
            path = parts.path or "/"
            if parts.query:
                path += "?" + parts.query
            headers = [l for l in lines[1:] if l.split(":", 1)[0].strip().lower() not in HOP_BY_HOP]
            request = "\r\n".join([f"GET {path} {version or 'HTTP/1.1'}", *headers, "Connection: close"])
            with socket.create_connection(("127.0.0.1", parts.port), timeout=60) as upstream:
                upstream.sendall(request.encode("latin-1") + b"\r\n\r\n")
                while not self.server.stopping.is_set():
                    chunk = upstream.recv(65536)
                    if not chunk:
                        break
                    client.sendall(chunk)
        except OSError:
            pass  # either side went away: the client sees the connection end


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--deny", action="store_true")
    ap.add_argument("--log", default=None)
    ap.add_argument("--lifetime", type=float, default=300.0)
    args = ap.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.deny = args.deny
    server.log = args.log
    server.lock = threading.Lock()
    server.stopping = threading.Event()

    def stop(*_):
        server.stopping.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    timer = threading.Timer(args.lifetime, stop)
    timer.daemon = True
    timer.start()
    print(server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.1)
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
