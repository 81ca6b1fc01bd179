#!/usr/bin/env python3
"""Loopback HTTP server for the download tests, with fault modes.

    http_server.py [--port N] [--dir FOLDER] [--mode MODE] [--lifetime SECONDS]
                   [--port-file PATH] [--request-log PATH] [--sent-log PATH]

Binds 127.0.0.1 only (port 0: a free port chosen by the system), prints the
port on a line of its own on stdout once it accepts connections (and writes it
to --port-file when given), and stops by itself after --lifetime seconds
(default 300), or on SIGTERM/SIGINT.

In mode "normal" (the default) the path chooses the answer:
    /size/N     200, N bytes of a fixed pattern
    /empty      200, empty body
    /error      500, an HTML page
    /notfound   404, an HTML page
    /cut/N      200, announces N + 65536 bytes, sends N, then resets the connection
    /stall/N    200, announces N + 65536 bytes, sends N, then sends nothing more
                (until the client goes away or the lifetime ends)
    /endless    200, no length, the pattern without end (until the client goes away)
    /headers    200, the request's header lines as the body
    /anything   the file FOLDER/anything, or 404 when there is none

Any other mode applies to every request, whatever the path:
    empty, error, notfound, endless, cut:N, stall:N,
    trickle:N:MS[:LIMIT]      N bytes every MS milliseconds; past LIMIT bytes
                              (when given) the rest at full speed
    tricklecut:N:MS:CUT       N bytes every MS milliseconds, and the connection
                              reset after CUT bytes
For these the bytes sent are those of the requested file when it exists (its
real length announced), else of the pattern (cut, stall: N + 65536 announced;
trickle: 1 MiB).

--request-log PATH: one line "UNIXMS PATH" per request.
--sent-log PATH: for trickled bodies, one line "UNIXMS TOTAL PATH" after each
piece sent, TOTAL the bytes of the body sent so far.
"""
import argparse
import os
import signal
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote

PATTERN_BLOCK = bytes((i * 7 + 3) & 0xFF for i in range(65536))
ERROR_PAGE = (b"<html><head><title>500 Internal Server Error</title></head>"
              b"<body><h1>Internal Server Error</h1></body></html>\n")
NOT_FOUND_PAGE = (b"<html><head><title>404 Not Found</title></head>"
                  b"<body><h1>Not Found</h1></body></html>\n")


