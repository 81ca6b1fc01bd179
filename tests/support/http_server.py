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

Faults of a download that can be resumed: --faults FAULTS for every request,
or in mode "normal" a query on /size/N or a file ("/size/N?cut=1:9000").
FAULTS is "&"-separated; every such answer carries a validator and honours
"Range: bytes=S-" (206 with Content-Range) unless told otherwise:
    validator=etag|modified|none   ETag (the default), Last-Modified, or neither
              |weak|weakmodified   a weak ETag (W/"..."), alone or with Last-Modified
    newvalidator=1                 the validator changes with every request
    newrelease=K                   from request K on, the next release: other
                                   bytes (/size/N: the pattern from byte 1 on)
                                   and the next validator
    ranges=ignore                  Range is not looked at: always 200, whole body
    ifrange=ignore                 If-Range is not looked at: Range is honoured
                                   whatever the validator sent
    badrange=K                     the first K ranged requests get a 206 whose
                                   Content-Range starts at byte 0
    cut=K:N                        the first K requests: connection closed after
                                   N body bytes (short of Content-Length)
    stall=K:N                      the first K requests: N body bytes, then
                                   nothing (until the client goes away)
    status=K:CODE[:SECONDS]        the first K requests: answer CODE with a short
                                   page (and Retry-After: SECONDS when given)
Any other Range than "bytes=S-" (closed ranges "A-B", the last bytes "-N",
several of them) gets a 206 over a kept-alive connection: one range with
Content-Range, several as multipart/byteranges (each part with its own
Content-Range), unless:
    multipart=no                   of several ranges only the first is sent
                                   (a 206 of one range)
    badrange=K                     (as above) the first K ranged requests get a
                                   Content-Range one byte after the range sent
    partcut=R:N, partstall=R:N     request number R (0 for the first) is cut,
                                   or stalls, after N body bytes
    hostile=KIND                   every range answer is malformed or endless
                                   the same way: "preamble" (a preamble before
                                   the first delimiter, spaces after each;
                                   allowed, and well formed), "partlong" (each
                                   part 5 bytes longer than its Content-Range),
                                   "longheader" (a part header line of 5,000
                                   characters), "shorttail" (an answer of the
                                   last bytes that ends 100 bytes short of its
                                   range), "emptylines" (empty lines without
                                   end before the first delimiter), "junkafter"
                                   (bytes without end after the last part),
                                   "nolength200" (200 with a validator and no
                                   length, closed after 1,000 bytes). All but
                                   "shorttail" and "nolength200" spare the
                                   answer of the last bytes. The
                                   endless ones have no length, stop after
                                   256 MiB or when the client goes away, and
                                   log the bytes really sent (after the body).
Requests are counted per path with its query. If-Range with another validator
than the current one gets the whole body (200); a start past the end gets 416.

--rate BYTES: every answer's bytes (headers too) go out no faster than BYTES
per second, all connections sharing one link, as over a slow line.

--request-log PATH: one line "UNIXMS PATH" per request.
--sent-log PATH: for trickled bodies, one line "UNIXMS TOTAL PATH" after each
piece sent, TOTAL the bytes of the body sent so far.
--exchange-log PATH: for answers with faults, one tab-separated line per
request, written before its body goes out: PATH STATUS BODYBYTES RANGE
IF-RANGE CACHE-CONTROL ("-" for a header that was not sent). BODYBYTES is
what the answer sends of its body before it ends, is cut or stalls.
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
from urllib.parse import parse_qsl, unquote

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


HOSTILE_KINDS = ("preamble", "partlong", "longheader", "shorttail", "emptylines", "junkafter", "nolength200")
ENDLESS_LIMIT = 256 * 1024 * 1024


