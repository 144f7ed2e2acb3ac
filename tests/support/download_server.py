#!/usr/bin/env python3
"""HTTP(S) server for the download tests: 127.0.0.1 on a port the kernel picks, printed on the first line.

Routes (GET):
  /files/NAME        the file NAME of --root, with its length
  /nolength/NAME     the same, closed at the end instead of a length
  /status/CODE       that status with a short body
  /redirect?to=URL   302 to URL
  /stall             headers announcing 1000 bytes, 10 bytes, then nothing until the client goes
  /held/NAME         the file NAME of --root, held back by files that appear in --root: the request writes
                     NAME.asked; the head and the first 10 bytes wait for NAME.head, the rest for NAME.body
                     (or until the client goes)
Every request is logged on stderr with its user agent.
"""
import argparse
import http.server
import os
import socket
import ssl
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, fmt, *args):
        sys.stderr.write("[server] %s %s\n" % (fmt % args, self.headers.get("User-Agent", "")))

    def _file(self, name):
        path = os.path.join(self.root, os.path.basename(urllib.parse.unquote(name)))
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        rest = parts[2] if len(parts) > 2 else ""
        if kind in ("files", "nolength"):
            data = self._file(rest)
            if data is None:
                return self._status(404)
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            if kind == "nolength":
                self.send_header("Connection", "close")
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        elif kind == "status":
            self._status(int(rest) if rest.isdigit() else 404)
        elif kind == "redirect":
            target = urllib.parse.parse_qs(url.query).get("to", [""])[0]
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self._wait_for(None)
            self.close_connection = True
        elif kind == "held":
            data = self._file(rest)
            if data is None:
                return self._status(404)
            name = os.path.basename(urllib.parse.unquote(rest))
            with open(os.path.join(self.root, name + ".asked"), "w") as f:
                f.write("1")
            self.close_connection = True
            if not self._wait_for(name + ".head"):
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[:10])
            self.wfile.flush()
            if self._wait_for(name + ".body"):
                self.wfile.write(data[10:])
        else:
            self._status(404)

    def _wait_for(self, name):
        """Waits until the file `name` of --root exists (True) or the client hangs up (False); None: the latter."""
        while name is None or not os.path.exists(os.path.join(self.root, name)):
            time.sleep(0.02)
            try:
                if self.connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b"":
                    return False
            except BlockingIOError:
                continue
            except OSError:
                return False
        return True

    def _status(self, code):
        body = ("status %d\n" % code).encode()
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=".")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    Handler.root = args.root
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