def pattern(offset, length):
    """length bytes of the endless pattern starting at offset."""
    out = bytearray()
    while length > 0:
        start = offset % len(PATTERN_BLOCK)
        piece = PATTERN_BLOCK[start:start + length]
        out += piece
        offset += len(piece)
        length -= len(piece)
    return bytes(out)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ScrivelTestServer/1"

    def log_message(self, *args):  # quiet
        pass

    # --- answers -------------------------------------------------------------
    def head(self, status, length, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def send_page(self, status, page):
        self.head(status, len(page), "text/html")
        self.wfile.write(page)

    def send_pattern(self, size):
        self.head(200, size)
        sent = 0
        while sent < size:
            piece = pattern(sent, min(65536, size - sent))
            self.wfile.write(piece)
            sent += len(piece)

    def send_endless(self):
        self.head(200, None)
        sent = 0
        try:
            while not self.server.stopping.is_set():
                self.wfile.write(pattern(sent, 65536))
                sent += 65536
        except OSError:
            pass

    def send_fault(self, kind, count, data):
        """cut/stall: data (or the pattern) up to count bytes, then the fault."""
        total = len(data) if data is not None else count + 65536
        body = data[:count] if data is not None else pattern(0, count)
        self.head(200, max(total, len(body) + 1))
        self.wfile.write(body)
        self.wfile.flush()
        if kind == "cut":
            # An abortive close: the client sees a reset, not an orderly end.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            return
        self.connection.settimeout(0.2)
        while not self.server.stopping.is_set():
            try:
                if self.connection.recv(4096) == b"":
                    return  # the client gave up
            except socket.timeout:
                continue
            except OSError:
                return

    def log_sent(self, total):
        if self.server.sent_log:
            with open(self.server.sent_log, "a") as f:
                f.write("%d %d %s\n" % (int(time.time() * 1000), total, self.path))

    def send_trickle(self, piece, interval_ms, limit, cut, data):
        """piece bytes every interval_ms; past limit at full speed; reset after cut."""
        body = data if data is not None else pattern(0, 1 << 20)
        self.head(200, len(body))
        self.log_sent(0)
        sent = 0
        while sent < len(body) and not self.server.stopping.is_set():
            if cut is not None and sent >= cut:
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.connection.close()
                return
            if limit is not None and sent >= limit:
                n = len(body) - sent
            else:
                n = min(piece, len(body) - sent)
                if cut is not None:
                    n = min(n, cut - sent)
            self.wfile.write(body[sent:sent + n])
            self.wfile.flush()
            sent += n
            self.log_sent(sent)
            if sent < len(body) and (limit is None or sent < limit):
                time.sleep(interval_ms / 1000.0)

    def file_data(self, path):
        folder = self.server.folder
        if not folder:
            return None
        name = unquote(path.split("?", 1)[0]).lstrip("/")
        full = os.path.realpath(os.path.join(folder, name))
        if not full.startswith(os.path.realpath(folder) + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    # --- dispatch ------------------------------------------------------------
    def do_GET(self):
        if self.server.request_log:
            with open(self.server.request_log, "a") as f:
                f.write("%d %s\n" % (int(time.time() * 1000), self.path))
        try:
            self.answer()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def answer(self):
        mode = self.server.mode
        if mode != "normal":
            self.answer_mode(mode)
            return
        parts = self.path.split("?", 1)[0].strip("/").split("/")
        kind = parts[0]
        arg = parts[1] if len(parts) > 1 else ""
        if kind == "size" and arg.isdigit():
            self.send_pattern(int(arg))
        elif kind == "empty":
            self.send_pattern(0)
        elif kind == "error":
            self.send_page(500, ERROR_PAGE)
        elif kind == "notfound":
            self.send_page(404, NOT_FOUND_PAGE)
        elif kind in ("cut", "stall") and arg.isdigit():
            self.send_fault(kind, int(arg), None)
        elif kind == "endless":
            self.send_endless()
        elif kind == "headers":
            page = str(self.headers).encode("latin-1", "replace")
            self.head(200, len(page), "text/plain")
            self.wfile.write(page)
        else:
            data = self.file_data(self.path)
            if data is None:
                self.send_page(404, NOT_FOUND_PAGE)
            else:
                self.head(200, len(data))
                self.wfile.write(data)

    def answer_mode(self, mode):
        kind, _, arg = mode.partition(":")
        if kind == "empty":
            self.send_pattern(0)
        elif kind == "error":
            self.send_page(500, ERROR_PAGE)
        elif kind == "notfound":
            self.send_page(404, NOT_FOUND_PAGE)
        elif kind == "endless":
            self.send_endless()
        elif kind in ("cut", "stall"):
            self.send_fault(kind, int(arg), self.file_data(self.path))
        elif kind == "trickle":
            nums = [int(x) for x in arg.split(":")]
            limit = nums[2] if len(nums) > 2 else None
            self.send_trickle(nums[0], nums[1], limit, None, self.file_data(self.path))
        elif kind == "tricklecut":
            nums = [int(x) for x in arg.split(":")]
            self.send_trickle(nums[0], nums[1], None, nums[2], self.file_data(self.path))


def parse_mode(text):
    kind, _, arg = text.partition(":")
    if kind in ("normal", "empty", "error", "notfound", "endless") and not arg:
        return text
    if kind in ("cut", "stall") and arg.isdigit():
        return text
    nums = arg.split(":")
    if kind == "trickle" and len(nums) in (2, 3) and all(n.isdigit() for n in nums) and int(nums[0]) > 0:
        return text
    if kind == "tricklecut" and len(nums) == 3 and all(n.isdigit() for n in nums) and int(nums[0]) > 0:
        return text
    raise argparse.ArgumentTypeError("unknown mode: " + text)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--dir", default=None, help="folder whose files are served")
    ap.add_argument("--mode", type=parse_mode, default="normal")
    ap.add_argument("--lifetime", type=float, default=300.0, help="seconds until the server stops")
    ap.add_argument("--port-file", default=None)
    ap.add_argument("--request-log", default=None)
    ap.add_argument("--sent-log", default=None)
    args = ap.parse_args()

    ThreadingHTTPServer.allow_reuse_address = True
    ThreadingHTTPServer.daemon_threads = True
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.folder = args.dir
    server.mode = args.mode
    server.request_log = args.request_log
    server.sent_log = args.sent_log
    server.stopping = threading.Event()

    def stop(*_):
        server.stopping.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    timer = threading.Timer(args.lifetime, stop)
    timer.daemon = True
    timer.start()

    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.port_file)
    print(port, flush=True)
    server.serve_forever(poll_interval=0.1)
    server.server_close()
    time.sleep(0.3)  # let stalled handlers notice the stop
    return 0


if __name__ == "__main__":
    sys.exit(main())