class Faults:
    """The resumable-download behaviour of one FAULTS text (see the module text)."""

    def __init__(self, text):
        self.validator = "etag"
        self.new_validator = False
        self.new_release = None  # the first request of the next release
        self.honour_ranges = True
        self.honour_if_range = True
        self.bad_ranges = 0
        self.multipart = True
        self.part_cut = self.part_stall = None  # (request number, bytes)
        self.cut = self.stall = None  # (count, bytes)
        self.hostile = None
        self.status = None  # (count, code, retry_after or None)
        for key, value in parse_qsl(text, keep_blank_values=True, strict_parsing=True):
            nums = value.split(":")
            if key == "validator" and value in ("etag", "modified", "none", "weak", "weakmodified"):
                self.validator = value
            elif key == "newvalidator" and value in ("0", "1"):
                self.new_validator = value == "1"
            elif key == "newrelease" and value.isdigit():
                self.new_release = int(value)
            elif key == "ranges" and value in ("honour", "ignore"):
                self.honour_ranges = value == "honour"
            elif key == "ifrange" and value in ("honour", "ignore"):
                self.honour_if_range = value == "honour"
            elif key == "multipart" and value in ("yes", "no"):
                self.multipart = value == "yes"
            elif key in ("partcut", "partstall") and len(nums) == 2 and all(n.isdigit() for n in nums):
                setattr(self, "part_cut" if key == "partcut" else "part_stall", (int(nums[0]), int(nums[1])))
            elif key == "hostile" and value in HOSTILE_KINDS:
                self.hostile = value
            elif key == "badrange" and value.isdigit():
                self.bad_ranges = int(value)
            elif key in ("cut", "stall") and len(nums) == 2 and all(n.isdigit() for n in nums):
                setattr(self, key, (int(nums[0]), int(nums[1])))
            elif key == "status" and len(nums) in (2, 3) and all(n.isdigit() for n in nums):
                self.status = (int(nums[0]), int(nums[1]), nums[2] if len(nums) == 3 else None)
            else:
                raise ValueError("unknown fault: %s=%s" % (key, value))

    def headers(self, generation):
        """The validator headers of the body as it is at that generation."""
        stamp = time.gmtime(1700000000 + 86400 * generation)
        modified = ("Last-Modified", time.strftime("%a, %d %b %Y %H:%M:%S GMT", stamp))
        if self.validator == "etag":
            return [("ETag", '"scrivel-%d"' % generation)]
        if self.validator == "modified":
            return [modified]
        if self.validator == "weak":
            return [("ETag", 'W/"scrivel-%d"' % generation)]
        if self.validator == "weakmodified":
            return [("ETag", 'W/"scrivel-%d"' % generation), modified]
        return []

    def release(self, n):
        """0 for the first release, 1 for the next (from request new_release on)."""
        return 1 if self.new_release is not None and n >= self.new_release else 0


class SlowLink:
    """A writer whose bytes leave no faster than the server's one link allows."""

    PIECE = 16384

    def __init__(self, raw, server):
        self.raw = raw
        self.server = server

    def write(self, data):
        view = memoryview(data)
        for at in range(0, len(view), self.PIECE):
            piece = view[at:at + self.PIECE]
            with self.server.lock:
                start = max(time.monotonic(), self.server.link_free)
                end = self.server.link_free = start + len(piece) / self.server.rate
            time.sleep(max(0.0, start - time.monotonic()))
            self.raw.write(piece)
            time.sleep(max(0.0, end - time.monotonic()))
        return len(data)

    def flush(self):
        self.raw.flush()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ScrivelTestServer/1"

    def setup(self):
        super().setup()
        if self.server.rate:
            self.wfile = SlowLink(self.wfile, self.server)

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
        if kind == "cut":
            # A small send buffer: the body goes out only as fast as the client
            # reads it, so a cut of a body larger than the buffers comes once
            # the client has read the headers. A reset that overtook them
            # would fail the request itself (Wine reports the reset before
            # the bytes that wait unread), which is another fault.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 16384)
        self.head(200, max(total, len(body) + 1))
        self.wfile.write(body)
        self.wfile.flush()
        if kind == "cut":
            # An abortive close: the client sees a reset, not an orderly end.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            return
        self.wait_for_client()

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

    def log_exchange(self, status, body_bytes):
        if not self.server.exchange_log:
            return
        fields = [self.path, str(status), str(body_bytes)]
        for name in ("Range", "If-Range", "Cache-Control"):
            fields.append(self.headers.get(name, "-"))
        with self.server.lock, open(self.server.exchange_log, "a") as f:
            f.write("\t".join(fields) + "\n")

    def request_number(self):
        """0 for the first request of this path with its query, 1 for the next..."""
        with self.server.lock:
            n = self.server.counts.get(self.path, 0)
            self.server.counts[self.path] = n + 1
            return n

    def send_resumable(self, faults, body_of):
        """body_of(release) under the faults: validators, ranges, cuts, stalls, error answers."""
        n = self.request_number()
        if faults.status and n < faults.status[0]:
            code, retry_after = faults.status[1], faults.status[2]
            page = ("<html><body>%d</body></html>\n" % code).encode()
            self.log_exchange(code, len(page))
            self.send_response(code)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(page)))
            if retry_after is not None:
                self.send_header("Retry-After", retry_after)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            self.wfile.write(page)
            return
        release = faults.release(n)
        body = body_of(release)
        generation = n if faults.new_validator else release
        validators = faults.headers(generation)
        # If-Range names the body by a strong ETag or by its date; a weak ETag never matches.
        current = [value for _, value in validators if not value.startswith("W/")]
        start, status = 0, 200
        asked = self.headers.get("Range")
        if faults.honour_ranges and asked and not (asked.startswith("bytes=") and asked.endswith("-")
                                                   and asked[6:-1].isdigit()):
            if_range = self.headers.get("If-Range")
            if if_range is None or if_range in current or not faults.honour_if_range:
                self.send_ranges(faults, n, body, validators, asked)
                return
            asked = None
        if faults.honour_ranges and asked and asked.startswith("bytes=") and asked.endswith("-") \
                and asked[6:-1].isdigit():
            if_range = self.headers.get("If-Range")
            if if_range is None or if_range in current or not faults.honour_if_range:
                start, status = int(asked[6:-1]), 206
        if status == 206 and start >= len(body):
            self.log_exchange(416, 0)
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % len(body))
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            return
        if status == 206 and self.server.bad_range_count(self.path, faults.bad_ranges):
            start = 0  # a 206 that is not the rest that was asked for
        part = body[start:]
        limit = len(part)
        fault = None
        for kind in ("cut", "stall"):
            rule = getattr(faults, kind)
            if rule and n < rule[0] and rule[1] < limit:
                fault, limit = kind, rule[1]
        self.log_exchange(status, limit)
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(part)))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))
        self.send_header("Accept-Ranges", "bytes")
        for name, value in validators:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        self.wfile.write(part[:limit])
        self.wfile.flush()
        if fault == "cut":
            # An orderly close, so that the client gets all N bytes before the
            # end it did not expect (a reset could drop some in flight).
            self.connection.shutdown(socket.SHUT_WR)
            self.connection.close()
        elif fault == "stall":
            self.wait_for_client()

    def send_ranges(self, faults, n, body, validators, asked):
        """A 206 of the ranges asked (closed, last bytes, several), over a kept-alive connection."""
        ranges = []
        for one in asked[6:].split(",") if asked.startswith("bytes=") else []:
            first, dash, last = one.strip().partition("-")
            if not dash or not (first.isdigit() or last.isdigit()):
                ranges = []
                break
            if not first:
                first, last = max(0, len(body) - int(last)), len(body) - 1
            else:
                first, last = int(first), min(int(last), len(body) - 1) if last else len(body) - 1
            if first <= last:
                ranges.append((first, last))
        if not ranges:
            self.log_exchange(416, 0)
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % len(body))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        # The faults of the parts spare the first answer, of the last bytes,
        # so that the parts are asked for at all.
        hostile = faults.hostile
        if asked.startswith("bytes=-") and hostile not in ("shorttail", "nolength200"):
            hostile = None
        if hostile == "nolength200":
            self.send_unsized(200, validators, [("Content-Type", "application/octet-stream")], body[:1000])
            return
        if not faults.multipart:
            ranges = ranges[:1]
        shift = 1 if self.server.bad_range_count(self.path, faults.bad_ranges) else 0
        headers = [("Accept-Ranges", "bytes")] + validators
        if len(ranges) == 1 and hostile not in ("preamble", "partlong", "longheader", "emptylines", "junkafter"):
            first, last = ranges[0]
            payload = body[first:last + 1]
            headers += [("Content-Type", "application/octet-stream"),
                        ("Content-Range", "bytes %d-%d/%d" % (first + shift, last + shift, len(body)))]
            if hostile == "shorttail" and asked.startswith("bytes=-"):
                payload = payload[:-100]
        else:
            # Several ranges, or one sent as multipart as the hostile kinds need.
            boundary = "scrivel-ranges-%d" % n
            pad = "  \t" if hostile == "preamble" else ""
            pieces = [b"This is a preamble, which readers skip.\r\nAnd a second line.\r\n"
                      if hostile == "preamble" else b""]
            for first, last in ranges:
                extra = "X-Padding: %s\r\n" % ("a" * 5000) if hostile == "longheader" else ""
                pieces.append(("--%s%s\r\nContent-Type: application/octet-stream\r\n%s"
                               "Content-Range: bytes %d-%d/%d\r\n\r\n"
                               % (boundary, pad, extra, first + shift, last + shift, len(body))).encode())
                pieces.append(body[first:last + 1])
                if hostile == "partlong":
                    pieces.append(b"12345")
                pieces.append(b"\r\n")
            pieces.append(("--%s--%s\r\n" % (boundary, pad)).encode())
            payload = b"".join(pieces)
            headers.append(("Content-Type", "multipart/byteranges; boundary=" + boundary))
        if hostile == "emptylines":
            self.send_unsized(206, [], headers, b"", endless=b"\r\n" * 32768)
            return
        if hostile == "junkafter":
            self.send_unsized(206, [], headers, payload, endless=PATTERN_BLOCK)
            return
        if hostile == "shorttail" and asked.startswith("bytes=-"):
            self.log_exchange(206, len(payload))
            self.send_response(206)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(payload)))
            self.send_header("Connection", "close")
            self.close_connection = True
            self.end_headers()
            self.wfile.write(payload)
            return
        limit, fault = len(payload), None
        for kind, rule in (("cut", faults.part_cut), ("stall", faults.part_stall)):
            if rule and rule[0] == n and rule[1] < limit:
                fault, limit = kind, rule[1]
        self.log_exchange(206, limit)
        self.send_response(206)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        if fault:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(payload[:limit])
        self.wfile.flush()
        if fault == "cut":
            self.connection.shutdown(socket.SHUT_WR)
            self.connection.close()
        elif fault == "stall":
            self.wait_for_client()

    def send_unsized(self, status, validators, headers, data, endless=None):
        """An answer without a length that ends when the connection closes:
        data, then endless repeated until ENDLESS_LIMIT or until the client
        goes away. Its exchange line comes after the body, with what was sent."""
        self.send_response(status)
        for name, value in list(validators) + list(headers):
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.close_connection = True
        self.end_headers()
        sent = 0
        try:
            self.wfile.write(data)
            sent = len(data)
            while endless and sent < ENDLESS_LIMIT and not self.server.stopping.is_set():
                self.wfile.write(endless)
                sent += len(endless)
            self.wfile.flush()
        except OSError:
            pass
        finally:
            self.log_exchange(status, sent)
        try:
            self.connection.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        self.connection.close()

    def wait_for_client(self):
        self.connection.settimeout(0.2)
        while not self.server.stopping.is_set():
            try:
                if self.connection.recv(4096) == b"":
                    return  # the client gave up
            except socket.timeout:
                continue
            except OSError:
                return

    def served_file(self, path):
        """The file under the served folder that path names, or None."""
        folder = self.server.folder
        if not folder:
            return None
        name = unquote(path.split("?", 1)[0]).lstrip("/")
        full = os.path.realpath(os.path.join(folder, name))
        if not full.startswith(os.path.realpath(folder) + os.sep) or not os.path.isfile(full):
            return None
        return full

    def file_data(self, path):
        full = self.served_file(path)
        if full is None:
            return None
        with open(full, "rb") as f:
            return f.read()

    def send_file(self, path):
        """The file as a real server sends it: the headers at once, then the
        bytes as they are read (reading 64 MiB first would hold the answer
        back by a fifth of a second here). A file that gets shorter meanwhile
        ends the connection short of its announced length."""
        full = self.served_file(path)
        if full is None:
            self.send_page(404, NOT_FOUND_PAGE)
            return
        with open(full, "rb") as f:
            left = os.fstat(f.fileno()).st_size
            self.head(200, left)
            while left > 0:
                piece = f.read(min(left, 1 << 20))
                if not piece:
                    break
                self.wfile.write(piece)
                left -= len(piece)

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
        path, _, query = self.path.partition("?")
        fault_text = self.server.faults or query
        if fault_text:
            try:
                faults = Faults(fault_text)
            except ValueError as e:
                self.send_page(400, str(e).encode())
                return
            parts = path.strip("/").split("/")
            if parts[0] == "size" and len(parts) == 2 and parts[1].isdigit():
                size = int(parts[1])
                body_of = lambda release: pattern(release, size)
            else:
                data = self.file_data(path)
                body_of = None if data is None else lambda release: data
            if body_of is None:
                self.log_exchange(404, len(NOT_FOUND_PAGE))
                self.send_page(404, NOT_FOUND_PAGE)
            else:
                self.send_resumable(faults, body_of)
            return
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
            self.send_file(self.path)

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
    ap.add_argument("--exchange-log", default=None)
    ap.add_argument("--faults", default=None, help="faults of every request (see above)")
    ap.add_argument("--rate", type=int, default=0, help="bytes per second of the one link (0: no limit)")
    args = ap.parse_args()
    if args.faults:
        try:
            Faults(args.faults)
        except ValueError as e:
            ap.error(str(e))

    ThreadingHTTPServer.allow_reuse_address = True
    ThreadingHTTPServer.daemon_threads = True
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.folder = args.dir
    server.mode = args.mode
    server.request_log = args.request_log
    server.sent_log = args.sent_log
    server.exchange_log = args.exchange_log
    server.faults = args.faults
    server.rate = args.rate
    server.link_free = 0.0
    server.lock = threading.Lock()
    server.counts = {}
    server.bad_ranges_sent = {}

    def bad_range_count(path, limit):
        """True for the first limit ranged requests of path that reach this point."""
        with server.lock:
            n = server.bad_ranges_sent.get(path, 0)
            server.bad_ranges_sent[path] = n + 1
            return n < limit

    server.bad_range_count = bad_range_count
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
